// What the image-sequence header and footers share: their image view (made on first use inside the
// host), the per-state image lists and durations, and which image to show for a state, still or
// animated.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/uikit/ImageView.h"
#include "platformsdk/uikit/TQRefreshComponent.h"

class TQRefreshGifImages {
 public:
  std::map<TQRefreshState, std::vector<ui::ImagePtr>>& stateImages() { return stateImages_; }
  std::map<TQRefreshState, double>& stateDurations() { return stateDurations_; }

  const std::shared_ptr<ui::ImageView>& view(ui::View& host);
  // Stores the images (an empty list is ignored); the host grows to the first image's height.
  void setImages(ui::View& host, const std::vector<ui::ImagePtr>& images, double duration,
                 TQRefreshState state);
  const std::vector<ui::ImagePtr>* imagesFor(TQRefreshState state) const;
  // Stops the view, then shows one image still or animates several over the stored duration.
  void show(ui::ImageView& view, TQRefreshState state) const;
  // The idle image for a pull of `percent`: image number (count x percent), at most the last.
  void showPulling(ui::ImageView& view, double percent) const;

 private:
  std::shared_ptr<ui::ImageView> view_;
  std::map<TQRefreshState, std::vector<ui::ImagePtr>> stateImages_;
  std::map<TQRefreshState, double> stateDurations_;
};
