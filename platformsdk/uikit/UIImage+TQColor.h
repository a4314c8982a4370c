// Images the platform screens make: named images from the SDK's resource bundle, and 1 x 1
// point images of one colour (bar shadows, button backgrounds).
#pragma once

#include <string>

#include "platform/uikit/Color.h"
#include "platform/uikit/Image.h"

namespace TQColor {

// The named image at "TQSDK.bundle/<name>" when that bundle exists, else at the bare name.
ui::ImagePtr sdkImageNamed(const std::string& name);
ui::ImagePtr imageWithColor(const ui::Color& color);

}  // namespace TQColor
