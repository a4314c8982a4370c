/*
 * Fixes a footer's height and moves it in and out of the no-more-data state. When it joins a table
 * or collection view, it also ties its visibility to the item count passed to the list's
 * reload-data block.
 */
#include "platformsdk/uikit/TQRefreshFooter.h"

#include "platform/uikit/CollectionView.h"
#include "platform/uikit/TableView.h"
#include "platformsdk/uikit/UIScrollView+TQRefresh.h"
#include "platformsdk/uikit/UIView+TQExtension.h"

void TQRefreshFooter::prepare() {
  TQRefreshComponent::prepare();
  TQExtension::setTQ_h(*this, kHeight);
  automaticallyHidden_ = false;
}

void TQRefreshFooter::endRefreshingWithNoMoreData() { setState(TQRefreshStateNoMoreData); }

void TQRefreshFooter::resetNoMoreData() { setState(TQRefreshStateIdle); }

void TQRefreshFooter::willMoveToSuperview(const ui::View::Ptr& newSuperview) {
  TQRefreshComponent::willMoveToSuperview(newSuperview);
  auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(newSuperview);
  if (!scroll) return;
  if (!std::dynamic_pointer_cast<ui::TableView>(scroll) &&
      !std::dynamic_pointer_cast<ui::CollectionView>(scroll))
    return;
  // The block is set on the list, so it holds the footer weakly. It reads the flag at each call:
  // with the flag on, a count of 0 hides the footer and 3 shows it; with the flag off, visibility
  // is left alone.
  std::weak_ptr<TQRefreshFooter> weak = std::static_pointer_cast<TQRefreshFooter>(self());
  TQRefresh::setTQ_reloadDataBlock(*scroll, [weak](long totalDataCount) {
    auto me = weak.lock();
    if (me && me->automaticallyHidden_) me->setHidden(totalDataCount == 0);
  });
}
