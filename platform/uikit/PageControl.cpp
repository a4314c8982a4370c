/*
 * Keeps a current page inside a page count and moves it by one when a tap ends on either half of
 * the control. The setters clamp silently; only a tap that really changes the page sends an event.
 */
#include "platform/uikit/PageControl.h"

#include <algorithm>

namespace ui {

void PageControl::setNumberOfPages(long n) {
  pages_ = std::max(0L, n);
  // With page 4 current, going from 5 pages to 3 clamps to 2. The inner max keeps the upper bound
  // at 0 when there are no pages, since std::clamp needs low <= high.
  current_ = std::clamp(current_, 0L, std::max(0L, pages_ - 1));
  updateHidden();
}

void PageControl::setCurrentPage(long page) { current_ = std::clamp(page, 0L, std::max(0L, pages_ - 1)); }

void PageControl::setHidesForSinglePage(bool h) {
  hidesForSinglePage_ = h;
  updateHidden();
}

void PageControl::updateHidden() {
  // Zero pages hide it as well as one. With the option off, the hidden flag is left as it is.
  if (hidesForSinglePage_) setHidden(pages_ <= 1);
}

// Dots of 7 points, 9 apart; 37 points high.
cg::Size PageControl::sizeForNumberOfPages(long pages) const {
  if (pages <= 0) return {0, 37};
  // Each dot takes 7 + 9 = 16 points and the last has no gap after it: 3 pages give 48 - 9 = 39.
  return {static_cast<double>(pages) * 16 - 9, 37};
}

void PageControl::touchesEnded(const Touches& touches, const Event* event) {
  // Read before the base call, which may end the tracking.
  bool tracking = isTracking();
  Control::touchesEnded(touches, event);
  if (!tracking || touches.empty() || !isEnabled()) return;
  cg::Point p = touches.front()->locationInView(self());
  if (!pointInside(p, event)) return;
  long next = p.x < cg::RectGetMidX(bounds()) ? current_ - 1 : current_ + 1;
  next = std::clamp(next, 0L, std::max(0L, pages_ - 1));
  // A tap past the first or last page changes nothing and sends no event.
  if (next == current_) return;
  current_ = next;
  sendActionsForControlEvents(ControlEventValueChanged);
}

}  // namespace ui
