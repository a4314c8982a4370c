#include "image/UIImageView+TQWebCache.h"
#include "platformsdk/uikit/NSString+URLEncode.h"
#include "platformsdk/uikit/UIImage+TQColor.h"
#include "platformsdk/uikit/UIImageView+TQExtension.h"

namespace TQExtension {

void setGameIconWithUrlStr(const std::shared_ptr<ui::ImageView>& imageView,
                           const std::string& urlStr, const std::string& placeIcon) {
  if (!imageView) return;
  if (URLEncode::isURL(urlStr)) {
    ui::ImagePtr placeholder = placeIcon.empty() ? nullptr : TQColor::sdkImageNamed(placeIcon);
    // A text that passes the loose test but does not parse becomes no URL: the placeholder alone.
    TQWebImage::TQ_setImageWithURL(imageView, TQWebImageURL(urlStr), placeholder);
  } else if (!placeIcon.empty()) {
    imageView->setImage(TQColor::sdkImageNamed(placeIcon));
  }
}

}  // namespace TQExtension
