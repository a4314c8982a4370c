// A back footer that shows image sequences per state, like the image-sequence header.
#pragma once

#include "platform/uikit/ImageView.h"
#include "platformsdk/uikit/TQRefreshBackStateFooter.h"
#include "platformsdk/uikit/TQRefreshGifImages.h"

// Overrides setPullingPercent as well as setState, because the image follows the drag while idle
// and the state after that. Both draw on the sequences held in images_, which also supplies the
// image view.
class TQRefreshBackGifFooter : public TQRefreshBackStateFooter {
 public:
  std::string className() const override { return "TQRefreshBackGifFooter"; }

  const std::shared_ptr<ui::ImageView>& gifView();
  // Returns a reference, so edits reach the stored sequences directly and skip setImages.
  std::map<TQRefreshState, std::vector<ui::ImagePtr>>& stateImages() {
    return images_.stateImages();
  }
  std::map<TQRefreshState, double>& stateDurations() { return images_.stateDurations(); }

  void setImages(const std::vector<ui::ImagePtr>& images, double duration, TQRefreshState state);
  void setImages(const std::vector<ui::ImagePtr>& images, TQRefreshState state);
  void setPullingPercent(double percent) override;
  void setState(TQRefreshState state) override;

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  TQRefreshGifImages images_;
};
