/*
 * Turns the body of an HTTP response into an image at a configured scale. The inherited response
 * check runs first; an accepted body is then either just decoded or also redrawn into a bitmap
 * ahead of display, depending on the inflate flag. Both paths decode through one process-wide
 * lock. The redraw path keeps the plainly decoded image at hand and returns it when the bitmap is
 * too large or cannot be drawn. Archiving and copying carry the scale and the inflate flag.
 */
#include "image/SDPImageResponseSerializer.h"

#include <mutex>

#include "image/TQImage.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/ImageSource.h"
#include "platform/uikit/Screen.h"

namespace SDPNetworkingSafeImageLoading {

ui::ImagePtr SDP_safeImageWithData(const ns::Data& data) {
  // Allocated once and never deleted, so the mutex still exists for threads that decode while the
  // process is shutting down.
  static auto* lock = new std::mutex;
  std::lock_guard guard(*lock);
  // Scale 1 is provisional; scaledImageFromData applies the caller's scale afterwards.
  return TQImage::imageWithData(data, 1);
}

}  // namespace SDPNetworkingSafeImageLoading

namespace {

bool hasFrames(const ui::ImagePtr& image) {
  // A null image or one of another class fails the cast and counts as still, as does a TQImage
  // with a single frame.
  auto tq = std::dynamic_pointer_cast<TQImage>(image);
  return tq && tq->animatedImageFrameCount() > 1;
}

}  // namespace

ui::ImagePtr scaledImageFromData(const ns::Data& data, double scale) {
  auto image = SDPNetworkingSafeImageLoading::SDP_safeImageWithData(data);
  // Rewrapping the CGImage would keep one bitmap and lose the other frames, so an image with
  // several frames ignores the scale argument.
  if (!image || hasFrames(image)) return image;
  return ui::Image::imageWithCGImage(image->CGImage(), scale, image->imageOrientation());
}

ui::ImagePtr predrawnImageFromResponse(const ns::UrlResponsePtr& response, const ns::Data* data,
                                       double scale) {
  if (!data || data->empty()) return nullptr;
  cg::BitmapPtr bitmap;
  // Without a response or a MIME type the string stays empty, the format-specific read is skipped,
  // and the decoded image supplies the bitmap.
  std::string mime = response && response->MIMEType() ? *response->MIMEType() : "";
  if (mime == "image/png" || mime == "image/jpeg") {
    // Only a reader of the announced format is tried: bytes of another format decode nothing here.
    std::string wanted = mime == "image/png" ? imageio::kTypePNG : imageio::kTypeJPEG;
    if (auto source = imageio::ImageSource::createWithData(*data)) {
      if (source->type() == wanted) bitmap = source->createImageAtIndex(0);
      // A CMYK JPEG's reading is discarded: the image made from the bytes is drawn instead.
      auto props = bitmap ? source->propertiesAtIndex(0) : std::nullopt;
      if (props && props->colorModel == imageio::kColorModelCMYK) bitmap = nullptr;
    }
  }
  // Needed even when a bitmap was read above: it is the fallback result and the source of the
  // orientation.
  ui::ImagePtr image = scaledImageFromData(*data, scale);
  if (!bitmap) {
    if (!image || hasFrames(image)) return image;
    bitmap = image->CGImage();
    if (!bitmap) return nullptr;
  }
  // The limit is on the product, 1048576 pixels: 2048 x 512 is still drawn, 1025 x 1024 is not.
  // Bitmaps with more than 8 bits per component also stay undrawn.
  if (bitmap->width() * bitmap->height() > 1024 * 1024 || bitmap->bitsPerComponent() > 8)
    return image;
  cg::BitmapInfo info = bitmap->bitmapInfo();
  cg::BitmapInfo alpha = info & cg::BitmapAlphaInfoMask;
  // Core Graphics contexts accept neither RGB without an alpha slot nor unpremultiplied alpha.
  // Opaque pixels therefore get an ignored alpha byte, real alpha becomes premultiplied, and the
  // two skip layouts stay as they are.
  if (alpha == cg::ImageAlphaNone) {
    alpha = cg::ImageAlphaNoneSkipFirst;
  } else if (alpha != cg::ImageAlphaNoneSkipLast && alpha != cg::ImageAlphaNoneSkipFirst) {
    alpha = cg::ImageAlphaPremultipliedFirst;
  }
  // Replaces only the alpha bits; the other layout bits of the source are kept.
  info = (info & ~cg::BitmapAlphaInfoMask) | alpha;
  auto context = cg::BitmapContext::create(bitmap->width(), bitmap->height(), info);
  if (!context) return image;
  context->drawImage({0, 0, double(bitmap->width()), double(bitmap->height())}, bitmap);
  auto drawn = context->makeImage();
  if (!drawn) return image;
  // The image can be null here when only the format-specific read succeeded; the orientation is
  // then Up.
  return ui::Image::imageWithCGImage(drawn, scale,
                                     image ? image->imageOrientation() : ui::ImageOrientation::Up);
}

SDPImageResponseSerializer::SDPImageResponseSerializer()
    : imageScale(ui::Screen::mainScreen()->scale()) {
  // Replaces the accepted types as a whole, so a type missing from this list is not among those
  // accepted.
  acceptableContentTypes = std::set<std::string>{
      "image/tiff",   "image/jpeg", "image/gif",   "image/png",       "image/ico",
      "image/x-icon", "image/bmp",  "image/x-bmp", "image/x-xbitmap", "image/x-win-bitmap"};
}

std::shared_ptr<SDPImageResponseSerializer> SDPImageResponseSerializer::serializer() {
  return std::make_shared<SDPImageResponseSerializer>();
}

ns::Value SDPImageResponseSerializer::responseObjectForResponse(const ns::UrlResponsePtr& response,
                                                                const ns::Data* data,
                                                                ns::ErrorPtr* error) {
  // A refused response and an undecodable body both give an empty value; the error pointer is
  // handed to the check alone.
  if (!shouldParse(response, data, error)) return {};
  ui::ImagePtr image;
  if (automaticallyInflatesResponseImage) {
    image = predrawnImageFromResponse(response, data, imageScale);
  } else if (data) {
    image = scaledImageFromData(*data, imageScale);
  }
  return image ? ns::Value(image) : ns::Value();
}

void SDPImageResponseSerializer::encodeWithCoder(ns::KeyedArchiver& coder) const {
  SDPHTTPResponseSerializer::encodeWithCoder(coder);
  coder.encodeObject(ns::Value(imageScale), "imageScale");
  coder.encodeBool(automaticallyInflatesResponseImage, "automaticallyInflatesResponseImage");
}

std::shared_ptr<SDPImageResponseSerializer> SDPImageResponseSerializer::initWithCoder(
    ns::KeyedUnarchiver& coder) {
  auto serializer = std::make_shared<SDPImageResponseSerializer>();
  serializer->decodeBase(coder);
  // An archive without a scale keeps the main screen's scale that the constructor has just set.
  ns::Value scale = coder.decodeObjectForKey("imageScale");
  if (scale) serializer->imageScale = scale.doubleValue();
  serializer->automaticallyInflatesResponseImage =
      coder.decodeBoolForKey("automaticallyInflatesResponseImage");
  return serializer;
}

// A copy keeps this class's own settings only; its accepted codes and types are the defaults.
std::shared_ptr<SDPHTTPResponseSerializer> SDPImageResponseSerializer::copy() const {
  auto other = std::make_shared<SDPImageResponseSerializer>();
  other->imageScale = imageScale;
  other->automaticallyInflatesResponseImage = automaticallyInflatesResponseImage;
  return other;
}
