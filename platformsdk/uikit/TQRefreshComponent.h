// Base of the pull-to-refresh controls: a view attached to a scroll view that watches its offset,
// content size and pan gesture, holds the refresh state machine and calls its owner back.
// Subclasses (headers, footers) decide when to refresh and how to make room. Main thread only:
// state changes ask for layout on the main queue and the refresh call is always posted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/View.h"

enum TQRefreshState : std::int64_t {
  TQRefreshStateIdle = 1,
  TQRefreshStatePulling = 2,
  TQRefreshStateRefreshing = 3,
  TQRefreshStateWillRefresh = 4,
  TQRefreshStateNoMoreData = 5,
};

class TQRefreshComponent : public ui::View {
 public:
  using Block = std::function<void()>;
  // A selector on the refresh target, taking the control.
  using Action = std::function<void(ns::Object& target, TQRefreshComponent& control)>;

  TQRefreshComponent() = default;
  ~TQRefreshComponent() override;
  std::string className() const override { return "TQRefreshComponent"; }

  // Makes a control of class T: initWithFrame (prepare, then the idle state).
  template <typename T>
  static std::shared_ptr<T> create(cg::Rect frame = cg::RectZero) {
    auto control = std::make_shared<T>();
    control->initWithFrame(frame);
    return control;
  }

  std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_.lock(); }
  cg::EdgeInsets scrollViewOriginalInset() const { return scrollViewOriginalInset_; }
  TQRefreshState state() const { return state_; }
  virtual void setState(TQRefreshState state);
  double pullingPercent() const { return pullingPercent_; }
  virtual void setPullingPercent(double percent);
  bool automaticallyChangeAlpha() const { return automaticallyChangeAlpha_; }
  void setAutomaticallyChangeAlpha(bool on);
  bool autoChangeAlpha() const { return automaticallyChangeAlpha(); }
  void setAutoChangeAlpha(bool on) { setAutomaticallyChangeAlpha(on); }

  const Block& refreshingBlock() const { return refreshingBlock_; }
  void setRefreshingBlock(Block block) { refreshingBlock_ = std::move(block); }
  std::shared_ptr<ns::Object> refreshingTarget() const { return refreshingTarget_.lock(); }
  const Action& refreshingAction() const { return refreshingAction_; }
  void setRefreshingTarget(const std::shared_ptr<ns::Object>& target, Action action);
  const Block& beginRefreshingCompletionBlock() const { return beginRefreshingCompletionBlock_; }
  void setBeginRefreshingCompletionBlock(Block b) {
    beginRefreshingCompletionBlock_ = std::move(b);
  }
  const Block& endRefreshingCompletionBlock() const { return endRefreshingCompletionBlock_; }
  void setEndRefreshingCompletionBlock(Block b) { endRefreshingCompletionBlock_ = std::move(b); }

  void beginRefreshing();
  void beginRefreshingWithCompletionBlock(Block completion);
  virtual void endRefreshing();
  void endRefreshingWithCompletionBlock(Block completion);
  bool isRefreshing() const;
  // Posts the refresh call: block, then the target's action, then the begin completion.
  void executeRefreshingCallback();

  void willMoveToSuperview(const ui::View::Ptr& newSuperview) override;
  void layoutSubviews() override;
  void drawRect(cg::Rect rect) override;

 protected:
  void initWithFrame(cg::Rect frame);
  // Steps for subclasses, empty in the base.
  virtual void prepare();
  virtual void placeSubviews() {}
  virtual void scrollViewContentOffsetDidChange(cg::Point oldValue, cg::Point newValue) {
    (void)oldValue;
    (void)newValue;
  }
  virtual void scrollViewContentSizeDidChange(cg::Size oldValue, cg::Size newValue) {
    (void)oldValue;
    (void)newValue;
  }
  virtual void scrollViewPanStateDidChange(ui::GestureRecognizerState oldValue,
                                           ui::GestureRecognizerState newValue) {
    (void)oldValue;
    (void)newValue;
  }
  void setScrollViewOriginalInset(cg::EdgeInsets inset) { scrollViewOriginalInset_ = inset; }

 private:
  void addObservers();
  void removeObservers();

  std::weak_ptr<ui::ScrollView> scrollView_;
  cg::EdgeInsets scrollViewOriginalInset_;
  TQRefreshState state_ = TQRefreshStateIdle;
  double pullingPercent_ = 0;
  bool automaticallyChangeAlpha_ = false;
  Block refreshingBlock_;
  std::weak_ptr<ns::Object> refreshingTarget_;
  Action refreshingAction_;
  Block beginRefreshingCompletionBlock_;
  Block endRefreshingCompletionBlock_;

  // Observation of the scroll view; the pan recogniser's observers cannot be removed, so they
  // check a token that stopping the observation drops.
  std::weak_ptr<ui::ScrollView> observed_;
  int offsetObserver_ = 0;
  int sizeObserver_ = 0;
  std::shared_ptr<ui::GestureRecognizer> observedPan_;
};
