/*
 * Puts a spinner beside the title of the automatic footer. Layout positions it from the measured
 * title width, and setState runs it during a refresh and stops it on idle or no more data.
 */
#include "platformsdk/uikit/TQRefreshAutoNormalFooter.h"

#include "platformsdk/uikit/UILabel+TQRefresh.h"
#include "platformsdk/uikit/UIView+TQExtension.h"

using namespace TQExtension;

std::shared_ptr<ui::ActivityIndicatorView> TQRefreshAutoNormalFooter::loadingView() {
  return spinner_.view(*this);
}

void TQRefreshAutoNormalFooter::setActivityIndicatorViewStyle(
    ui::ActivityIndicatorViewStyle style) {
  spinner_.setStyle(*this, style);
}

void TQRefreshAutoNormalFooter::prepare() {
  TQRefreshAutoStateFooter::prepare();
  spinner_.resetStyle();
}

void TQRefreshAutoNormalFooter::placeSubviews() {
  TQRefreshAutoStateFooter::placeSubviews();
  auto spinner = loadingView();
  // A spinner with its own constraints is left where they put it.
  if (!spinner->constraints().empty()) return;
  double centerX = TQ_w(*this) * 0.5;
  if (!refreshingTitleHidden())
    centerX -= TQRefresh::TQ_textWith(*stateLabel()) * 0.5 + labelLeftInset();
  // Footer width 320, title 100 and inset 25 give x = 160 - (50 + 25) = 85; with the refreshing
  // title hidden it is 160.
  spinner->setCenter({centerX, TQ_h(*this) * 0.5});
}

void TQRefreshAutoNormalFooter::setState(TQRefreshState state) {
  if (this->state() == state) return;
  TQRefreshAutoStateFooter::setState(state);
  if (state == TQRefreshStateRefreshing) {
    loadingView()->startAnimating();
  } else if (state == TQRefreshStateIdle || state == TQRefreshStateNoMoreData) {
    loadingView()->stopAnimating();
  }
}
