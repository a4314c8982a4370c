/*
 * Keeps a footer directly below the content of a scroll view and starts a refresh when scrolling
 * or a finished drag reaches the end. A visible footer adds its height to the bottom inset, and
 * detaching or hiding it subtracts that height again, so the two have to stay paired. Both
 * triggers require the idle state; setState then schedules the refresh callback.
 */
#include "platformsdk/uikit/TQRefreshAutoFooter.h"

#include "platform/foundation/Dispatch.h"
#include "platformsdk/uikit/UIScrollView+TQExtension.h"
#include "platformsdk/uikit/UIView+TQExtension.h"

using namespace TQExtension;

void TQRefreshAutoFooter::willMoveToSuperview(const ui::View::Ptr& newSuperview) {
  // Read before the base call, which can replace the stored scroll view.
  auto old = scrollView();
  TQRefreshFooter::willMoveToSuperview(newSuperview);
  if (newSuperview) {
    auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(newSuperview);
    if (!scroll) return;
    if (!isHidden()) setTQ_insetB(*scroll, TQ_insetB(*scroll) + TQ_h(*this));
    setTQ_y(*this, TQ_contentH(*scroll));
  } else if (old && !isHidden()) {
    setTQ_insetB(*old, TQ_insetB(*old) - TQ_h(*this));
  }
}

void TQRefreshAutoFooter::scrollViewContentSizeDidChange(cg::Size, cg::Size) {
  if (auto scroll = scrollView()) setTQ_y(*this, TQ_contentH(*scroll));
}

void TQRefreshAutoFooter::scrollViewContentOffsetDidChange(cg::Point oldValue, cg::Point newValue) {
  auto scroll = scrollView();
  if (!scroll || state() != TQRefreshStateIdle || !automaticallyRefresh_ || TQ_y(*this) == 0)
    return;
  double T = TQ_insetT(*scroll), B = TQ_insetB(*scroll), C = TQ_contentH(*scroll),
         V = TQ_h(*scroll);
  double F = TQ_h(*this);
  if (T + C <= V) return;  // a short list loads through a drag instead
  // With content 1000, view 600, footer 44, bottom inset 44 and percent 1.0 the limit is 1000 -
  // 600 + 44 + 44 - 44 = 444, where the whole footer is in view; percent 0 gives 400, where it is
  // about to appear.
  if (TQ_offsetY(*scroll) >= C - V + F * triggerAutomaticallyRefreshPercent_ + B - F) {
    // Only while moving towards the end.
    if (newValue.y > oldValue.y) beginRefreshing();
  }
}

void TQRefreshAutoFooter::scrollViewPanStateDidChange(ui::GestureRecognizerState,
                                                      ui::GestureRecognizerState newValue) {
  auto scroll = scrollView();
  if (!scroll || state() != TQRefreshStateIdle || newValue != ui::GestureRecognizerState::Ended)
    return;
  double T = TQ_insetT(*scroll), B = TQ_insetB(*scroll), C = TQ_contentH(*scroll),
         V = TQ_h(*scroll);
  double Y = TQ_offsetY(*scroll);
  if (T + C <= V) {
    // -T is the resting offset: with a top inset of 64, letting go at -64 loads, a pull down to
    // -100 does not.
    if (Y >= -T) beginRefreshing();
  } else if (Y >= C + B - V) {
    beginRefreshing();
  }
}

void TQRefreshAutoFooter::setState(TQRefreshState state) {
  TQRefreshState old = this->state();
  if (old == state) return;
  TQRefreshFooter::setState(state);
  if (state == TQRefreshStateRefreshing) {
    std::weak_ptr<TQRefreshAutoFooter> weak = std::static_pointer_cast<TQRefreshAutoFooter>(self());
    ns::dispatchMainAfter(ns::fromSeconds(kRefreshDelay), [weak] {
      if (auto me = weak.lock()) me->executeRefreshingCallback();
    });
  } else if (state == TQRefreshStateNoMoreData || state == TQRefreshStateIdle) {
    if (old == TQRefreshStateRefreshing && endRefreshingCompletionBlock())
      endRefreshingCompletionBlock()();
  }
}

void TQRefreshAutoFooter::setHidden(bool hidden) {
  bool wasHidden = isHidden();
  TQRefreshFooter::setHidden(hidden);
  auto scroll = scrollView();
  if (!wasHidden && hidden) {
    // Hiding during a refresh leaves the refreshing state here, so the end completion block runs
    // before the inset shrinks.
    setState(TQRefreshStateIdle);
    if (scroll) setTQ_insetB(*scroll, TQ_insetB(*scroll) - TQ_h(*this));
  } else if (wasHidden && !hidden && scroll) {
    setTQ_insetB(*scroll, TQ_insetB(*scroll) + TQ_h(*this));
    setTQ_y(*this, TQ_contentH(*scroll));
  }
}
