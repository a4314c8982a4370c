/*
 * Places a footer below the content, or below the visible area when the list is short, and drives
 * it by how far a drag goes past the end. Crossing the footer's height while dragging arms it, and
 * letting go while armed starts the refresh. During the refresh the bottom inset is enlarged to
 * hold the footer in view; ending animates that extra inset away. Offsets are measured against the
 * original inset, which is captured again outside refreshing.
 */
#include "platformsdk/uikit/TQRefreshBackFooter.h"

#include <algorithm>

#include "platform/foundation/Dispatch.h"
#include "platformsdk/uikit/UIScrollView+TQExtension.h"
#include "platformsdk/uikit/UIScrollView+TQRefresh.h"
#include "platformsdk/uikit/UIView+TQExtension.h"

using namespace TQExtension;

void TQRefreshBackFooter::willMoveToSuperview(const ui::View::Ptr& newSuperview) {
  TQRefreshFooter::willMoveToSuperview(newSuperview);
  if (std::dynamic_pointer_cast<ui::ScrollView>(newSuperview)) place();
}

void TQRefreshBackFooter::place() {
  auto scroll = scrollView();
  if (!scroll) return;
  double contentHeight = TQ_contentH(*scroll) + ignoredScrollViewContentInsetBottom();
  double scrollHeight = TQ_h(*scroll) - scrollViewOriginalInset().top -
                        scrollViewOriginalInset().bottom + ignoredScrollViewContentInsetBottom();
  // View height 600 with a top inset of 64 leaves 536: content of 200 puts the footer at 536,
  // content of 1000 puts it at 1000.
  setTQ_y(*this, std::max(contentHeight, scrollHeight));
}

void TQRefreshBackFooter::scrollViewContentSizeDidChange(cg::Size, cg::Size) { place(); }

double TQRefreshBackFooter::heightForContentBreakView() const {
  auto scroll = scrollView();
  if (!scroll) return 0;
  double h = TQ_h(*scroll) - scrollViewOriginalInset().bottom - scrollViewOriginalInset().top;
  return TQ_contentH(*scroll) - h;
}

double TQRefreshBackFooter::happenOffsetY() const {
  double deltaH = heightForContentBreakView();
  // Content 1000, view 600, top 64 and bottom 34 give deltaH 1000 - 502 = 498 and an offset of
  // 434, the normal end of scrolling. Shorter content gives -64, its resting offset.
  return deltaH > 0 ? deltaH - scrollViewOriginalInset().top : -scrollViewOriginalInset().top;
}

void TQRefreshBackFooter::scrollViewContentOffsetDidChange(cg::Point, cg::Point) {
  auto scroll = scrollView();
  if (!scroll || state() == TQRefreshStateRefreshing) return;
  // Must stay behind the refreshing check above, or the enlarged inset would be taken for the
  // original one.
  setScrollViewOriginalInset(scroll->contentInset());
  double current = TQ_offsetY(*scroll);
  double happen = happenOffsetY();
  if (current <= happen) return;
  double h = TQ_h(*this);
  double percent = (current - happen) / h;
  if (state() == TQRefreshStateNoMoreData) {
    setPullingPercent(percent);
    return;
  }
  if (scroll->isDragging()) {
    setPullingPercent(percent);
    // With happen 434 and a footer of 44 the limit is 478: beyond it the footer is armed, and
    // dragging back to 478 or less disarms it.
    double normalToPulling = happen + h;
    if (state() == TQRefreshStateIdle && current > normalToPulling) {
      setState(TQRefreshStatePulling);
    } else if (state() == TQRefreshStatePulling && current <= normalToPulling) {
      setState(TQRefreshStateIdle);
    }
  } else if (state() == TQRefreshStatePulling) {
    beginRefreshing();
  } else if (percent < 1) {
    setPullingPercent(percent);
  }
}

void TQRefreshBackFooter::setState(TQRefreshState state) {
  TQRefreshState old = this->state();
  if (old == state) return;
  TQRefreshFooter::setState(state);
  auto me = std::static_pointer_cast<TQRefreshBackFooter>(self());
  auto scroll = scrollView();
  if (state == TQRefreshStateNoMoreData || state == TQRefreshStateIdle) {
    if (old == TQRefreshStateRefreshing) {
      ui::View::animateWithDuration(
          0.4,
          [me] {
            // Subtracts the recorded growth instead of restoring an old value, so other inset
            // changes made during the refresh survive.
            if (auto s = me->scrollView()) setTQ_insetB(*s, TQ_insetB(*s) - me->lastBottomDelta_);
            if (me->automaticallyChangeAlpha()) me->setAlpha(0.0);
          },
          [me](bool) {
            me->setPullingPercent(0.0);
            if (me->endRefreshingCompletionBlock()) me->endRefreshingCompletionBlock()();
          });
    }
    // Rows came in while loading: settle the offset against the new content.
    if (old == TQRefreshStateRefreshing && scroll && heightForContentBreakView() > 0 &&
        TQRefresh::TQ_totalDataCount(*scroll) != lastRefreshCount_) {
      setTQ_offsetY(*scroll, TQ_offsetY(*scroll));
    }
  } else if (state == TQRefreshStateRefreshing) {
    // Counted at the start so that the end of the refresh can tell whether the number of rows
    // changed.
    if (scroll) lastRefreshCount_ = TQRefresh::TQ_totalDataCount(*scroll);
    ui::View::animateWithDuration(
        0.25,
        [me] {
          auto s = me->scrollView();
          if (!s) return;
          double bottom = TQ_h(*me) + me->scrollViewOriginalInset().bottom;
          double deltaH = me->heightForContentBreakView();
          // Content 200 in a room of 502 gives deltaH -302, so with footer 44 and bottom inset 34
          // the inset becomes 78 + 302 = 380. Without the extra 302 a short list could not rest
          // with its footer in view.
          if (deltaH < 0) bottom -= deltaH;
          // Has to be computed before the inset is overwritten on the next line.
          me->lastBottomDelta_ = bottom - TQ_insetB(*s);
          setTQ_insetB(*s, bottom);
          setTQ_offsetY(*s, me->happenOffsetY() + TQ_h(*me));
        },
        [me](bool) { me->executeRefreshingCallback(); });
  }
}

void TQRefreshBackFooter::endRefreshing() {
  std::weak_ptr<TQRefreshBackFooter> weak = std::static_pointer_cast<TQRefreshBackFooter>(self());
  ns::dispatchMain([weak] {
    if (auto me = weak.lock()) me->setState(TQRefreshStateIdle);
  });
}

void TQRefreshBackFooter::endRefreshingWithNoMoreData() {
  std::weak_ptr<TQRefreshBackFooter> weak = std::static_pointer_cast<TQRefreshBackFooter>(self());
  ns::dispatchMain([weak] {
    if (auto me = weak.lock()) me->setState(TQRefreshStateNoMoreData);
  });
}
