// A button whose touch area is its bounds grown (negative insets) or shrunk by `touchInsets`, so a
// small icon can take taps around it.
#pragma once

#include "platform/uikit/Button.h"

class PPButton : public ui::Button {
 public:
  using ui::Button::Button;
  std::string className() const override { return "PPButton"; }
  cg::EdgeInsets touchInsets;
  bool pointInside(cg::Point p, const ui::Event* event) const override;
};
