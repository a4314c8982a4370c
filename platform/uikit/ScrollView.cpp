/*
 * Scrolls by moving the origin of the view's own bounds, so each offset change, whether set in
 * code, dragged or settled, passes through setBounds, which notifies the hook, the observers and
 * the delegate. A drag runs beginDrag, dragTo, endDrag, called directly or by the pan recogniser
 * through panned. Releasing it computes a resting offset, lets the delegate alter it, and jumps
 * there. Callbacks may drop the last reference to the view, so the methods that make several of
 * them hold one themselves.
 */
#include "platform/uikit/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UiLoop.h"

namespace ui {

ScrollView::ScrollView(cg::Rect frame) : View(frame) { setClipsToBounds(true); }
// A view destroyed in mid-drag must not leave the main run loop in tracking mode.
ScrollView::~ScrollView() { leaveTracking(); }

void ScrollView::enterTracking() {
  // The stored token pairs one enterMode with one leaveMode, however often this is called.
  if (!trackingMode_) trackingMode_ = ns::RunLoop::main()->enterMode(ns::RunLoopTrackingMode);
}

void ScrollView::leaveTracking() {
  if (!trackingMode_) return;
  ns::RunLoop::main()->leaveMode(*trackingMode_);
  trackingMode_.reset();
}

void ScrollView::setBounds(cg::Rect bounds) {
  cg::Point old = contentOffset();
  View::setBounds(bounds);
  cg::Point now = contentOffset();
  // A change of size alone moves no offset and is not reported as scrolling.
  if (old == now) return;
  auto keep = self();
  // The subclass hook runs first, then the observers, then the delegate, all after the new bounds
  // are in place.
  contentOffsetDidChange(old);
  announceChange("contentOffset", ns::boxKeyValue(old), ns::boxKeyValue(now));
  if (auto d = delegate_.lock()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(cg::Point offset) {
  cg::Rect b = bounds();
  b.origin = offset;
  setBounds(b);
}

void ScrollView::setContentOffset(cg::Point offset, bool animated) {
  setContentOffset(offset);
  if (!animated) return;
  // Held weakly, so the pending callback does not keep the view alive. It is scheduled even if the
  // offset did not change, and goes to whoever is the delegate by then.
  std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(self());
  loop::after(kScrollAnimationDuration, [weak] {
    auto s = weak.lock();
    if (!s) return;
    if (auto d = s->delegate_.lock()) d->scrollViewDidEndScrollingAnimation(*s);
  });
}

void ScrollView::setContentSize(cg::Size size) {
  cg::Size old = contentSize_;
  if (old == size) return;
  // The offset is not clamped to the new size here.
  contentSize_ = size;
  announceChange("contentSize", ns::boxKeyValue(old), ns::boxKeyValue(size));
}

void ScrollView::setContentInset(cg::EdgeInsets insets) {
  cg::EdgeInsets old = contentInset_;
  if (old == insets) return;
  contentInset_ = insets;
  announceChange("contentInset", ns::boxKeyValue(old), ns::boxKeyValue(insets));
}

ns::Value ScrollView::valueForObservedKey(const std::string& key) const {
  if (key == "contentOffset") return ns::boxKeyValue(contentOffset());
  if (key == "contentSize") return ns::boxKeyValue(contentSize_);
  if (key == "contentInset") return ns::boxKeyValue(contentInset_);
  return {};
}

void ScrollView::setScrollEnabled(bool e) {
  scrollEnabled_ = e;
  // If the recogniser does not exist yet, panGestureRecognizer() applies the stored flag when it
  // creates it.
  if (pan_) pan_->setEnabled(e);
}

const std::shared_ptr<PanGestureRecognizer>& ScrollView::panGestureRecognizer() {
  if (!pan_) {
    // The view owns the recogniser, so a strong capture would form a cycle and neither would be
    // freed.
    std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(self());
    pan_ = std::make_shared<PanGestureRecognizer>([weak](GestureRecognizer& g) {
      if (auto s = weak.lock()) s->panned(static_cast<PanGestureRecognizer&>(g));
    });
    pan_->setEnabled(scrollEnabled_);
    addGestureRecognizer(pan_);
  }
  return pan_;
}

namespace {
// Typed observers are registered under their id as the observer tag (never a real address).
const void* tagOf(int id) { return reinterpret_cast<const void*>(static_cast<std::intptr_t>(id)); }
}  // namespace

int ScrollView::addContentOffsetObserver(PointObserver o) {
  // Both kinds of observer draw from one counter, so an id names a single registration. It starts
  // at 1, which keeps the tag from being null.
  const int id = nextObserver_++;
  addObserver(tagOf(id), "contentOffset",
              ns::KeyValueObservingOptionOld | ns::KeyValueObservingOptionNew,
              [o = std::move(o)](const std::string&, const ns::KeyValueChange& change) {
                o(ns::unboxKeyValue<cg::Point>(change.oldValue),
                  ns::unboxKeyValue<cg::Point>(change.newValue));
              });
  return id;
}

int ScrollView::addContentSizeObserver(SizeObserver o) {
  const int id = nextObserver_++;
  addObserver(tagOf(id), "contentSize",
              ns::KeyValueObservingOptionOld | ns::KeyValueObservingOptionNew,
              [o = std::move(o)](const std::string&, const ns::KeyValueChange& change) {
                o(ns::unboxKeyValue<cg::Size>(change.oldValue),
                  ns::unboxKeyValue<cg::Size>(change.newValue));
              });
  return id;
}

void ScrollView::removeObserver(int id) { ns::KeyValueObservable::removeObserver(tagOf(id)); }

// Insets extend the range below zero: a top inset of 20 allows an offset of y = -20.
cg::Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

cg::Point ScrollView::maximumContentOffset() const {
  cg::Size b = bounds().size;
  double maxX = contentSize_.width + contentInset_.right - b.width;
  double maxY = contentSize_.height + contentInset_.bottom - b.height;
  cg::Point min = minimumContentOffset();
  // Content 1000 high with a bottom inset of 10 in a 400 high view gives 610. Content 100 high
  // would give a negative maximum, so the minimum is used; this also keeps low <= high for
  // std::clamp.
  return {std::max(min.x, maxX), std::max(min.y, maxY)};
}

cg::Point ScrollView::clamp(cg::Point p) const {
  cg::Point lo = minimumContentOffset(), hi = maximumContentOffset();
  return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

void ScrollView::scrollRectToVisible(cg::Rect rect, bool animated) {
  cg::Rect b = bounds();
  cg::Point o = b.origin;
  // Moves the least distance that shows the rect: in a 400 high view at offset 0, a rect from y
  // 500 to 600 gives 200. If the rect is larger than the view, the later check wins and its far
  // edge is shown.
  if (cg::RectGetMinX(rect) < o.x) o.x = cg::RectGetMinX(rect);
  if (cg::RectGetMaxX(rect) > o.x + b.size.width) o.x = cg::RectGetMaxX(rect) - b.size.width;
  if (cg::RectGetMinY(rect) < o.y) o.y = cg::RectGetMinY(rect);
  if (cg::RectGetMaxY(rect) > o.y + b.size.height) o.y = cg::RectGetMaxY(rect) - b.size.height;
  setContentOffset(clamp(o), animated);
}

void ScrollView::beginDrag() {
  if (dragging_) return;
  auto keep = self();
  dragging_ = true;
  enterTracking();
  // The base for panned(), which subtracts the whole translation from it.
  dragStart_ = contentOffset();
  // In a drag made by calls, the recogniser's state is set by hand; when the pan itself drives, it
  // already has its state.
  if (!panDriving_) panGestureRecognizer()->setState(GestureRecognizerState::Began);
  if (auto d = delegate_.lock()) d->scrollViewWillBeginDragging(*this);
}

void ScrollView::dragTo(cg::Point offset) {
  if (!dragging_) beginDrag();
  cg::Point lo = minimumContentOffset(), hi = maximumContentOffset();
  // Without bounce the content stops at its edges; an axis with nothing to scroll stays put.
  bool canX = contentSize_.width + contentInset_.left + contentInset_.right > bounds().size.width || alwaysBounceHorizontal;
  bool canY = contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().size.height || alwaysBounceVertical;
  if (!canX) offset.x = contentOffset().x;
  if (!canY) offset.y = contentOffset().y;
  // With bounce on, the offset may pass the edges during the drag; endDrag brings it back.
  if (!bounces) offset = {std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)};
  if (!panDriving_) panGestureRecognizer()->setState(GestureRecognizerState::Changed);
  setContentOffset(offset);
}

void ScrollView::endDrag(std::optional<cg::Point> settle) {
  if (!dragging_) return;
  auto keep = self();
  cg::Point here = contentOffset();
  cg::Point target = clamp(here);
  if (paging_) {
    cg::Size page = bounds().size;
    // In a 320 wide view, offset 500 is 1.56 pages, rounds to 2 and gives 640. The clamp below
    // matters when the last page is partial: content 800 wide allows only 480. A zero size is
    // skipped to avoid dividing by it.
    if (page.width > 0) target.x = std::round(here.x / page.width) * page.width;
    if (page.height > 0) target.y = std::round(here.y / page.height) * page.height;
    target = clamp(target);
  }
  // Replaces the computed target and is not clamped.
  if (settle) target = *settle;
  auto d = delegate_.lock();
  // The delegate can write a new target through the pointer and has the last word; that value is
  // not clamped either.
  if (d) d->scrollViewWillEndDragging(*this, {0, 0}, &target);
  // Cleared before the remaining callbacks, so isDragging() is false in them and a nested endDrag
  // returns at once.
  dragging_ = false;
  leaveTracking();
  if (!panDriving_) panGestureRecognizer()->setState(GestureRecognizerState::Ended);
  bool decelerate = target != here;
  if (d) d->scrollViewDidEndDragging(*this, decelerate);
  if (!decelerate) return;
  // Stays set across the jump, so scrollViewDidScroll sees isDecelerating() as true although no
  // time passes.
  decelerating_ = true;
  if (d) d->scrollViewWillBeginDecelerating(*this);
  setContentOffset(target);
  decelerating_ = false;
  if (d) d->scrollViewDidEndDecelerating(*this);
}

void ScrollView::panned(PanGestureRecognizer& pan) {
  // Tells the drag steps that the recogniser is the source, so they leave its state alone.
  panDriving_ = true;
  switch (pan.state()) {
    case GestureRecognizerState::Began:
      beginDrag();
      break;
    case GestureRecognizerState::Changed: {
      // Measured in the superview, whose coordinates do not shift while this view's own bounds
      // origin scrolls.
      cg::Point t = pan.translationInView(superview());
      // Content follows the finger, so the offset moves the other way: starting at x = 100, a
      // finger 30 to the right gives 70.
      dragTo({dragStart_.x - t.x, dragStart_.y - t.y});
      break;
    }
    case GestureRecognizerState::Ended:
    // A cancelled pan settles like a finished one, so the drag and tracking mode always end.
    case GestureRecognizerState::Cancelled:
      endDrag();
      break;
    default:
      break;
  }
  panDriving_ = false;
}

// Repeated hits reuse the same recogniser, so it is added only once.
View::Ptr ScrollView::hitTest(cg::Point p, const Event* event) {
  panGestureRecognizer();  // attached before the window collects recognisers for a touch
  return View::hitTest(p, event);
}

}  // namespace ui
