// A back footer with an arrow (pointing up while idle, down once releasing would load) and a
// spinner while loading.
#pragma once

#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/ImageView.h"
#include "platformsdk/uikit/TQRefreshBackStateFooter.h"

class TQRefreshBackNormalFooter : public TQRefreshBackStateFooter {
 public:
  static constexpr double kArrowUpAngle = -3.141591653589793;

  std::string className() const override { return "TQRefreshBackNormalFooter"; }

  const std::shared_ptr<ui::ImageView>& arrowView();
  std::shared_ptr<ui::ActivityIndicatorView> loadingView();
  ui::ActivityIndicatorViewStyle activityIndicatorViewStyle() const {
    return activityIndicatorViewStyle_;
  }
  void setActivityIndicatorViewStyle(ui::ActivityIndicatorViewStyle style);

  void setState(TQRefreshState state) override;

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  std::shared_ptr<ui::ImageView> arrowView_;
  std::weak_ptr<ui::ActivityIndicatorView> loadingView_;  // held by the view tree
  ui::ActivityIndicatorViewStyle activityIndicatorViewStyle_ = ui::ActivityIndicatorViewStyle::Gray;
};
