/*
 * Adds an arrow and a spinner to the state header and switches between them as the state changes.
 * Each state change first runs the base transition, then updates both indicators; layout places
 * them on one shared centre to the left of the text. Animation blocks hold the views they change,
 * so these stay alive until the blocks are released.
 */
#include "platformsdk/uikit/TQRefreshNormalHeader.h"

#include <algorithm>

#include "platformsdk/uikit/UILabel+TQRefresh.h"
#include "platformsdk/uikit/UIView+TQExtension.h"

using namespace TQExtension;

const std::shared_ptr<ui::ImageView>& TQRefreshNormalHeader::arrowView() {
  return TQRefreshIndicators::arrowView(*this, arrowView_);
}

std::shared_ptr<ui::ActivityIndicatorView> TQRefreshNormalHeader::loadingView() {
  return spinner_.view(*this);
}

void TQRefreshNormalHeader::setActivityIndicatorViewStyle(ui::ActivityIndicatorViewStyle style) {
  spinner_.setStyle(*this, style);
}

void TQRefreshNormalHeader::prepare() {
  TQRefreshStateHeader::prepare();
  spinner_.resetStyle();
}

void TQRefreshNormalHeader::placeSubviews() {
  TQRefreshStateHeader::placeSubviews();
  double centerX = TQ_w(*this) * 0.5;
  if (!stateLabel()->isHidden()) {
    double stateWidth = TQRefresh::TQ_textWith(*stateLabel());
    double timeWidth =
        lastUpdatedTimeLabel()->isHidden() ? 0 : TQRefresh::TQ_textWith(*lastUpdatedTimeLabel());
    // With width 320, text widths 100 and 140 and inset 25, the centre is 160 - 70 - 25 = 65. If
    // the state label is hidden, the indicators stay in the middle, even when the time label
    // shows.
    centerX -= std::max(stateWidth, timeWidth) * 0.5 + labelLeftInset();
  }
  auto arrow = arrowView();
  TQRefreshIndicators::place(*arrow, *loadingView(), {centerX, TQ_h(*this) * 0.5},
                             stateLabel()->textColor());
}

void TQRefreshNormalHeader::setState(TQRefreshState state) {
  // Read before the base call, which replaces the state; the idle branch needs to know where it
  // came from.
  TQRefreshState old = this->state();
  if (old == state) return;
  TQRefreshStateHeader::setState(state);
  auto arrow = arrowView();
  auto spinner = loadingView();
  auto me = std::static_pointer_cast<TQRefreshNormalHeader>(self());
  if (state == TQRefreshStateIdle) {
    if (old == TQRefreshStateRefreshing) {
      // The arrow is hidden during a refresh, so it can be turned back at once without animation.
      arrow->setTransform(cg::AffineTransformIdentity);
      ui::View::animateWithDuration(
          0.4, [spinner] { spinner->setAlpha(0.0); },
          [me, spinner, arrow](bool) {
            // A new refresh may have started meanwhile.
            if (me->state() != TQRefreshStateIdle) return;
            // The fade left the spinner at alpha 0; it is restored because the same spinner serves
            // the next refresh.
            spinner->setAlpha(1.0);
            spinner->stopAnimating();
            arrow->setHidden(false);
          });
    } else {
      spinner->stopAnimating();
      arrow->setHidden(false);
      // The user pulled past the threshold and then eased back, so the visible arrow turns down
      // again.
      ui::View::animateWithDuration(0.25,
                                    [arrow] { arrow->setTransform(cg::AffineTransformIdentity); });
    }
  } else if (state == TQRefreshStatePulling) {
    spinner->stopAnimating();
    arrow->setHidden(false);
    ui::View::animateWithDuration(
        0.25, [arrow] { arrow->setTransform(cg::AffineTransformMakeRotation(kArrowUpAngle)); });
  } else if (state == TQRefreshStateRefreshing) {
    // A refresh that starts during the 0.4 s fade needs this, because the fade's completion then
    // returns early without restoring the alpha.
    spinner->setAlpha(1.0);
    spinner->startAnimating();
    arrow->setHidden(true);
  }
}
