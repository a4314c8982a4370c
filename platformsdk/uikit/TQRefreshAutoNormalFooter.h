// The automatic footer of the platform's lists: its title with a spinner beside it while loading.
#pragma once

#include "platformsdk/uikit/TQRefreshAutoStateFooter.h"
#include "platformsdk/uikit/TQRefreshIndicators.h"

class TQRefreshAutoNormalFooter : public TQRefreshAutoStateFooter {
 public:
  std::string className() const override { return "TQRefreshAutoNormalFooter"; }

  std::shared_ptr<ui::ActivityIndicatorView> loadingView();
  ui::ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return spinner_.style(); }
  // Drops the current spinner; the next layout makes one in the new style.
  void setActivityIndicatorViewStyle(ui::ActivityIndicatorViewStyle style);

  void setState(TQRefreshState state) override;

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  TQRefreshSpinner spinner_;
};
