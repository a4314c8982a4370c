#include "gamesdk/ZUBaseLabel.h"

cg::Rect ZUBaseLabel::textRectForBounds(cg::Rect bounds, int numberOfLines) const {
  cg::Rect rect = ui::Label::textRectForBounds(bounds, numberOfLines);
  rect.origin.y = bounds.origin.y;
  return rect;
}

void ZUBaseLabel::drawTextInRect(cg::Rect rect) {
  ui::Label::drawTextInRect(textRectForBounds(rect, numberOfLines()));
}
