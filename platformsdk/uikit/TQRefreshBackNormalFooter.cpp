/*
 * Shows an arrow while the footer is dragged and a spinner while it refreshes, both at the same
 * centre beside the title. setState decides which of the two is visible and turns the arrow by
 * half a circle between idle and pulling.
 */
#include "platformsdk/uikit/TQRefreshBackNormalFooter.h"

#include "platformsdk/uikit/UILabel+TQRefresh.h"
#include "platformsdk/uikit/UIView+TQExtension.h"

using namespace TQExtension;

const std::shared_ptr<ui::ImageView>& TQRefreshBackNormalFooter::arrowView() {
  return TQRefreshIndicators::arrowView(*this, arrowView_);
}

std::shared_ptr<ui::ActivityIndicatorView> TQRefreshBackNormalFooter::loadingView() {
  return spinner_.view(*this);
}

void TQRefreshBackNormalFooter::setActivityIndicatorViewStyle(
    ui::ActivityIndicatorViewStyle style) {
  spinner_.setStyle(*this, style);
}

void TQRefreshBackNormalFooter::prepare() {
  TQRefreshBackStateFooter::prepare();
  spinner_.resetStyle();
}

void TQRefreshBackNormalFooter::placeSubviews() {
  TQRefreshBackStateFooter::placeSubviews();
  double centerX = TQ_w(*this) * 0.5;
  // Footer width 320, inset 25 and title 100 give 160 - (25 + 50) = 85; a hidden title leaves the
  // centre at 160.
  if (!stateLabel()->isHidden())
    centerX -= labelLeftInset() + TQRefresh::TQ_textWith(*stateLabel()) * 0.5;
  auto arrow = arrowView();
  TQRefreshIndicators::place(*arrow, *loadingView(), {centerX, TQ_h(*this) * 0.5},
                             stateLabel()->textColor());
}

void TQRefreshBackNormalFooter::setState(TQRefreshState state) {
  // Kept from before the base call, because leaving a refresh is animated differently from
  // cancelling a pull.
  TQRefreshState old = this->state();
  if (old == state) return;
  TQRefreshBackStateFooter::setState(state);
  auto arrow = arrowView();
  auto spinner = loadingView();
  auto up = cg::AffineTransformMakeRotation(kArrowUpAngle);
  if (state == TQRefreshStateIdle) {
    if (old == TQRefreshStateRefreshing) {
      // The arrow is still hidden after the refresh, so it is turned without animation and already
      // points up when it reappears.
      arrow->setTransform(up);
      // Lasts 0.4, like the inset animation of the base footer, so the spinner fades while the
      // footer slides away.
      ui::View::animateWithDuration(
          0.4, [spinner] { spinner->setAlpha(0.0); },
          [spinner, arrow](bool) {
            // Restores the alpha that the fade took to 0; otherwise the spinner would stay
            // invisible in the next refresh.
            spinner->setAlpha(1.0);
            spinner->stopAnimating();
            arrow->setHidden(false);
          });
    } else {
      arrow->setHidden(false);
      spinner->stopAnimating();
      ui::View::animateWithDuration(0.25, [arrow, up] { arrow->setTransform(up); });
    }
  } else if (state == TQRefreshStatePulling) {
    arrow->setHidden(false);
    spinner->stopAnimating();
    ui::View::animateWithDuration(0.25,
                                  [arrow] { arrow->setTransform(cg::AffineTransformIdentity); });
  } else if (state == TQRefreshStateRefreshing) {
    arrow->setHidden(true);
    spinner->startAnimating();
  } else if (state == TQRefreshStateNoMoreData) {
    arrow->setHidden(true);
    spinner->stopAnimating();
  }
}
