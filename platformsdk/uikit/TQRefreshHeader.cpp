/*
 * Drives the pull-down cycle from scroll offsets. While dragging, the offset sets the pull percent
 * and switches between idle and pulling; letting go in the pulling state begins the refresh.
 * Entering the refreshing state opens room in the top inset and then runs the callback. Returning
 * to idle saves the time and takes back the room, using the inset difference recorded by the
 * offset handler.
 */
#include "platformsdk/uikit/TQRefreshHeader.h"

#include <algorithm>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platformsdk/uikit/UIScrollView+TQExtension.h"
#include "platformsdk/uikit/UIView+TQExtension.h"

using namespace TQExtension;

namespace {
ns::Date currentDate() {
  auto since = ns::Clock::current()->wallNow().time_since_epoch();
  return ns::Date(std::chrono::duration<double>(since).count());
}
}  // namespace

void TQRefreshHeader::prepare() {
  TQRefreshComponent::prepare();
  // This call is virtual, so a subclass override already runs during prepare.
  setLastUpdatedTimeKey(kDefaultLastUpdatedTimeKey);
  setTQ_h(*this, kHeight);
}

void TQRefreshHeader::placeSubviews() {
  TQRefreshComponent::placeSubviews();
  // With height 54 and an ignored inset of 10, y is -64, which leaves the bottom edge 10 points
  // above the content.
  setTQ_y(*this, -TQ_h(*this) - ignoredScrollViewContentInsetTop_);
}

std::optional<ns::Date> TQRefreshHeader::lastUpdatedTime() const {
  return ns::UserDefaults::standardUserDefaults()->objectForKey(lastUpdatedTimeKey_).asDate();
}

void TQRefreshHeader::scrollViewContentOffsetDidChange(cg::Point, cg::Point) {
  auto scroll = scrollView();
  if (!scroll) return;
  double h = TQ_h(*this);
  if (state() == TQRefreshStateRefreshing) {
    if (!window()) return;
    // Keep the room while the user scrolls; give it back as the content moves over the header.
    double top = scrollViewOriginalInset().top;
    // The inset follows the offset between the original inset and that plus the height. With top
    // 20 and height 54, an offset of -100 gives 74, -40 gives 40 and 0 gives 20.
    double inset = std::min(std::max(top, -TQ_offsetY(*scroll)), top + h);
    setTQ_insetT(*scroll, inset);
    // Zero or negative, -54 when the full room is held; the return to idle adds it to the inset to
    // undo the room.
    insetTDelta_ = top - inset;
    return;
  }
  // Recorded only outside a refresh, since during one the inset includes the header's own room.
  setScrollViewOriginalInset(scroll->contentInset());
  double top = scrollViewOriginalInset().top;
  double offset = TQ_offsetY(*scroll);
  if (offset > -top) return;
  double threshold = -top - h;
  // With top 20 and height 54, an offset of -47 gives 0.5. The threshold is -74, and the offset
  // must pass it, not just reach it, to become pulling.
  double percent = (-top - offset) / h;
  if (scroll->isDragging()) {
    setPullingPercent(percent);
    if (state() == TQRefreshStateIdle && offset < threshold) {
      setState(TQRefreshStatePulling);
    } else if (state() == TQRefreshStatePulling && offset >= threshold) {
      setState(TQRefreshStateIdle);
    }
  } else if (state() == TQRefreshStatePulling) {
    beginRefreshing();
  } else if (percent < 1) {
    setPullingPercent(percent);
  }
}

void TQRefreshHeader::setState(TQRefreshState state) {
  TQRefreshState old = this->state();
  if (old == state) return;
  TQRefreshComponent::setState(state);
  auto me = std::static_pointer_cast<TQRefreshHeader>(self());
  if (state == TQRefreshStateRefreshing) {
    // The block holds the header strongly until the animation ends, and the refresh callback waits
    // for that end. With an original inset of 20 and height 54, the inset becomes 74 and the
    // offset -74, bringing the header into view.
    ns::dispatchMain([me] {
      // The scroll view is looked up, not captured: animations may be kept on its layer.
      ui::View::animateWithDuration(
          0.25,
          [me] {
            auto scroll = me->scrollView();
            if (!scroll) return;
            double top = me->scrollViewOriginalInset().top + TQ_h(*me);
            setTQ_insetT(*scroll, top);
            scroll->setContentOffset({0, -top}, false);
          },
          [me](bool) { me->executeRefreshingCallback(); });
    });
  } else if (state == TQRefreshStateIdle && old == TQRefreshStateRefreshing) {
    // Only a finished refresh records the time; dropping from pulling back to idle does not. The
    // time is saved before this call returns, so a subclass can read it straight afterwards.
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->setObject(ns::Value(currentDate()), lastUpdatedTimeKey_);
    defaults->synchronize();
    ui::View::animateWithDuration(
        0.4,
        [me] {
          if (auto scroll = me->scrollView())
            setTQ_insetT(*scroll, TQ_insetT(*scroll) + me->insetTDelta_);
          if (me->automaticallyChangeAlpha()) me->setAlpha(0.0);
        },
        [me](bool) {
          me->setPullingPercent(0.0);
          if (me->endRefreshingCompletionBlock()) me->endRefreshingCompletionBlock()();
        });
  }
}

void TQRefreshHeader::endRefreshing() {
  // A header destroyed before the posted block runs is skipped.
  std::weak_ptr<TQRefreshHeader> weak = std::static_pointer_cast<TQRefreshHeader>(self());
  ns::dispatchMain([weak] {
    if (auto me = weak.lock()) me->setState(TQRefreshStateIdle);
  });
}
