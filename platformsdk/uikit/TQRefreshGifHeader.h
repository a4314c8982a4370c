// A header that shows image sequences per state instead of an arrow and spinner.
#pragma once

#include "platform/uikit/ImageView.h"
#include "platformsdk/uikit/TQRefreshGifImages.h"
#include "platformsdk/uikit/TQRefreshStateHeader.h"

class TQRefreshGifHeader : public TQRefreshStateHeader {
 public:
  std::string className() const override { return "TQRefreshGifHeader"; }

  const std::shared_ptr<ui::ImageView>& gifView();
  std::map<TQRefreshState, std::vector<ui::ImagePtr>>& stateImages() {
    return images_.stateImages();
  }
  std::map<TQRefreshState, double>& stateDurations() { return images_.stateDurations(); }

  // An empty list is ignored; a taller first image makes the header taller.
  void setImages(const std::vector<ui::ImagePtr>& images, double duration, TQRefreshState state);
  // 0.1 s per image.
  void setImages(const std::vector<ui::ImagePtr>& images, TQRefreshState state);

  void setPullingPercent(double percent) override;
  void setState(TQRefreshState state) override;

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  TQRefreshGifImages images_;
};
