// The HTTP client's response serializer for images: checks the response like every serializer,
// then decodes the body into an image at the configured scale, redrawn ahead of display for PNG and
// JPEG bodies of at most 1024 x 1024 pixels. Lives with the image library because it decodes
// through it. Not a loader or a cache (see TQWebImageManager).
#pragma once

#include <memory>
#include <optional>

#include "httpclient/SDPURLResponseSerialization.h"
#include "platform/foundation/Data.h"
#include "platform/uikit/Image.h"

namespace SDPNetworkingSafeImageLoading {
// The image made from the bytes, one at a time across the process (the platform's image-from-data
// creation is not safe to run concurrently).
ui::ImagePtr SDP_safeImageWithData(const ns::Data& data);
}  // namespace SDPNetworkingSafeImageLoading

// The image of the bytes at `scale`; an image with several frames comes back as it was made.
ui::ImagePtr scaledImageFromData(const ns::Data& data, double scale);
// The image redrawn into a display bitmap ahead of drawing (see the class comment).
ui::ImagePtr predrawnImageFromResponse(const ns::UrlResponsePtr& response, const ns::Data* data,
                                       double scale);

class SDPImageResponseSerializer : public SDPHTTPResponseSerializer {
 public:
  SDPImageResponseSerializer();
  static std::shared_ptr<SDPImageResponseSerializer> serializer();
  std::string className() const override { return "SDPImageResponseSerializer"; }

  double imageScale;
  bool automaticallyInflatesResponseImage = true;

  // The image (an object value), or nil.
  ns::Value responseObjectForResponse(const ns::UrlResponsePtr& response, const ns::Data* data,
                                      ns::ErrorPtr* error) override;
  void encodeWithCoder(ns::KeyedArchiver& coder) const override;
  static std::shared_ptr<SDPImageResponseSerializer> initWithCoder(ns::KeyedUnarchiver& coder);
  std::shared_ptr<SDPHTTPResponseSerializer> copy() const override;
};
