// The look the system's alerts share (alert views and alert controllers): a white rounded box in
// the middle of a dimmed screen, the title and message centred, the buttons under hairlines in
// the system blue, semibold. Layout helpers only; the alerts keep their behaviour.
#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/Button.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/View.h"

namespace ui {

namespace AlertLook {

constexpr double kButtonHeight = 44;
// A text entry's height: a finger's target, as the buttons.
constexpr double kFieldHeight = 44;

// A white box with rounded corners that clips its content.
void styleBox(View& box);
// A text entry: a rounded, outlined box a finger's height tall.
void styleField(TextField& field);
// A button's title font and colours.
void styleButton(Button& button);
// Lays the buttons out from `y` in a box `width` wide (two side by side, else one per row) with
// a hairline above each row and between two side-by-side buttons; `lines` holds the hairlines
// between calls. Answers the y under the last button.
double layoutButtons(View& box, const std::vector<std::shared_ptr<Button>>& buttons, double y, double width,
                     bool sideBySide, std::vector<std::shared_ptr<View>>& lines);

}  // namespace AlertLook

}  // namespace ui
