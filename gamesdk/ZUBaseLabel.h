// A label whose text sits at the top of its bounds instead of the vertical centre (the
// announcement dialog's body). Everything else is the plain label.
#pragma once

#include "platform/uikit/Label.h"

class ZUBaseLabel : public ui::Label {
 public:
  using ui::Label::Label;
  std::string className() const override { return "ZUBaseLabel"; }

  cg::Rect textRectForBounds(cg::Rect bounds, int numberOfLines) const override;
  void drawTextInRect(cg::Rect rect) override;
};
