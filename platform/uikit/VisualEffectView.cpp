/*
 * Attaches the content view on first use and keeps it filling the effect view.
 */
#include "platform/uikit/VisualEffectView.h"

namespace ui {

const std::shared_ptr<View>& VisualEffectView::contentView() {
  // With no shared owner yet, as in a constructor, attaching waits for a later call.
  if (!contentView_->superview() && !weak_from_this().expired()) {
    contentView_->setFrame(bounds());
    contentView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    insertSubview(contentView_, 0);
  }
  return contentView_;
}

void VisualEffectView::layoutSubviews() {
  contentView();
  contentView_->setFrame(bounds());
}

}  // namespace ui
