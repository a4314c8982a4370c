/*
 * Applies the shared colours, fonts and corners to an alert's parts and places its buttons in
 * rows, replacing the hairlines of the previous layout on each call.
 */
#include "platform/uikit/AlertLook.h"

namespace ui::AlertLook {

namespace {
std::shared_ptr<View> hairline(View& box, cg::Rect frame) {
  auto line = std::make_shared<View>(frame);
  line->setBackgroundColor(Color::colorWithWhite(0, 0.15));
  // Lines lie over the edges of the buttons, so they must not take touches.
  line->setUserInteractionEnabled(false);
  box.addSubview(line);
  return line;
}
}  // namespace

void styleBox(View& box) {
  box.setBackgroundColor(Color::whiteColor());
  box.layer()->cornerRadius = 13;
  // Without clipping, the square corners of the buttons would stick out past the rounded box.
  box.setClipsToBounds(true);
}

void styleField(TextField& field) {
  field.borderStyle = TextBorderStyle::RoundedRect;
  field.setFont(Font::systemFontOfSize(15));
  field.setBackgroundColor(Color::whiteColor());
  field.layer()->cornerRadius = 6;
  field.layer()->borderWidth = 1;
  field.layer()->borderColor = Color::colorWithWhite(0.75, 1).CGColor();
}

void styleButton(Button& button) {
  button.titleLabel()->setFont(Font::systemFontOfSize(17, FontWeight::Semibold));
  button.setTitleColor(Color::colorWithRed(0, 0.478, 1, 1), ControlStateNormal);
  button.setTitleColor(Color::colorWithWhite(0.6, 1), ControlStateDisabled);
}

double layoutButtons(View& box, const std::vector<std::shared_ptr<Button>>& buttons, double y, double width,
                     bool sideBySide, std::vector<std::shared_ptr<View>>& lines) {
  // The old lines leave the box first, or repeated layouts would pile them up.
  for (auto& l : lines) l->removeFromSuperview();
  lines.clear();
  const double line = 0.5;
  // In a box 270 wide, two buttons get 135 each and share one row, so y grows by 44. Three buttons
  // take three full rows, or 132; no buttons leave y unchanged.
  if (sideBySide && buttons.size() == 2) {
    lines.push_back(hairline(box, {{0, y}, {width, line}}));
    lines.push_back(hairline(box, {{width / 2, y}, {line, kButtonHeight}}));
    buttons[0]->setFrame({{0, y}, {width / 2, kButtonHeight}});
    buttons[1]->setFrame({{width / 2, y}, {width / 2, kButtonHeight}});
    return y + kButtonHeight;
  }
  for (const auto& b : buttons) {
    lines.push_back(hairline(box, {{0, y}, {width, line}}));
    b->setFrame({{0, y}, {width, kButtonHeight}});
    y += kButtonHeight;
  }
  return y;
}

}  // namespace ui::AlertLook
