#include "platformsdk/uikit/TQRefreshBackNormalFooter.h"

#include "platformsdk/uikit/NSBundle+TQRefresh.h"
#include "platformsdk/uikit/UILabel+TQRefresh.h"
#include "platformsdk/uikit/UIView+TQExtension.h"

using namespace TQExtension;

const std::shared_ptr<ui::ImageView>& TQRefreshBackNormalFooter::arrowView() {
  if (!arrowView_) {
    arrowView_ = ui::make<ui::ImageView>();
    arrowView_->setImage(TQRefresh::TQ_arrowImage());
    addSubview(arrowView_);
  }
  return arrowView_;
}

std::shared_ptr<ui::ActivityIndicatorView> TQRefreshBackNormalFooter::loadingView() {
  auto view = loadingView_.lock();
  if (!view) {
    view = ui::make<ui::ActivityIndicatorView>(activityIndicatorViewStyle_);
    view->setHidesWhenStopped(true);
    addSubview(view);
    loadingView_ = view;
  }
  return view;
}

void TQRefreshBackNormalFooter::setActivityIndicatorViewStyle(
    ui::ActivityIndicatorViewStyle style) {
  activityIndicatorViewStyle_ = style;
  if (auto view = loadingView_.lock()) view->removeFromSuperview();
  loadingView_.reset();
  setNeedsLayout();
}

void TQRefreshBackNormalFooter::prepare() {
  TQRefreshBackStateFooter::prepare();
  activityIndicatorViewStyle_ = ui::ActivityIndicatorViewStyle::Gray;
}

void TQRefreshBackNormalFooter::placeSubviews() {
  TQRefreshBackStateFooter::placeSubviews();
  double centerX = TQ_w(*this) * 0.5;
  if (!stateLabel()->isHidden())
    centerX -= labelLeftInset() + TQRefresh::TQ_textWith(*stateLabel()) * 0.5;
  cg::Point center{centerX, TQ_h(*this) * 0.5};
  auto arrow = arrowView();
  if (arrow->constraints().empty()) {
    if (auto image = arrow->image()) setTQ_size(*arrow, image->size());
    arrow->setCenter(center);
  }
  auto spinner = loadingView();
  if (spinner->constraints().empty()) spinner->setCenter(center);
  arrow->setTintColor(stateLabel()->textColor());
}

void TQRefreshBackNormalFooter::setState(TQRefreshState state) {
  TQRefreshState old = this->state();
  if (old == state) return;
  TQRefreshBackStateFooter::setState(state);
  auto arrow = arrowView();
  auto spinner = loadingView();
  auto up = cg::AffineTransformMakeRotation(kArrowUpAngle);
  if (state == TQRefreshStateIdle) {
    if (old == TQRefreshStateRefreshing) {
      arrow->setTransform(up);
      ui::View::animateWithDuration(
          0.4, [spinner] { spinner->setAlpha(0.0); },
          [spinner, arrow](bool) {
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
