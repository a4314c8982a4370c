/*
 * Encodes bitmaps as PNG, JPEG and GIF and provides the destination object that collects images
 * and writes them in a chosen format. A caller creates a destination with a type and a capacity,
 * adds images, then calls finalize once, which picks the encoder by type and stores the bytes. The
 * encoders first convert the pixels to one known layout, so the source bitmap's byte order does
 * not matter to the libraries behind them. Failure is reported as an empty optional or false.
 */
#include "platform/graphics/ImageDestination.h"

#include <cstdio>
#include <jpeglib.h>
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <map>
#include <memory>

#include "platform/graphics/ColorQuantizer.h"
#include "platform/graphics/ImageSource.h"

namespace imageio {

namespace {

// Looks at the actual alpha values, so a bitmap that has an alpha channel but is fully covered
// still counts as opaque. Stops at the first pixel below 255.
bool opaque(const cg::BitmapPtr& image) {
  if (!image->hasAlpha()) return true;
  for (std::size_t y = 0; y < image->height(); ++y) {
    const std::uint8_t* row = image->bytes() + y * image->bytesPerRow();
    // Alpha sits at 3 for ...First+32Little and ...Last+default, else at 0.
    std::uint32_t alpha = image->alphaInfo();
    bool first = alpha == cg::ImageAlphaPremultipliedFirst || alpha == cg::ImageAlphaFirst;
    int idx = (first == (image->byteOrder() == cg::ImageByteOrder32Little)) ? 3 : 0;
    for (std::size_t x = 0; x < image->width(); ++x)
      if (row[x * 4 + std::size_t(idx)] != 255) return false;
  }
  return true;
}

// `pub` must stay the first member: libjpeg hands back a pointer to it, and jpegErrorExit casts
// that to the whole struct to reach `jump`.
struct JpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};
// libjpeg expects this handler not to return, and its default one ends the process. Jumping back
// to runJpeg turns the error into a false result.
void jpegErrorExit(j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
void jpegMessage(j_common_ptr, int) {}

// Only plain data in this frame: libjpeg may jump out of it.
bool runJpeg(const std::uint8_t* pixels, std::size_t w, std::size_t h, std::size_t row, int quality,
             unsigned char** out, unsigned long* outSize) {
  jpeg_compress_struct c;
  JpegError err;
  c.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jpegErrorExit;
  err.pub.emit_message = jpegMessage;
  // Set before any library call that may fail, so that a jump has somewhere to land.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    return false;
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, out, outSize);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 4;
  // Four bytes per pixel with the last one ignored, matching the layout encodeJPEG converts to. It
  // is set before jpeg_set_defaults, which derives its settings from the input colour space; the
  // quality comes after, or the defaults would overwrite it.
  c.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = const_cast<JSAMPROW>(pixels + std::size_t(c.next_scanline) * row);
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return true;
}

// giflib's output callback: appends to the ns::Data given to EGifOpen. Returning n tells giflib
// that everything was written.
int writeGif(GifFileType* gif, const GifByteType* buf, int n) {
  auto* out = static_cast<ns::Data*>(gif->UserData);
  out->insert(out->end(), buf, buf + n);
  return n;
}

}  // namespace

// Converts to straight RGBA, then drops the alpha channel if it carries nothing, unless
// `alwaysRGBA` asks for four channels regardless.
static std::optional<ns::Data> writePNG(const cg::BitmapPtr& image, bool alwaysRGBA) {
  if (!image) return std::nullopt;
  bool isOpaque = !alwaysRGBA && opaque(image);
  const std::size_t w = image->width(), h = image->height();
  std::vector<std::uint8_t> rgba(w * h * 4);
  if (!cg::convertPixels(image->bytes(), image->bytesPerRow(), image->bitmapInfo(), rgba.data(), w * 4,
                         cg::ImageAlphaLast, w, h))
    return std::nullopt;
  png_image pi;
  std::memset(&pi, 0, sizeof pi);
  pi.version = PNG_IMAGE_VERSION;
  pi.width = png_uint_32(w);
  pi.height = png_uint_32(h);
  pi.format = PNG_FORMAT_RGBA;
  if (isOpaque) {
    // Pack to RGB: the alpha channel says nothing.
    std::size_t o = 0;
    // Packing in place works because the write position never overtakes the read position: pixel 1
    // is read from bytes 4 to 6 and written to 3 to 5.
    for (std::size_t i = 0; i < w * h; ++i) {
      rgba[o++] = rgba[i * 4];
      rgba[o++] = rgba[i * 4 + 1];
      rgba[o++] = rgba[i * 4 + 2];
    }
    pi.format = PNG_FORMAT_RGB;
  }
  png_alloc_size_t size = 0;
  // With no buffer, libpng only reports the size needed; the second call writes into a buffer of
  // that size. The row stride of 0 means rows without padding.
  if (!png_image_write_to_memory(&pi, nullptr, &size, 0, rgba.data(), 0, nullptr) || size == 0) {
    png_image_free(&pi);
    return std::nullopt;
  }
  ns::Data out(size);
  if (!png_image_write_to_memory(&pi, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
    png_image_free(&pi);
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

std::optional<ns::Data> encodePNG(const cg::BitmapPtr& image) { return writePNG(image, false); }

std::optional<ns::Data> encodePNGRGBA(const cg::BitmapPtr& image) { return writePNG(image, true); }

std::optional<ns::Data> encodeJPEG(const cg::BitmapPtr& image, double quality) {
  if (!image) return std::nullopt;
  // Written as a negation so that NaN also becomes 0.
  if (!(quality >= 0)) quality = 0;
  if (quality > 1) quality = 1;
  // Maps 0..1 to libjpeg's scale of 1 to 100: 0.75 gives 75, and 0 gives 1.
  int q = std::max(1, int(std::lround(quality * 100)));
  const std::size_t w = image->width(), h = image->height();
  // JPEG has no alpha: transparent parts come out as over black, as drawing would show them.
  std::vector<std::uint8_t> bgrx(w * h * 4);
  if (!cg::convertPixels(image->bytes(), image->bytesPerRow(), image->bitmapInfo(), bgrx.data(), w * 4,
                         cg::BitmapDisplayOpaque, w, h))
    return std::nullopt;
  // A null pointer makes jpeg_mem_dest allocate the output buffer itself.
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  bool ok = runJpeg(bgrx.data(), w, h, w * 4, q, &out, &outSize);
  std::optional<ns::Data> result;
  if (ok && out && outSize > 0) result = ns::Data(out, out + outSize);
  std::free(out);
  return result;
}

// Builds one global palette shared by all frames, then writes each frame at the top left of a
// screen as large as the widest and the tallest frame. `delays` are in seconds; missing entries
// count as 0. A null frame fails the whole call.
std::optional<ns::Data> encodeGIF(const std::vector<cg::BitmapPtr>& frames, const std::vector<double>& delays,
                                  std::optional<std::int64_t> loopCount) {
  if (frames.empty()) return std::nullopt;
  std::size_t W = 0, H = 0;
  for (const auto& f : frames) {
    if (!f) return std::nullopt;
    W = std::max(W, f->width());
    H = std::max(H, f->height());
  }
  // GIF stores the screen size in 16-bit fields.
  if (W > 65535 || H > 65535) return std::nullopt;
  // Straight RGBA of every frame.
  std::vector<std::vector<std::uint8_t>> rgba;
  // Keyed by 0xRRGGBB; the values become palette indices once the palette is known to be exact.
  std::map<std::uint32_t, int> colours;
  bool anyTransparent = false;
  for (const auto& f : frames) {
    std::vector<std::uint8_t> px(f->width() * f->height() * 4);
    cg::convertPixels(f->bytes(), f->bytesPerRow(), f->bitmapInfo(), px.data(), f->width() * 4, cg::ImageAlphaLast,
                      f->width(), f->height());
    for (std::size_t i = 0; i < px.size(); i += 4) {
      // GIF pixels are either shown or not, so alpha is cut at 128: 127 becomes transparent, 128
      // fully opaque. The writing loop below must use the same threshold. Collecting stops at 257
      // colours, which is enough to show that they do not fit.
      if (px[i + 3] < 128)
        anyTransparent = true;
      else if (colours.size() <= 256)
        colours.emplace((std::uint32_t(px[i]) << 16) | (std::uint32_t(px[i + 1]) << 8) | px[i + 2], 0);
    }
    rgba.push_back(std::move(px));
  }
  // An exact palette when the colours fit, else a quantised one.
  const int limit = anyTransparent ? 255 : 256;
  bool exact = int(colours.size()) <= limit;
  std::vector<GifColorType> palette;
  auto quantizerHolder = std::make_unique<cg::ColorQuantizer>();  // its tables are too big for the stack
  cg::ColorQuantizer& quantizer = *quantizerHolder;
  if (exact) {
    for (auto& [c, idx] : colours) {
      idx = int(palette.size());
      palette.push_back({GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)});
    }
  } else {
    // Too many colours: a palette chosen from the frames' own colours.
    for (const auto& px : rgba)
      for (std::size_t i = 0; i < px.size(); i += 4)
        if (px[i + 3] >= 128) quantizer.add(px[i], px[i + 1], px[i + 2]);
    quantizer.build(std::size_t(limit));
    for (const auto& c : quantizer.palette()) palette.push_back({c.r, c.g, c.b});
  }
  int transparentIndex = -1;
  if (anyTransparent) {
    // Placed after the real colours, so the indices already given out stay valid.
    transparentIndex = int(palette.size());
    palette.push_back({0, 0, 0});
  }
  int bits = 1;
  while ((1 << bits) < int(palette.size())) ++bits;
  // A colour table must have a power of two entries: 5 colours need 3 bits and are padded with
  // black to 8.
  palette.resize(std::size_t(1) << bits, GifColorType{0, 0, 0});
  ColorMapObject* map = GifMakeMapObject(1 << bits, palette.data());
  if (!map) return std::nullopt;

  ns::Data out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, writeGif, &error);
  if (!gif) {
    GifFreeMapObject(map);
    return std::nullopt;
  }
  // The GIF89a version is needed for the extensions written below.
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, int(W), int(H), bits, 0, map) == GIF_OK;
  if (ok && loopCount && frames.size() > 1) {
    // The loop count is a 16-bit field, written low byte first: 261 becomes 5, 1. The leading 1 is
    // the sub-block's identifier.
    std::int64_t n = std::clamp<std::int64_t>(*loopCount, 0, 65535);
    unsigned char sub[3] = {1, std::uint8_t(n & 0xFF), std::uint8_t(n >> 8)};
    ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, sub) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
  }
  for (std::size_t i = 0; ok && i < frames.size(); ++i) {
    const auto& f = frames[i];
    GraphicsControlBlock gcb{};
    double delay = i < delays.size() ? delays[i] : 0;
    // Hundredths of a second in 16 bits, hence the limit of 655.35 s; 0.1 s becomes 10.
    gcb.DelayTime = int(std::lround(std::clamp(delay, 0.0, 655.35) * 100));
    gcb.TransparentColor = transparentIndex >= 0 ? transparentIndex : NO_TRANSPARENT_COLOR;
    // With transparency, a frame must be cleared before the next, or it would show through the
    // next one's transparent pixels.
    gcb.DisposalMode = transparentIndex >= 0 ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, int(f->width()), int(f->height()), false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(f->width());
    const auto& px = rgba[i];
    for (std::size_t y = 0; ok && y < f->height(); ++y) {
      for (std::size_t x = 0; x < f->width(); ++x) {
        const std::uint8_t* p = px.data() + (y * f->width() + x) * 4;
        if (p[3] < 128) {
          line[x] = GifPixelType(transparentIndex);
        } else if (exact) {
          // The key is always present here: an exact palette means that collecting never stopped
          // early.
          line[x] = GifPixelType(colours[(std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]]);
        } else {
          line[x] = GifPixelType(quantizer.indexOf(p[0], p[1], p[2]));
        }
      }
      ok = EGifPutLine(gif, line.data(), int(f->width())) == GIF_OK;
    }
  }
  // Closing writes the trailer through writeGif, so `out` is complete only after this, and closing
  // must happen even when an earlier step failed.
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  GifFreeMapObject(map);
  if (!ok || out.empty()) return std::nullopt;
  return out;
}

// Must agree with the branches in finalize: a type accepted here but not handled there would
// produce no output and make finalize fail.
bool ImageDestination::canWrite(const std::string& type) {
  return type == kTypePNG || type == kTypeJPEG || type == kTypeGIF || type == kTypeTIFF ||
         type == kTypeBMP || type == kTypeICO || type == kTypeICNS || type == kTypeJPEG2000;
}

// `count` is the most images that addImage will accept. Null for a type that cannot be written or
// for a count of zero.
ImageDestination::Ptr ImageDestination::createWithData(const std::string& type, std::size_t count) {
  if (!canWrite(type) || count == 0) return nullptr;
  Ptr d(new ImageDestination());
  d->type_ = type;
  d->count_ = count;
  return d;
}

// Null images, images beyond the count and images added after finalize are dropped without a sign
// to the caller.
void ImageDestination::addImage(const cg::BitmapPtr& image, const ImageOptions& options) {
  if (!image || finalized_ || images_.size() >= count_) return;
  images_.emplace_back(image, options);
}

void ImageDestination::addImageFromSource(ImageSource& source, std::size_t index, const ImageOptions& options) {
  // Straight from the file: premultiplying first would lose the colour of faint pixels.
  addImage(source.createStraightImageAtIndex(index), options);
}

// Works once: finalized_ is set before encoding, so a failed attempt cannot be repeated. Fewer
// images than the announced count are accepted, but at least one is needed.
bool ImageDestination::finalize() {
  if (finalized_ || images_.empty()) return false;
  finalized_ = true;
  std::optional<ns::Data> out;
  // PNG, JPEG, JPEG 2000 and BMP take the first image and ignore the rest; the other formats take
  // them all.
  if (type_ == kTypePNG) {
    out = encodePNG(images_[0].first);
  } else if (type_ == kTypeJPEG) {
    out = encodeJPEG(images_[0].first, images_[0].second.lossyCompressionQuality.value_or(0.75));
  } else if (type_ == kTypeGIF) {
    std::vector<cg::BitmapPtr> frames;
    std::vector<double> delays;
    for (auto& [img, opt] : images_) {
      frames.push_back(img);
      delays.push_back(opt.gifDelayTime.value_or(0));
    }
    out = encodeGIF(frames, delays, properties_.gifLoopCount);
  } else if (type_ == kTypeJPEG2000) {
    out =
        encodeJPEG2000(images_[0].first, images_[0].second.lossyCompressionQuality.value_or(0.75));
  } else if (type_ == kTypeBMP) {
    out = encodeBMP(images_[0].first);
  } else {
    std::vector<cg::BitmapPtr> pages;
    for (auto& entry : images_) pages.push_back(entry.first);
    if (type_ == kTypeTIFF)
      out = encodeTIFF(pages);
    else if (type_ == kTypeICO)
      out = encodeICO(pages);
    else if (type_ == kTypeICNS)
      out = encodeICNS(pages);
  }
  if (!out || out->empty()) return false;
  // data_ is set only on success.
  data_ = std::move(*out);
  return true;
}

}  // namespace imageio
