/*
 * Converts between the layer's optional core colour and an optional colour object; an unset colour
 * stays unset in both directions.
 */
#include "platformsdk/uikit/CALayer+TQColor.h"

namespace TQColor {

std::optional<ui::Color> borderUIColor(const ca::Layer& layer) {
  if (!layer.borderColor) return std::nullopt;
  return ui::Color(*layer.borderColor);
}

void setBorderUIColor(ca::Layer& layer, const std::optional<ui::Color>& color) {
  if (color)
    layer.borderColor = color->CGColor();
  else
    layer.borderColor.reset();
}

}  // namespace TQColor
