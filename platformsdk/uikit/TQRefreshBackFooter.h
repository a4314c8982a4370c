// A footer revealed by dragging past the end of the list and released like a header; while
// refreshing it keeps its room in the bottom inset.
#pragma once

#include "platformsdk/uikit/TQRefreshFooter.h"

class TQRefreshBackFooter : public TQRefreshFooter {
 public:
  std::string className() const override { return "TQRefreshBackFooter"; }

  long long lastRefreshCount() const { return lastRefreshCount_; }
  double lastBottomDelta() const { return lastBottomDelta_; }

  void setState(TQRefreshState state) override;
  // Both are posted, so owners may end from inside any completion.
  void endRefreshing() override;
  void endRefreshingWithNoMoreData() override;
  void willMoveToSuperview(const ui::View::Ptr& newSuperview) override;

 protected:
  void scrollViewContentOffsetDidChange(cg::Point oldValue, cg::Point newValue) override;
  void scrollViewContentSizeDidChange(cg::Size oldValue, cg::Size newValue) override;

 private:
  // How far the content is taller than the room the insets leave (negative when shorter).
  double heightForContentBreakView() const;
  // The offset at which the footer starts to show.
  double happenOffsetY() const;
  void place();

  long long lastRefreshCount_ = 0;
  double lastBottomDelta_ = 0;
};
