// PNG through libpng's progressive reader, so that a prefix of the file gives the rows it holds.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/graphics/ImageReaders.h"

namespace imageio::detail {

namespace {

const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// decodePng owns this, outside the frame libpng may jump out of, so rows stored before an error
// survive it. The callbacks reach it through the progressive pointer.
struct PngState {
  std::vector<std::uint8_t> pixels;
  std::size_t rowBytes = 0;
  std::uint32_t width = 0, height = 0;
  bool hasAlpha = false;
  bool allocated = false;
  bool ended = false;
  // Counts row callbacks, not distinct rows: an interlaced image can report one row in several
  // passes. Only zero or non-zero matters to decodePng.
  std::size_t rowsSeen = 0;
};

void onWarning(png_structp, png_const_charp) {}
// libpng requires that an error handler does not return; the jump lands at the setjmp in runPng.
void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void onInfo(png_structp png, png_infop info) {
  auto* st = static_cast<PngState*>(png_get_progressive_ptr(png));
  png_uint_32 w = 0, h = 0;
  int depth = 0, color = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
  auto row = cg::checkedRowBytes(w, h);
  if (!row) png_error(png, "too large");
  st->width = w;
  st->height = h;
  st->rowBytes = *row;
  // Read before the transforms are applied, because png_read_update_info makes info describe the
  // expanded output rather than the file.
  st->hasAlpha = (color & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  // These transforms bring each colour type and depth to 8-bit B, G, R, A. A gray sample 0x40
  // without transparency becomes 40 40 40 ff.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t(w) * 4) png_error(png, "unexpected row size");
  st->pixels.resize(st->rowBytes * h);  // zero: transparent until a row arrives
  // Set last, so that decodePng can tell a finished setup from one cut short by png_error.
  st->allocated = true;
}

void onRow(png_structp png, png_bytep row, png_uint_32 rowNum, int) {
  auto* st = static_cast<PngState*>(png_get_progressive_ptr(png));
  // libpng passes a null row when an interlace pass leaves that row unchanged.
  if (!row || rowNum >= st->height) return;
  // Merges only the current pass's pixels, so those from earlier passes stay in place.
  png_progressive_combine_row(png, st->pixels.data() + std::size_t(rowNum) * st->rowBytes, row);
  ++st->rowsSeen;
}

void onEnd(png_structp png, png_infop) {
  auto* st = static_cast<PngState*>(png_get_progressive_ptr(png));
  // Input that stops early raises no error in png_process_data, so this flag is what tells a
  // complete image from a prefix.
  st->ended = true;
}

// Only plain data in this frame: libpng may jump out of it.
bool runPng(PngState* st, const std::uint8_t* bytes, std::size_t size) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, st, onError, onWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  bool ok = true;
  // Reached a second time, with a non-zero result, after onError. png and info are not modified
  // after setjmp, so their values still hold for the cleanup below.
  if (setjmp(png_jmpbuf(png))) {
    ok = false;
  } else {
    png_set_progressive_read_fn(png, st, onInfo, onRow, onEnd);
    png_process_data(png, info, const_cast<png_bytep>(bytes), size);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

void premultiplyBGRA(std::uint8_t* p, std::size_t rowBytes, std::size_t width, std::size_t height) {
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* q = p + y * rowBytes;
    for (std::size_t x = 0; x < width; ++x, q += 4) {
      unsigned a = q[3];
      if (a == 255) continue;
      for (int c = 0; c < 3; ++c) {
        // Divides by 255 with rounding, without a division: colour 200 at alpha 128 gives t =
        // 25728, then (25728 + 100) >> 8 = 100. Rows that never arrived are all zero and stay so.
        unsigned t = q[c] * a + 128;
        q[c] = std::uint8_t((t + (t >> 8)) >> 8);
      }
    }
  }
}

}  // namespace

std::optional<PngHeader> readPngHeader(const std::uint8_t* b, std::size_t size) {
  // 33 bytes are the signature (8) and the whole IHDR chunk: length 4, type 4, data 13, checksum
  // 4.
  if (size < 33 || std::memcmp(b, kSignature, 8) != 0 || be32(b + 8) != 13 || std::memcmp(b + 12, "IHDR", 4) != 0)
    return std::nullopt;
  PngHeader h;
  h.width = be32(b + 16);
  h.height = be32(b + 20);
  h.bitDepth = b[24];
  h.colorType = b[25];
  h.interlace = b[28];
  if (h.width == 0 || h.height == 0) return std::nullopt;
  h.hasAlpha = (h.colorType & 4) != 0;
  // Look for tRNS before the image data.
  std::uint64_t off = 33;
  while (off + 8 <= size) {
    std::uint64_t len = be32(b + off);
    if (std::memcmp(b + off + 4, "IDAT", 4) == 0 || std::memcmp(b + off + 4, "IEND", 4) == 0) break;
    if (std::memcmp(b + off + 4, "tRNS", 4) == 0) h.hasAlpha = true;
    // The 12 covers length, type and checksum: a 6-byte tRNS at 33 puts the next chunk at 51. The
    // offset is 64-bit, so a huge length ends the loop instead of wrapping.
    off += len + 12;
  }
  return h;
}

cg::BitmapPtr decodePng(const std::uint8_t* bytes, std::size_t size, bool* complete,
                        bool straight) {
  if (complete) *complete = false;
  if (!bytes || size < 8 || std::memcmp(bytes, kSignature, 8) != 0) return nullptr;
  PngState st;
  bool ok = runPng(&st, bytes, size);
  if (!st.allocated || st.rowsSeen == 0) return nullptr;
  // A decode error after some rows (a damaged or cut stream) still shows what arrived.
  bool whole = ok && st.ended;
  if (complete) *complete = whole;
  // Also kept for a partial image without alpha: its missing rows are zero and must show as
  // transparent, while rows that arrived carry alpha 255 and need no premultiplying.
  cg::BitmapInfo info = cg::BitmapDisplayAlpha;
  if (st.hasAlpha && straight)
    info = cg::ImageAlphaFirst | cg::ImageByteOrder32Little;
  else if (st.hasAlpha)
    premultiplyBGRA(st.pixels.data(), st.rowBytes, st.width, st.height);
  else if (whole)
    info = cg::BitmapDisplayOpaque;
  return cg::Bitmap::create(st.width, st.height, st.rowBytes, info, std::move(st.pixels));
}

namespace {

class PngReader : public Reader {
 public:
  void update(const ns::Data& data, bool final) override {
    // Keeps the address, not the bytes: the data must stay alive and in place for as long as
    // images are requested.
    data_ = &data;
    final_ = final;
    header_ = readPngHeader(data.data(), data.size());
    // Too large to decode counts as no image at all.
    if (header_ && !cg::checkedRowBytes(header_->width, header_->height)) header_.reset();
  }
  std::size_t count() override { return header_ ? 1 : 0; }
  cg::BitmapPtr image(std::size_t index) override {
    if (index != 0 || !header_) return nullptr;
    return decodePng(data_->data(), data_->size());
  }
  cg::BitmapPtr straightImage(std::size_t index) override {
    if (index != 0 || !header_) return nullptr;
    return decodePng(data_->data(), data_->size(), nullptr, true);
  }
  std::optional<FrameProperties> properties(std::size_t index) override {
    if (index != 0 || !header_) return std::nullopt;
    FrameProperties p;
    p.pixelWidth = header_->width;
    p.pixelHeight = header_->height;
    p.hasAlpha = header_->hasAlpha;
    p.pngInterlaceType = header_->interlace;
    return p;
  }
  // Before the final update, a missing header may only mean that too few bytes have arrived.
  bool invalid() override { return final_ && !header_; }

 private:
  const ns::Data* data_ = nullptr;
  bool final_ = false;
  std::optional<PngHeader> header_;
};

}  // namespace

std::unique_ptr<Reader> makePngReader() { return std::make_unique<PngReader>(); }

}  // namespace imageio::detail
