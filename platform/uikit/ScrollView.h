// A scroll view: content offset (its bounds origin), content size and insets, paging, bounce flags
// and a delegate. Dragging is simulated without physics: a pan moves the offset by the finger's
// translation; on release the offset settles at once to the nearest page (paging) or back inside
// the content, with the delegate's dragging and decelerating calls in the platform's order.
// "contentOffset", "contentSize" and "contentInset" are observable (values boxed as cg::Point,
// cg::Size and cg::EdgeInsets); the typed observers below are a short way to the first two. While a
// drag lasts, the main run loop runs in the tracking mode, so timers and display links of the
// default mode wait for its end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/KeyValueObserving.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/View.h"

namespace ui {

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual void scrollViewWillBeginDragging(ScrollView&) {}
  virtual void scrollViewWillEndDragging(ScrollView&, cg::Point velocity, cg::Point* targetContentOffset) {
    (void)velocity;
    (void)targetContentOffset;
  }
  virtual void scrollViewDidEndDragging(ScrollView&, bool decelerate) { (void)decelerate; }
  virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

enum class ScrollViewContentInsetAdjustmentBehavior { Automatic, ScrollableAxes, Never, Always };

class ScrollView : public View, public ns::KeyValueObservable {
 public:
  static constexpr double kScrollAnimationDuration = 0.3;
  ScrollView() : ScrollView(cg::RectZero) {}
  explicit ScrollView(cg::Rect frame);
  ~ScrollView() override;
  std::string className() const override { return "UIScrollView"; }

  cg::Point contentOffset() const { return bounds().origin; }
  void setContentOffset(cg::Point offset);
  // Animated: the offset is set at once; scrollViewDidEndScrollingAnimation follows after the
  // animation's duration on the clock.
  void setContentOffset(cg::Point offset, bool animated);
  cg::Size contentSize() const { return contentSize_; }
  void setContentSize(cg::Size size);
  cg::EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(cg::EdgeInsets insets);
  cg::EdgeInsets adjustedContentInset() const { return contentInset_; }
  cg::EdgeInsets scrollIndicatorInsets;
  ScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior =
      ScrollViewContentInsetAdjustmentBehavior::Automatic;

  bool isPagingEnabled() const { return paging_; }
  void setPagingEnabled(bool p) { paging_ = p; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool e);
  bool bounces = true;
  bool alwaysBounceVertical = false;
  bool alwaysBounceHorizontal = false;
  bool showsHorizontalScrollIndicator = true;
  bool showsVerticalScrollIndicator = true;
  bool scrollsToTop = true;
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  bool isTracking() const { return dragging_; }

  std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<ScrollViewDelegate>& d) { delegate_ = d; }
  const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer();

  // Observers with (old, new); the id removes them.
  using PointObserver = std::function<void(cg::Point oldValue, cg::Point newValue)>;
  using SizeObserver = std::function<void(cg::Size oldValue, cg::Size newValue)>;
  int addContentOffsetObserver(PointObserver o);
  int addContentSizeObserver(SizeObserver o);
  void removeObserver(int id);
  using ns::KeyValueObservable::removeObserver;

 protected:
  ns::Value valueForObservedKey(const std::string& key) const override;

 public:
  // The offsets the content allows (inset included).
  cg::Point minimumContentOffset() const;
  cg::Point maximumContentOffset() const;
  void scrollRectToVisible(cg::Rect rect, bool animated);

  // Drag steps without touches (the pan recogniser's states change the same way).
  void beginDrag();
  void dragTo(cg::Point offset);
  // Releases the drag; `settle` overrides where the offset comes to rest.
  void endDrag(std::optional<cg::Point> settle = std::nullopt);

  Ptr hitTest(cg::Point p, const Event* event) override;
  void setBounds(cg::Rect bounds) override;

 protected:
  virtual void contentOffsetDidChange(cg::Point oldValue) { (void)oldValue; }

 private:
  void panned(PanGestureRecognizer& pan);
  cg::Point clamp(cg::Point p) const;
  void enterTracking();
  void leaveTracking();
  std::optional<std::uint64_t> trackingMode_;
  cg::Size contentSize_;
  cg::EdgeInsets contentInset_;
  bool paging_ = false;
  bool scrollEnabled_ = true;
  bool dragging_ = false;
  bool decelerating_ = false;
  bool panDriving_ = false;
  cg::Point dragStart_;
  std::weak_ptr<ScrollViewDelegate> delegate_;
  std::shared_ptr<PanGestureRecognizer> pan_;
  int nextObserver_ = 1;
};

}  // namespace ui
