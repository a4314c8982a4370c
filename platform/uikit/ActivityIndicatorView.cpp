/*
 * Keeps a spinner's hidden flag in step with its animating state and hidesWhenStopped_, starting
 * out hidden because it starts out stopped.
 */
#include "platform/uikit/ActivityIndicatorView.h"

namespace ui {

namespace {
bool large(ActivityIndicatorViewStyle s) {
  return s == ActivityIndicatorViewStyle::WhiteLarge || s == ActivityIndicatorViewStyle::Large;
}
}  // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(large(style) ? cg::RectMake(0, 0, 37, 37) : cg::RectMake(0, 0, 20, 20)), style_(style) {
  setHidden(true);  // stopped
}

void ActivityIndicatorView::setHidesWhenStopped(bool h) {
  hidesWhenStopped_ = h;
  // A running spinner stays as it is; a stopped one is hidden or shown at once.
  if (!animating_) setHidden(h);
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  if (hidesWhenStopped_) setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

cg::Size ActivityIndicatorView::sizeThatFits(cg::Size) const { return large(style_) ? cg::Size{37, 37} : cg::Size{20, 20}; }

}  // namespace ui
