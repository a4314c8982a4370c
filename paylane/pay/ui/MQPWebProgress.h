// The page-load progress line of the web cashier: a coloured bar whose width follows the progress.
// startProgress creeps it on a 0.02 s timer (fast up to 0.7, slowly up to just over 0.9, then it
// waits); stopProgress fills it and fades it out. The running timer keeps the view alive.
#pragma once

#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/uikit/View.h"

class MQPWebProgress : public ui::View {
 public:
  // Made through create(): the bar is added once the view is owned.
  static std::shared_ptr<MQPWebProgress> create(cg::Rect frame = cg::RectZero);
  explicit MQPWebProgress(cg::Rect frame);
  ~MQPWebProgress() override;
  std::string className() const override { return "MQPWebProgress"; }

  float progress() const { return progress_; }
  void setProgress(float progress) { setProgress(progress, false); }
  void setProgress(float progress, bool animated);
  void startProgress();
  void stopProgress();
  void handleTimer();
  void clearTimer();

  const ui::View::Ptr& progressBarView() const { return progressBarView_; }
  const std::shared_ptr<ns::Timer>& timer() const { return timer_; }

 private:
  void configureViews();
  float progress_ = 0;
  ui::View::Ptr progressBarView_;
  std::shared_ptr<ns::Timer> timer_;
};
