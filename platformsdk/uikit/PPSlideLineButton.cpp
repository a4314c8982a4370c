/*
 * Builds the lines anew in each layout pass from the current bounds, colour and position bits; the
 * setters just store a changed value and ask for that pass.
 */
#include "platformsdk/uikit/PPSlideLineButton.h"

#include "platformsdk/uikit/PPGeometry.h"

void PPSlideLineButton::setLinePosition(unsigned position) {
  if (position == linePosition_) return;
  linePosition_ = position;
  setNeedsLayout();
}

void PPSlideLineButton::setLineColor(const ui::Color& color) {
  if (color == lineColor_) return;
  lineColor_ = color;
  setNeedsLayout();
}

void PPSlideLineButton::layoutSubviews() {
  ui::Button::layoutSubviews();
  for (const auto& v : lineViews_) v->removeFromSuperview();
  lineViews_.clear();
  double px = PPOnePixelWidth();
  double w = bounds().size.width, h = bounds().size.height;
  // A height of 44 puts the line at 11 to 33; below 22 y is negative and the line sticks out
  // equally at both ends.
  double y = (h - 22) / 2;
  if (linePosition_ & Left) {
    auto line = std::make_shared<ui::View>(cg::RectMake(0, y, px, 22));
    line->setBackgroundColor(lineColor_);
    addSubview(line);
    lineViews_.push_back(line);
  }
  if (linePosition_ & Right) {
    auto line = std::make_shared<ui::View>(cg::RectMake(w - px, y, px, 22));
    line->setBackgroundColor(lineColor_);
    addSubview(line);
    lineViews_.push_back(line);
  }
}
