#include "platformsdk/uikit/TQRefreshGifImages.h"

#include <algorithm>

double TQRefreshGifImages::setImages(const std::vector<ui::ImagePtr>& images, double duration,
                                     TQRefreshState state) {
  if (images.empty()) return 0;
  stateImages_[state] = images;
  stateDurations_[state] = duration;
  return images.front() ? images.front()->size().height : 0;
}

const std::vector<ui::ImagePtr>* TQRefreshGifImages::imagesFor(TQRefreshState state) const {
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
  std::size_t index = at <= 0 ? 0 : std::min(images->size() - 1, static_cast<std::size_t>(at));
  view.setImage((*images)[index]);
}
