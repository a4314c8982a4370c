// Base of the load-more footers at the bottom of a list: 44 points high, with the no-more-data
// state that stops further loads until reset.
#pragma once

#include "platformsdk/uikit/TQRefreshComponent.h"

class TQRefreshFooter : public TQRefreshComponent {
 public:
  static constexpr double kHeight = 44;

  std::string className() const override { return "TQRefreshFooter"; }

  template <typename T = TQRefreshFooter>
  static std::shared_ptr<T> footerWithRefreshingBlock(Block block) {
    auto footer = create<T>();
    footer->setRefreshingBlock(std::move(block));
    return footer;
  }
  template <typename T = TQRefreshFooter>
  static std::shared_ptr<T> footerWithRefreshingTarget(const std::shared_ptr<ns::Object>& target,
                                                       Action action) {
    auto footer = create<T>();
    footer->setRefreshingTarget(target, std::move(action));
    return footer;
  }

  double ignoredScrollViewContentInsetBottom() const {
    return ignoredScrollViewContentInsetBottom_;
  }
  void setIgnoredScrollViewContentInsetBottom(double v) {
    ignoredScrollViewContentInsetBottom_ = v;
  }
  // Meant to hide the footer of an empty list; it takes effect only through the reload-data block,
  // which the list's own reload does not run.
  bool automaticallyHidden() const { return automaticallyHidden_; }
  void setAutomaticallyHidden(bool h) { automaticallyHidden_ = h; }

  virtual void endRefreshingWithNoMoreData();
  void noticeNoMoreData() { endRefreshingWithNoMoreData(); }
  virtual void resetNoMoreData();

  void willMoveToSuperview(const ui::View::Ptr& newSuperview) override;

 protected:
  void prepare() override;

 private:
  double ignoredScrollViewContentInsetBottom_ = 0;
  bool automaticallyHidden_ = false;
};
