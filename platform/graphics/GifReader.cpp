// GIF through giflib's record reader. Frames are composited on a canvas of the logical screen size
// (disposal: keep, clear to transparent, restore previous), so every image handed out is a whole
// picture; the last canvas is kept so that frames asked in order cost one draw each.
#include <gif_lib.h>

#include <cstring>

#include "platform/graphics/ImageReaders.h"

namespace imageio::detail {

namespace {

// One parsed image, kept as colour indices, one byte per pixel in rows of `width`, with no canvas
// pixels of its own. Position and size are as stored in the file and may reach past the canvas.
// The defaults stand when no graphics control came before the image: no transparent index, nothing
// to dispose, zero delay.
struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<std::uint8_t> indices;
  std::vector<std::uint8_t> palette;  // r, g, b triples
  int transparent = -1;
  int disposal = 0;
  int delayCs = 0;
  std::size_t rowsDone = 0;
  std::vector<std::uint8_t> filled;  // per row: arrived (rows of a cut frame may be missing)
  bool hasGcb = false;
};

// Read cursor over the caller's bytes, which it does not own. `pos` never passes `size`, so the
// subtraction in readMemory cannot wrap.
struct Memory {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

// giflib's input callback. Near the end it hands over what is left and returns that shorter count,
// which is how giflib notices that the data ran out: with 3 bytes left and 10 asked for, it copies
// 3 and returns 3.
int readMemory(GifFileType* gif, GifByteType* buf, int n) {
  auto* m = static_cast<Memory*>(gif->UserData);
  std::size_t left = m->size - m->pos;
  std::size_t take = std::min<std::size_t>(left, std::size_t(n));
  std::memcpy(buf, m->data + m->pos, take);
  m->pos += take;
  return int(take);
}

// update parses the whole file into frames_, and composite later draws those frames on canvas_ on
// demand. canvas_ and lastIndex_ belong together: the canvas shows frame lastIndex_ before that
// frame's disposal has been applied.
class GifReader : public Reader {
 public:
  // Each call starts over from the full data, so nothing from an earlier partial parse survives.
  // previous_ needs no reset here, since composite clears it whenever it finds canvas_ empty.
  void update(const ns::Data& data, bool final) override {
    final_ = final;
    frames_.clear();
    loop_.reset();
    width_ = height_ = 0;
    canvas_.clear();
    lastIndex_ = -1;
    parse(data);
  }

  // Until the data is final at most one frame is announced, even if more are already parsed.
  std::size_t count() override {
    if (final_) return frames_.size();
    return frames_.empty() ? 0 : 1;
  }

  cg::BitmapPtr image(std::size_t index) override {
    if (index >= frames_.size()) return nullptr;
    return composite(index);
  }

  std::optional<FrameProperties> properties(std::size_t index) override {
    if (index >= frames_.size()) return std::nullopt;
    const GifFrame& f = frames_[index];
    FrameProperties p;
    p.pixelWidth = width_;
    p.pixelHeight = height_;
    p.hasAlpha = true;
    double unclamped = f.delayCs / 100.0;
    p.gifUnclampedDelayTime = unclamped;
    // Delays of 0 or 1 hundredths of a second become 0.1 s, while 2 gives 0.02 s and is kept. The
    // threshold sits just above 0.01 so that rounding in the division cannot matter.
    p.gifDelayTime = unclamped < 0.011 ? 0.1 : unclamped;
    return p;
  }

  std::optional<std::int64_t> loopCount() override { return loop_; }
  bool invalid() override { return final_ && frames_.empty(); }

 private:
  // Walks the records until the terminator, an error or the size bound. An error ends the walk but
  // keeps the frames read so far, which lets a partly loaded file show its beginning; exceeding
  // the size bound drops them all. The indices and palettes are copied out, so `data` is not
  // needed after the return.
  void parse(const ns::Data& data) {
    Memory mem{data.data(), data.size(), 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&mem, readMemory, &error);
    if (!gif) return;
    width_ = std::size_t(std::max(0, gif->SWidth));
    height_ = std::size_t(std::max(0, gif->SHeight));
    if (!cg::checkedRowBytes(width_, height_)) {
      DGifCloseFile(gif, &error);
      width_ = height_ = 0;
      return;
    }
    std::vector<std::uint8_t> globalPalette = paletteOf(gif->SColorMap);
    // A graphics control extension describes the image that follows it, so it is held here until
    // the next image descriptor takes it.
    GraphicsControlBlock pending{};
    bool havePending = false;
    bool done = false;
    bool refused = false;
    std::uint64_t indexBytes = 0;
    while (!done) {
      GifRecordType type;
      if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;
      switch (type) {
        case IMAGE_DESC_RECORD_TYPE: {
          if (DGifGetImageDesc(gif) == GIF_ERROR) {
            // This break leaves the switch alone; `done` is what ends the loop.
            done = true;
            break;
          }
          GifFrame f;
          f.left = gif->Image.Left;
          f.top = gif->Image.Top;
          f.width = gif->Image.Width;
          f.height = gif->Image.Height;
          if (f.width <= 0 || f.height <= 0 || !cg::checkedRowBytes(std::size_t(f.width), std::size_t(f.height))) {
            done = true;
            break;
          }
          // Every frame's colour indices are kept: together they stay within the decoded-bytes
          // bound.
          indexBytes += std::uint64_t(f.width) * std::uint64_t(f.height);
          if (indexBytes > cg::maxDecodedImageBytes()) {
            refused = done = true;
            break;
          }
          // A local colour table replaces the global one for this frame. With neither, the palette
          // is empty and draw skips all of the frame's pixels.
          f.palette = gif->Image.ColorMap ? paletteOf(gif->Image.ColorMap) : globalPalette;
          if (havePending) {
            f.hasGcb = true;
            f.transparent = pending.TransparentColor;
            f.disposal = pending.DisposalMode;
            f.delayCs = pending.DelayTime;
          }
          // Used up by this image, so a later one without its own control falls back to the
          // defaults.
          havePending = false;
          f.indices.assign(std::size_t(f.width) * std::size_t(f.height), 0);
          f.filled.assign(std::size_t(f.height), 0);
          bool interlaced = gif->Image.Interlace;
          // Interlaced rows arrive in four passes. For a height of 10 the order is 0, 8, then 4,
          // then 2, 6, then 1, 3, 5, 7, 9.
          static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
          bool failed = false;
          auto readRow = [&](int y) {
            if (failed) return;
            if (DGifGetLine(gif, f.indices.data() + std::size_t(y) * std::size_t(f.width), f.width) == GIF_ERROR)
              failed = true;
            else {
              ++f.rowsDone;
              f.filled[std::size_t(y)] = 1;
            }
          };
          if (interlaced) {
            for (int pass = 0; pass < 4 && !failed; ++pass)
              for (int y = kStart[pass]; y < f.height && !failed; y += kStep[pass]) readRow(y);
          } else {
            for (int y = 0; y < f.height && !failed; ++y) readRow(y);
          }
          // A frame cut off partway is still kept if at least one row arrived; `filled` tells draw
          // which ones.
          if (f.rowsDone > 0) frames_.push_back(std::move(f));
          if (failed) done = true;
          break;
        }
        case EXTENSION_RECORD_TYPE: {
          int code = 0;
          GifByteType* ext = nullptr;
          if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) {
            done = true;
            break;
          }
          bool loopApp = false;
          // ext[0] is the length of the sub-block and the data starts at ext[1].
          if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
            havePending = DGifExtensionToGCB(ext[0], ext + 1, &pending) == GIF_OK;
          } else if (code == APPLICATION_EXT_FUNC_CODE && ext && ext[0] == 11) {
            loopApp = std::memcmp(ext + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(ext + 1, "ANIMEXTS1.0", 11) == 0;
          }
          // The remaining sub-blocks must be read even when they are of no interest, or the next
          // record would not be found.
          while (ext) {
            if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
              done = true;
              break;
            }
            if (loopApp && ext && ext[0] >= 3 && ext[1] == 1) {
              // The count is stored low byte first: bytes 5 and 1 give 5 + 256 = 261.
              loop_ = std::int64_t(ext[2] | (ext[3] << 8));
              loopApp = false;
            }
          }
          break;
        }
        case TERMINATE_RECORD_TYPE:
        default:
          done = true;
          break;
      }
    }
    DGifCloseFile(gif, &error);
    // With a zero screen side, the first kept frame's size serves as the canvas for all frames.
    if (!frames_.empty() && (width_ == 0 || height_ == 0)) {
      width_ = std::size_t(frames_[0].width);
      height_ = std::size_t(frames_[0].height);
    }
    // Every frame handed out is a canvas-sized picture, and an animation keeps a canvas besides:
    // a huge screen with many tiny frames is refused before anything is drawn.
    const std::size_t pictures = frames_.size() > 1 ? frames_.size() + 1 : frames_.size();
    if (refused || !cg::fitsDecodedImageBytes(width_, height_, pictures)) {
      frames_.clear();
      width_ = height_ = 0;
    }
  }

  static std::vector<std::uint8_t> paletteOf(const ColorMapObject* map) {
    std::vector<std::uint8_t> p;
    if (!map) return p;
    for (int i = 0; i < map->ColorCount; ++i) {
      p.push_back(map->Colors[i].Red);
      p.push_back(map->Colors[i].Green);
      p.push_back(map->Colors[i].Blue);
    }
    return p;
  }

  // Frame rectangle clipped to the canvas.
  void clipped(const GifFrame& f, std::size_t* x0, std::size_t* y0, std::size_t* x1, std::size_t* y1) const {
    *x0 = std::min<std::size_t>(std::size_t(f.left), width_);
    *y0 = std::min<std::size_t>(std::size_t(f.top), height_);
    *x1 = std::min<std::size_t>(std::size_t(f.left) + std::size_t(f.width), width_);
    *y1 = std::min<std::size_t>(std::size_t(f.top) + std::size_t(f.height), height_);
  }

  void draw(const GifFrame& f) {
    std::size_t x0, y0, x1, y1;
    clipped(f, &x0, &y0, &x1, &y1);
    const std::size_t row = width_ * 4;
    const std::size_t colours = f.palette.size() / 3;
    for (std::size_t y = y0; y < y1; ++y) {
      // Cannot wrap: a frame that starts below the canvas is clipped to an empty range and never
      // gets here.
      std::size_t fy = y - std::size_t(f.top);
      // Rows of a cut frame that never arrived leave the canvas as it was.
      if (!f.filled[fy]) continue;
      const std::uint8_t* src = f.indices.data() + fy * std::size_t(f.width);
      std::uint8_t* dst = canvas_.data() + y * row;
      for (std::size_t x = x0; x < x1; ++x) {
        unsigned idx = src[x - std::size_t(f.left)];
        // Transparent pixels and indices beyond the palette leave the canvas showing what lies
        // beneath. A `transparent` of -1 matches no index.
        if (int(idx) == f.transparent || idx >= colours) continue;
        std::uint8_t* p = dst + x * 4;
        // The canvas stores blue, green, red, alpha. Alpha is either 0 with zero colour or 255, so
        // the pixels are premultiplied as they stand.
        p[0] = f.palette[idx * 3 + 2];
        p[1] = f.palette[idx * 3 + 1];
        p[2] = f.palette[idx * 3];
        p[3] = 255;
      }
    }
  }

  void clearRect(const GifFrame& f) {
    std::size_t x0, y0, x1, y1;
    clipped(f, &x0, &y0, &x1, &y1);
    for (std::size_t y = y0; y < y1; ++y) std::memset(canvas_.data() + y * width_ * 4 + x0 * 4, 0, (x1 - x0) * 4);
  }

  // Applies what frame i asked for after its display. It must run before the next frame is drawn
  // and not earlier, since the canvas still has to show frame i.
  void dispose(std::size_t i) {
    const GifFrame& f = frames_[i];
    if (f.disposal == DISPOSE_BACKGROUND)
      clearRect(f);
    else if (f.disposal == DISPOSE_PREVIOUS && !previous_.empty())
      canvas_ = previous_;
  }

  void drawFrame(std::size_t i) {
    const GifFrame& f = frames_[i];
    // Saved before drawing, so that dispose can bring back the canvas without this frame.
    if (f.disposal == DISPOSE_PREVIOUS) previous_ = canvas_;
    draw(f);
  }

  // Asking for 0, 1, 2 in order draws one frame per call. Asking for 2 again, or going back,
  // restarts from a clear canvas and replays from frame 0, because the canvas cannot be undone.
  cg::BitmapPtr composite(std::size_t index) {
    const std::size_t row = width_ * 4;
    if (canvas_.empty() || lastIndex_ < 0 || std::size_t(lastIndex_) >= index) {
      canvas_.assign(row * height_, 0);
      previous_.clear();
      for (std::size_t k = 0; k < index; ++k) {
        drawFrame(k);
        dispose(k);
      }
    } else {
      // The last frame's disposal was left pending when it was handed out; it is settled now,
      // before moving on.
      dispose(std::size_t(lastIndex_));
      for (std::size_t k = std::size_t(lastIndex_) + 1; k < index; ++k) {
        drawFrame(k);
        dispose(k);
      }
    }
    drawFrame(index);
    lastIndex_ = std::int64_t(index);
    // The bitmap takes its own copy, as canvas_ goes on being drawn over by later calls.
    std::vector<std::uint8_t> copy = canvas_;
    return cg::Bitmap::create(width_, height_, row, cg::BitmapDisplayAlpha, std::move(copy));
  }

  bool final_ = false;
  std::vector<GifFrame> frames_;
  std::optional<std::int64_t> loop_;
  std::size_t width_ = 0, height_ = 0;
  std::vector<std::uint8_t> canvas_, previous_;
  std::int64_t lastIndex_ = -1;
};

}  // namespace

std::unique_ptr<Reader> makeGifReader() { return std::make_unique<GifReader>(); }

}  // namespace imageio::detail
