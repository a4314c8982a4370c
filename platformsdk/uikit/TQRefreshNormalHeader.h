// The header of the platform's lists: an arrow that turns up when releasing would refresh, and a
// spinner while refreshing, beside the state and time labels.
#pragma once

#include "platformsdk/uikit/TQRefreshIndicators.h"
#include "platformsdk/uikit/TQRefreshStateHeader.h"

class TQRefreshNormalHeader : public TQRefreshStateHeader {
 public:
  // Pointing up: a half turn less a millionth, so the turn goes the same way every time.
  static constexpr double kArrowUpAngle = -3.141591653589793;

  std::string className() const override { return "TQRefreshNormalHeader"; }

  const std::shared_ptr<ui::ImageView>& arrowView();
  std::shared_ptr<ui::ActivityIndicatorView> loadingView();
  ui::ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return spinner_.style(); }
  // Drops the current spinner; the next layout makes one in the new style.
  void setActivityIndicatorViewStyle(ui::ActivityIndicatorViewStyle style);

  void setState(TQRefreshState state) override;

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  std::shared_ptr<ui::ImageView> arrowView_;
  TQRefreshSpinner spinner_;
};
