// The layer's border colour as a colour object, for interface files that set it by key path.
#pragma once

#include <optional>

#include "platform/uikit/Color.h"
#include "platform/uikit/Layer.h"

namespace TQColor {

std::optional<ui::Color> borderUIColor(const ca::Layer& layer);
void setBorderUIColor(ca::Layer& layer, const std::optional<ui::Color>& color);

}  // namespace TQColor
