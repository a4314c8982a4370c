/*
 * Keeps image lists and durations by refresh state and applies them to an image view that is
 * created once inside the host. Both display paths look the list up first and leave the view as it
 * is when the state has no images.
 */
#include "platformsdk/uikit/TQRefreshGifImages.h"

#include <algorithm>

#include "platformsdk/uikit/UIView+TQExtension.h"

const std::shared_ptr<ui::ImageView>& TQRefreshGifImages::view(ui::View& host) {
  if (!view_) {
    view_ = ui::make<ui::ImageView>();
    host.addSubview(view_);
  }
  return view_;
}

void TQRefreshGifImages::setImages(ui::View& host, const std::vector<ui::ImagePtr>& images,
                                   double duration, TQRefreshState state) {
  if (images.empty()) return;
  stateImages_[state] = images;
  stateDurations_[state] = duration;
  // A null first image counts as height 0. The host only grows: at height 54, an 80-point image
  // makes it 80 and a 40-point image changes nothing.
  const double height = images.front() ? images.front()->size().height : 0;
  if (height > TQExtension::TQ_h(host)) TQExtension::setTQ_h(host, height);
}

const std::vector<ui::ImagePtr>* TQRefreshGifImages::imagesFor(TQRefreshState state) const {
  // Null covers a missing list and an empty one, so callers may use front() and size() - 1 without
  // checking.
  auto it = stateImages_.find(state);
  return it == stateImages_.end() || it->second.empty() ? nullptr : &it->second;
}

void TQRefreshGifImages::show(ui::ImageView& view, TQRefreshState state) const {
  const auto* images = imagesFor(state);
  if (!images) return;
  view.stopAnimating();
  if (images->size() == 1) {
    view.setImage(images->front());
  } else {
    view.setAnimationImages(*images);
    view.setAnimationDuration(stateDurations_.at(state));
    view.startAnimating();
  }
}

void TQRefreshGifImages::showPulling(ui::ImageView& view, double percent) const {
  const auto* images = imagesFor(TQRefreshStateIdle);
  if (!images) return;
  view.stopAnimating();
  double at = static_cast<double>(images->size()) * percent;
  // With 10 images, 0.35 gives index 3, and 1.0 gives 10, capped to 9. Zero and below are handled
  // before the cast, because a negative double has no defined unsigned value.
  std::size_t index = at <= 0 ? 0 : std::min(images->size() - 1, static_cast<std::size_t>(at));
  view.setImage((*images)[index]);
}
