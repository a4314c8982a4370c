// The look the platform's screens share where their interface files leave it to us: the accent
// colour, the text colours (each readable on white and on the screens' light grey), the screens'
// grey ground, and a label maker. Colours a screen's description fixes are set by that screen.
#pragma once

#include <memory>

#include "platform/uikit/Color.h"
#include "platform/uikit/Label.h"

namespace TQSceneStyle {

// "#6137E7": buttons, links, selected things and amounts.
ui::Color accent();
// "#333333": body text.
ui::Color ink();
// "#6B6B6B": captions and secondary text (a grey that reads at 4.5:1 on white and on the light
// greys down to #F0F0F0, such as the coupon list's empty ground).
ui::Color secondary();
// "#D4380D": discounts and savings.
ui::Color saving();
// "#FAFAFA": the ground of the list screens.
ui::Color ground();
// "#EEEEEE": separator lines.
ui::Color separator();

// A label in the system font of `size` (bold when asked) and the colour; clear background.
std::shared_ptr<ui::Label> label(double size, const ui::Color& color, bool bold = false);

}  // namespace TQSceneStyle
