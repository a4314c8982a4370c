// A footer that loads the next page by itself once the list is scrolled to its end (or, for a
// list shorter than its view, once a drag ends); the refresh call comes half a second later.
#pragma once

#include "platformsdk/uikit/TQRefreshFooter.h"

class TQRefreshAutoFooter : public TQRefreshFooter {
 public:
  static constexpr double kRefreshDelay = 0.5;

  std::string className() const override { return "TQRefreshAutoFooter"; }

  bool automaticallyRefresh() const { return automaticallyRefresh_; }
  void setAutomaticallyRefresh(bool on) { automaticallyRefresh_ = on; }
  // How much of the footer must be in view to trigger (1.0: all of it).
  double triggerAutomaticallyRefreshPercent() const { return triggerAutomaticallyRefreshPercent_; }
  void setTriggerAutomaticallyRefreshPercent(double p) { triggerAutomaticallyRefreshPercent_ = p; }
  double appearencePercentTriggerAutoRefresh() const { return triggerAutomaticallyRefreshPercent_; }
  void setAppearencePercentTriggerAutoRefresh(double p) { triggerAutomaticallyRefreshPercent_ = p; }

  void setState(TQRefreshState state) override;
  // Hiding returns the footer to idle and gives its height back to the bottom inset.
  void setHidden(bool hidden) override;
  void willMoveToSuperview(const ui::View::Ptr& newSuperview) override;

 protected:
  void scrollViewContentOffsetDidChange(cg::Point oldValue, cg::Point newValue) override;
  void scrollViewContentSizeDidChange(cg::Size oldValue, cg::Size newValue) override;
  void scrollViewPanStateDidChange(ui::GestureRecognizerState oldValue,
                                   ui::GestureRecognizerState newValue) override;

 private:
  bool automaticallyRefresh_ = true;
  double triggerAutomaticallyRefreshPercent_ = 1.0;
};
