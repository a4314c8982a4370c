// An automatic footer that shows an image sequence while loading.
#pragma once

#include "platform/uikit/ImageView.h"
#include "platformsdk/uikit/TQRefreshAutoStateFooter.h"
#include "platformsdk/uikit/TQRefreshGifImages.h"

// Sequences and durations are kept per state in images_, and the setState override picks the one
// to play. The overload without a duration derives it from the number of images.
class TQRefreshAutoGifFooter : public TQRefreshAutoStateFooter {
 public:
  std::string className() const override { return "TQRefreshAutoGifFooter"; }

  const std::shared_ptr<ui::ImageView>& gifView();
  // Hands out a reference to the map, so a caller can change the sequences without going through
  // setImages.
  std::map<TQRefreshState, std::vector<ui::ImagePtr>>& stateImages() {
    return images_.stateImages();
  }
  std::map<TQRefreshState, double>& stateDurations() { return images_.stateDurations(); }

  void setImages(const std::vector<ui::ImagePtr>& images, double duration, TQRefreshState state);
  void setImages(const std::vector<ui::ImagePtr>& images, TQRefreshState state);
  void setState(TQRefreshState state) override;

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  TQRefreshGifImages images_;
};
