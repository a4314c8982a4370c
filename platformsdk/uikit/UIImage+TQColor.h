// Images the platform screens make: named images from the SDK's resource bundle, 1 x 1 point images
// of one colour (bar shadows, button backgrounds) and linear gradients.
#pragma once

#include <string>
#include <vector>

#include "platform/uikit/Color.h"
#include "platform/uikit/Image.h"

namespace TQColor {

// The named image at "TQSDK.bundle/<name>" when that bundle exists, else at the bare name.
ui::ImagePtr sdkImageNamed(const std::string& name);
ui::ImagePtr imageWithColor(const ui::Color& color);

// A linear gradient over the colours in order, evenly spaced and extended past both ends: type 0
// runs top to bottom, 1 left to right, 2 top-left to bottom-right, 3 top-right to bottom-left.
// nullptr without colours or for an empty or oversized size.
ui::ImagePtr gradientColorImageFromColors(const std::vector<ui::Color>& colors, int gradientType,
                                          cg::Size imgSize);

}  // namespace TQColor
