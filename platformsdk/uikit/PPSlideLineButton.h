// A button with thin vertical lines (one pixel wide, 22 high, vertically centred) at its left
// edge, its right edge, both or neither.
#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/Button.h"

class PPSlideLineButton : public ui::Button {
 public:
  enum LinePosition : unsigned { None = 0, Left = 1, Right = 2, Both = 3 };
  using ui::Button::Button;
  std::string className() const override { return "PPSlideLineButton"; }

  unsigned linePosition() const { return linePosition_; }
  void setLinePosition(unsigned position);
  const ui::Color& lineColor() const { return lineColor_; }
  void setLineColor(const ui::Color& color);
  const std::vector<ui::ViewPtr>& lineViews() const { return lineViews_; }
  void layoutSubviews() override;

 private:
  unsigned linePosition_ = None;
  ui::Color lineColor_ = ui::Color::blackColor();
  std::vector<ui::ViewPtr> lineViews_;
};
