// A button background of one colour per state (a 1 x 1 image of the colour).
#pragma once

#include "platform/uikit/Button.h"

namespace FillColor {

void setBackgroundColor(ui::Button& button, const ui::Color& color, unsigned state);

}  // namespace FillColor
