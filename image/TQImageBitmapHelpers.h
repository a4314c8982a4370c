// Plain functions on bitmaps shared by the image coder and encoder: an upright copy for an image
// orientation (through an affine warp), conversion into a 32-bit pixel buffer of a chosen layout, the
// type identifier of a format, one-image encoding with a quality, and the WebP switch (always off).
// Nothing here caches or keeps state.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "image/TQImageDecoder.h"
#include "platform/foundation/Data.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Geometry.h"
#include "platform/uikit/Image.h"

// A pixel buffer: after a successful conversion the caller owns `data` and frees it with std::free.
struct TQImageBuffer {
  void* data = nullptr;
  std::size_t height = 0;
  std::size_t width = 0;
  std::size_t rowBytes = 0;
};

// An upright copy of a bitmap shown with `orientation`; the same bitmap for up. nullptr on failure.
cg::BitmapPtr ImageCreateCopyWithOrientation(const cg::BitmapPtr& image, ui::ImageOrientation orientation,
                                             cg::BitmapInfo destInfo);
// The bitmap warped by `transform` (source to destination, bottom-left origin) onto a destination of
// the given size (rounded to whole pixels); uncovered pixels are transparent black.
cg::BitmapPtr ImageCreateAffineTransformCopy(const cg::BitmapPtr& image, const cg::AffineTransform& transform,
                                             cg::Size destSize, cg::BitmapInfo destInfo);
bool ImageCopyToARGB8888Buffer(const cg::BitmapPtr& image, TQImageBuffer* dest, cg::BitmapInfo info);
// Release callback for bitmaps over a TQImageBuffer's bytes.
void ImageBufferFreeCallback(void* info, const void* data, std::size_t size);
std::optional<std::string> ImageTypeToUTType(TQImageFormat format);
std::optional<ns::Data> ImageEncodeWithQuality(const cg::BitmapPtr& image, TQImageFormat format, double quality);
bool ImageWebPAvailable();
