// The pull-down header's mechanics: sits just above the content, turns a drag past its height
// into "pulling", a release into refreshing (keeping its room in the top inset), and records the
// time of each finished refresh in the standard user defaults.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platformsdk/uikit/TQRefreshComponent.h"

class TQRefreshHeader : public TQRefreshComponent {
 public:
  static constexpr const char* kDefaultLastUpdatedTimeKey = "TQRefreshHeaderLastUpdatedTimeKey";
  static constexpr double kHeight = 54;

  std::string className() const override { return "TQRefreshHeader"; }

  template <typename T = TQRefreshHeader>
  static std::shared_ptr<T> headerWithRefreshingBlock(Block block) {
    auto header = create<T>();
    header->setRefreshingBlock(std::move(block));
    return header;
  }
  template <typename T = TQRefreshHeader>
  static std::shared_ptr<T> headerWithRefreshingTarget(const std::shared_ptr<ns::Object>& target,
                                                       Action action) {
    auto header = create<T>();
    header->setRefreshingTarget(target, std::move(action));
    return header;
  }

  const std::string& lastUpdatedTimeKey() const { return lastUpdatedTimeKey_; }
  virtual void setLastUpdatedTimeKey(const std::string& key) { lastUpdatedTimeKey_ = key; }
  std::optional<ns::Date> lastUpdatedTime() const;
  double ignoredScrollViewContentInsetTop() const { return ignoredScrollViewContentInsetTop_; }
  void setIgnoredScrollViewContentInsetTop(double v) { ignoredScrollViewContentInsetTop_ = v; }
  double insetTDelta() const { return insetTDelta_; }

  void setState(TQRefreshState state) override;
  // The change itself is posted, so owners may end from inside any completion.
  void endRefreshing() override;

 protected:
  void prepare() override;
  void placeSubviews() override;
  void scrollViewContentOffsetDidChange(cg::Point oldValue, cg::Point newValue) override;

 private:
  std::string lastUpdatedTimeKey_;
  double ignoredScrollViewContentInsetTop_ = 0;
  double insetTDelta_ = 0;
};
