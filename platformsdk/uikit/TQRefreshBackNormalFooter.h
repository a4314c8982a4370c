// A back footer with an arrow (pointing up while idle, down once releasing would load) and a
// spinner while loading.
#pragma once

#include "platformsdk/uikit/TQRefreshBackStateFooter.h"
#include "platformsdk/uikit/TQRefreshIndicators.h"

class TQRefreshBackNormalFooter : public TQRefreshBackStateFooter {
 public:
  static constexpr double kArrowUpAngle = -3.141591653589793;

  std::string className() const override { return "TQRefreshBackNormalFooter"; }

  const std::shared_ptr<ui::ImageView>& arrowView();
  std::shared_ptr<ui::ActivityIndicatorView> loadingView();
  ui::ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return spinner_.style(); }
  void setActivityIndicatorViewStyle(ui::ActivityIndicatorViewStyle style);

  void setState(TQRefreshState state) override;

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  std::shared_ptr<ui::ImageView> arrowView_;
  TQRefreshSpinner spinner_;
};
