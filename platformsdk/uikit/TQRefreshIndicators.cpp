/*
 * Creates the arrow and spinner on demand and centres them in their host. The caller owns the
 * arrow pointer, while the spinner is only referenced weakly, so one that has been destroyed is
 * made again at the next request.
 */
#include "platformsdk/uikit/TQRefreshIndicators.h"

#include "platformsdk/uikit/NSBundle+TQRefresh.h"
#include "platformsdk/uikit/UIView+TQExtension.h"

std::shared_ptr<ui::ActivityIndicatorView> TQRefreshSpinner::view(ui::View& host) {
  auto view = view_.lock();
  if (!view) {
    view = ui::make<ui::ActivityIndicatorView>(style_);
    view->setHidesWhenStopped(true);
    host.addSubview(view);
    view_ = view;
  }
  return view;
}

void TQRefreshSpinner::setStyle(ui::View& host, ui::ActivityIndicatorViewStyle style) {
  style_ = style;
  if (auto view = view_.lock()) view->removeFromSuperview();
  // The removed spinner may still be alive, for example held by a running animation, so the weak
  // pointer is cleared to keep it from being returned again.
  view_.reset();
  host.setNeedsLayout();
}

namespace TQRefreshIndicators {

const std::shared_ptr<ui::ImageView>& arrowView(ui::View& host,
                                                std::shared_ptr<ui::ImageView>& arrow) {
  if (!arrow) {
    arrow = ui::make<ui::ImageView>();
    arrow->setImage(TQRefresh::TQ_arrowImage());
    host.addSubview(arrow);
  }
  return arrow;
}

void place(ui::ImageView& arrow, ui::ActivityIndicatorView& spinner, cg::Point center,
           const ui::Color& tint) {
  if (arrow.constraints().empty()) {
    // Sizing comes first so that the centre set next applies to the final size.
    if (auto image = arrow.image()) TQExtension::setTQ_size(arrow, image->size());
    arrow.setCenter(center);
  }
  if (spinner.constraints().empty()) spinner.setCenter(center);
  arrow.setTintColor(tint);
}

}  // namespace TQRefreshIndicators
