/*
 * Shows a title per state in a label that is created and added as a subview when first asked for.
 * prepare fills in the localized defaults, and later setTitle calls replace them one state at a
 * time.
 */
#include "platformsdk/uikit/TQRefreshBackStateFooter.h"

#include "platformsdk/uikit/NSBundle+TQRefresh.h"
#include "platformsdk/uikit/UILabel+TQRefresh.h"

const std::shared_ptr<ui::Label>& TQRefreshBackStateFooter::stateLabel() {
  if (!stateLabel_) {
    stateLabel_ = TQRefresh::TQ_label();
    addSubview(stateLabel_);
  }
  return stateLabel_;
}

std::optional<std::string> TQRefreshBackStateFooter::titleForState(TQRefreshState state) const {
  auto it = stateTitles_.find(state);
  // Tells a state with no title from one with an empty title; the label shows both as blank.
  if (it == stateTitles_.end()) return std::nullopt;
  return it->second;
}

void TQRefreshBackStateFooter::setTitle(const std::optional<std::string>& title,
                                        TQRefreshState state) {
  if (!title) return;
  stateTitles_[state] = *title;
  // Uses the current state, not the one just given, so setting a title for another state leaves
  // the visible text as it was.
  stateLabel()->setText(titleForState(this->state()).value_or(""));
}

void TQRefreshBackStateFooter::prepare() {
  TQRefreshBackFooter::prepare();
  labelLeftInset_ = 25;
  using TQRefresh::TQ_localizedStringForKey;
  setTitle(TQ_localizedStringForKey("TQRefreshBackFooterIdleText"), TQRefreshStateIdle);
  setTitle(TQ_localizedStringForKey("TQRefreshBackFooterPullingText"), TQRefreshStatePulling);
  setTitle(TQ_localizedStringForKey("TQRefreshBackFooterRefreshingText"), TQRefreshStateRefreshing);
  setTitle(TQ_localizedStringForKey("TQRefreshBackFooterNoMoreDataText"), TQRefreshStateNoMoreData);
}

void TQRefreshBackStateFooter::placeSubviews() {
  TQRefreshBackFooter::placeSubviews();
  // A label with its own constraints keeps the position they give it.
  if (stateLabel()->constraints().empty()) stateLabel()->setFrame(bounds());
}

void TQRefreshBackStateFooter::setState(TQRefreshState state) {
  if (this->state() == state) return;
  TQRefreshBackFooter::setState(state);
  stateLabel()->setText(titleForState(state).value_or(""));
}
