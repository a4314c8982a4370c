// Per-state image lists and durations shared by the image-sequence header and footers: which
// image to show for a state, still or animated.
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

  // Stores the images (an empty list is ignored); returns the first image's height, or 0.
  double setImages(const std::vector<ui::ImagePtr>& images, double duration, TQRefreshState state);
  const std::vector<ui::ImagePtr>* imagesFor(TQRefreshState state) const;
  // Stops the view, then shows one image still or animates several over the stored duration.
  void show(ui::ImageView& view, TQRefreshState state) const;
  // The idle image for a pull of `percent`: image number (count x percent), at most the last.
  void showPulling(ui::ImageView& view, double percent) const;

 private:
  std::map<TQRefreshState, std::vector<ui::ImagePtr>> stateImages_;
  std::map<TQRefreshState, double> stateDurations_;
};
