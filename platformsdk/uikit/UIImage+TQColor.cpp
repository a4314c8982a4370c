#include "platformsdk/uikit/UIImage+TQColor.h"

#include "platformsdk/uikit/NSString+URLEncode.h"

namespace TQColor {

ui::ImagePtr sdkImageNamed(const std::string& name) { return ui::Image::imageNamed(URLEncode::getImagePath(name)); }

ui::ImagePtr imageWithColor(const ui::Color& color) { return ui::Image::imageWithColor(color, {1, 1}); }

}  // namespace TQColor
