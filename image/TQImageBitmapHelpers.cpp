/*
 * Converts, warps and encodes bitmaps without keeping state between calls. An orientation becomes
 * an affine transform, which the warp applies by walking the destination pixels and fetching each
 * one from a 32-bit copy of the source. Work buffers come from malloc or calloc; each is freed by
 * hand until a bitmap adopts it, after which the bitmap's deleter frees it. Encoding goes through
 * the platform's image destination, once the format has been mapped to a type identifier.
 */
#include "image/TQImageBitmapHelpers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"

namespace {

// The bytes of a malloc'ed buffer owned by a bitmap.
cg::Bitmap::Bytes adoptBuffer(void* data) {
  // The deleter ends in std::free, so the pointer must come from malloc or calloc and must not be
  // freed again by the caller.
  return cg::Bitmap::Bytes(static_cast<const std::uint8_t*>(data),
                           [](const std::uint8_t* p) { ImageBufferFreeCallback(nullptr, p, 0); });
}

}  // namespace

cg::BitmapPtr ImageCreateCopyWithOrientation(const cg::BitmapPtr& image, ui::ImageOrientation orientation,
                                             cg::BitmapInfo destInfo) {
  if (!image) return nullptr;
  // The bitmap is returned in its own layout here; destInfo applies only when a warp takes place.
  if (orientation == ui::ImageOrientation::Up) return image;
  const double w = double(image->width()), h = double(image->height());
  const double pi = M_PI;
  cg::AffineTransform t = cg::AffineTransformIdentity;
  // Set for quarter turns, which exchange the sides: a 40 by 30 bitmap needs a 30 by 40
  // destination.
  bool swap = false;
  switch (orientation) {
    case ui::ImageOrientation::Down:
      // In these chains the step added last acts on a point first. Here (x, y) is shifted to (x -
      // w, y - h) and then turned by half a circle to (w - x, h - y), which lies inside the
      // destination again. Swapping the calls would move the picture out of it.
      t = cg::AffineTransformMakeRotation(pi);
      t = cg::AffineTransformTranslate(t, -w, -h);
      break;
    case ui::ImageOrientation::Left:
      // The shift gives (x, y - h) and the quarter turn gives (h - y, x), within a width of h and
      // a height of w.
      t = cg::AffineTransformMakeRotation(pi / 2);
      t = cg::AffineTransformTranslate(t, 0, -h);
      swap = true;
      break;
    case ui::ImageOrientation::Right:
      t = cg::AffineTransformMakeRotation(-pi / 2);
      t = cg::AffineTransformTranslate(t, -w, 0);
      swap = true;
      break;
    case ui::ImageOrientation::UpMirrored:
      t = cg::AffineTransformTranslate(t, w, 0);
      t = cg::AffineTransformScale(t, -1, 1);
      break;
    case ui::ImageOrientation::DownMirrored:
      t = cg::AffineTransformTranslate(t, 0, h);
      t = cg::AffineTransformScale(t, 1, -1);
      break;
    case ui::ImageOrientation::LeftMirrored:
      // Shift, flip and turn take (x, y) to (h - y, w - x), so both sides are mirrored as well as
      // exchanged.
      t = cg::AffineTransformMakeRotation(-pi / 2);
      t = cg::AffineTransformScale(t, 1, -1);
      t = cg::AffineTransformTranslate(t, -w, -h);
      swap = true;
      break;
    case ui::ImageOrientation::RightMirrored:
      // No shift is needed: the flip gives (x, -y) and the turn gives (y, x), which is already in
      // range.
      t = cg::AffineTransformMakeRotation(pi / 2);
      t = cg::AffineTransformScale(t, 1, -1);
      swap = true;
      break;
    default:
      break;
  }
  if (cg::AffineTransformIsIdentity(t)) return image;
  return ImageCreateAffineTransformCopy(image, t, swap ? cg::Size{h, w} : cg::Size{w, h}, destInfo);
}

cg::BitmapPtr ImageCreateAffineTransformCopy(const cg::BitmapPtr& image, const cg::AffineTransform& transform,
                                             cg::Size destSize, cg::BitmapInfo destInfo) {
  if (!image || !cg::isSupportedLayout(destInfo)) return nullptr;
  // The comparison is negated so that NaN fails too. A side of 0.5 rounds to 1, so an accepted
  // size has at least one pixel each way; the upper bound keeps the rounding within the integer's
  // range.
  if (!(destSize.width >= 0.5 && destSize.height >= 0.5) || destSize.width > 1e9 || destSize.height > 1e9)
    return nullptr;
  const std::size_t dw = std::size_t(std::lround(destSize.width)), dh = std::size_t(std::lround(destSize.height));
  auto destRow = cg::checkedRowBytes(dw, dh, 32);
  if (!destRow) return nullptr;
  TQImageBuffer src;
  // Whatever layout the source has, the copy uses 4 bytes a pixel, which the offsets in the loop
  // rely on.
  if (!ImageCopyToARGB8888Buffer(image, &src, cg::ImageAlphaFirst)) return nullptr;
  // Zeroed memory is what makes the pixels skipped in the loop transparent black.
  void* dest = std::calloc(*destRow * dh, 1);
  if (!dest) {
    std::free(src.data);
    return nullptr;
  }
  // Each destination pixel centre maps back into the source (bottom-left origin, y up); nearest pixel.
  cg::AffineTransform inv = cg::AffineTransformInvert(transform);
  const auto* s = static_cast<const std::uint8_t*>(src.data);
  auto* d = static_cast<std::uint8_t*>(dest);
  const double sw = double(src.width), sh = double(src.height);
  for (std::size_t row = 0; row < dh; ++row) {
    // Rows are stored top first while y grows upwards, so with 3 rows, row 0 has its centre at
    // 2.5.
    double yUp = double(dh - 1 - row) + 0.5;
    for (std::size_t x = 0; x < dw; ++x) {
      cg::Point p = cg::PointApplyAffineTransform({double(x) + 0.5, yUp}, inv);
      // This test must precede the casts, since converting a negative or NaN coordinate to an
      // unsigned integer is undefined. Being negated, it skips NaN as well.
      if (!(p.x >= 0 && p.y >= 0 && p.x < sw && p.y < sh)) continue;
      std::size_t sx = std::size_t(p.x), syUp = std::size_t(p.y);
      // Turns the height back into a stored row: with 3 source rows, a y of 2.5 gives 2 and then
      // row 0.
      std::size_t srow = src.height - 1 - syUp;
      std::memcpy(d + row * *destRow + x * 4, s + srow * src.rowBytes + sx * 4, 4);
    }
  }
  std::free(src.data);
  // From here the bitmap's bytes own dest, so the failure path below has nothing to free.
  auto warped = cg::Bitmap::create(dw, dh, *destRow, cg::ImageAlphaFirst, adoptBuffer(dest), *destRow * dh);
  if (!warped) return nullptr;
  // The warp already produced this layout, so a second buffer and conversion are needed only for
  // others.
  if (cg::alphaInfoOf(destInfo) == cg::ImageAlphaFirst && cg::byteOrderOf(destInfo) != cg::ImageByteOrder32Little)
    return warped;
  void* out = std::malloc(*destRow * dh);
  if (!out) return nullptr;
  if (!cg::convertPixels(warped->bytes(), *destRow, cg::ImageAlphaFirst, static_cast<std::uint8_t*>(out), *destRow,
                         destInfo, dw, dh)) {
    // Nothing has adopted this buffer yet, so it has to be freed by hand.
    std::free(out);
    return nullptr;
  }
  return cg::Bitmap::create(dw, dh, *destRow, destInfo, adoptBuffer(out), *destRow * dh);
}

bool ImageCopyToARGB8888Buffer(const cg::BitmapPtr& image, TQImageBuffer* dest, cg::BitmapInfo info) {
  if (!image || !dest || image->width() == 0 || image->height() == 0) return false;
  std::uint32_t alpha = cg::alphaInfoOf(info), order = cg::byteOrderOf(info);
  if (alpha < 1 || alpha > 6) return false;
  if (order != cg::ImageByteOrderDefault && order != cg::ImageByteOrder32Little && order != cg::ImageByteOrder32Big)
    return false;
  // Rows are packed with no padding: 10 pixels take 40 bytes, even if the source rows are longer.
  std::size_t row = image->width() * 4;
  void* data = std::malloc(row * image->height());
  if (!data) return false;
  if (!cg::convertPixels(image->bytes(), image->bytesPerRow(), image->bitmapInfo(), static_cast<std::uint8_t*>(data),
                         row, info, image->width(), image->height())) {
    std::free(data);
    return false;
  }
  // The result is filled in only after the conversion succeeds, so a false return leaves dest
  // untouched and the caller with nothing to free.
  dest->data = data;
  dest->width = image->width();
  dest->height = image->height();
  dest->rowBytes = row;
  return true;
}

void ImageBufferFreeCallback(void*, const void* data, std::size_t) {
  if (data) std::free(const_cast<void*>(data));
}

std::optional<std::string> ImageTypeToUTType(TQImageFormat format) {
  switch (format) {
    case TQImageFormatJPEG: return std::string(imageio::kTypeJPEG);
    case TQImageFormatJPEG2000: return std::string(imageio::kTypeJPEG2000);
    case TQImageFormatTIFF: return std::string(imageio::kTypeTIFF);
    case TQImageFormatBMP: return std::string(imageio::kTypeBMP);
    case TQImageFormatICO: return std::string(imageio::kTypeICO);
    case TQImageFormatICNS: return std::string(imageio::kTypeICNS);
    case TQImageFormatGIF: return std::string(imageio::kTypeGIF);
    case TQImageFormatPNG: return std::string(imageio::kTypePNG);
    // A format without an identifier makes ImageEncodeWithQuality return nullopt.
    default: return std::nullopt;
  }
}

std::optional<ns::Data> ImageEncodeWithQuality(const cg::BitmapPtr& image, TQImageFormat format, double quality) {
  if (!image || format == TQImageFormatWebP) return std::nullopt;
  auto type = ImageTypeToUTType(format);
  if (!type) return std::nullopt;
  // Negated so that NaN becomes 0 like a negative value; with the next line, -0.2 gives 0 and 1.5
  // gives 1.
  if (!(quality >= 0)) quality = 0;
  if (quality > 1) quality = 1;
  auto dest = imageio::ImageDestination::createWithData(*type, 1);
  if (!dest) return std::nullopt;
  imageio::ImageOptions options;
  options.lossyCompressionQuality = quality;
  dest->addImage(image, options);
  if (!dest->finalize() || dest->data().empty()) return std::nullopt;
  return dest->data();
}

bool ImageWebPAvailable() { return false; }
