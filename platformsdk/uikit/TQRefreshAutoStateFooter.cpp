/*
 * Keeps one title per state and shows the one for the current state in a label that is created on
 * first use. Setting a title rewrites the label at once, and a state change rewrites it after the
 * base class has stored the new state. Tapping the label is a further way to start a refresh.
 */
#include "platformsdk/uikit/TQRefreshAutoStateFooter.h"

#include "platform/uikit/GestureRecognizer.h"
#include "platformsdk/uikit/NSBundle+TQRefresh.h"
#include "platformsdk/uikit/UILabel+TQRefresh.h"

const std::shared_ptr<ui::Label>& TQRefreshAutoStateFooter::stateLabel() {
  if (!stateLabel_) {
    stateLabel_ = TQRefresh::TQ_label();
    addSubview(stateLabel_);
  }
  return stateLabel_;
}

std::string TQRefreshAutoStateFooter::titleFor(TQRefreshState state) const {
  auto it = stateTitles_.find(state);
  // A state without a title shows as blank; prepare stores none for TQRefreshStateWillRefresh, for
  // example.
  return it == stateTitles_.end() ? std::string() : it->second;
}

void TQRefreshAutoStateFooter::setTitle(const std::optional<std::string>& title,
                                        TQRefreshState state) {
  if (!title) return;
  stateTitles_[state] = *title;
  stateLabel()->setText(titleFor(this->state()));
}

void TQRefreshAutoStateFooter::stateLabelClick() {
  // The idle check keeps a tap from starting a second refresh or one after the data has run out.
  if (state() == TQRefreshStateIdle) beginRefreshing();
}

void TQRefreshAutoStateFooter::prepare() {
  TQRefreshAutoFooter::prepare();
  labelLeftInset_ = 25;
  using TQRefresh::TQ_localizedStringForKey;
  setTitle(TQ_localizedStringForKey("TQRefreshAutoFooterIdleText"), TQRefreshStateIdle);
  setTitle(TQ_localizedStringForKey("TQRefreshAutoFooterRefreshingText"), TQRefreshStateRefreshing);
  setTitle(TQ_localizedStringForKey("TQRefreshAutoFooterNoMoreDataText"), TQRefreshStateNoMoreData);
  // The footer owns the label, which holds the recogniser and its closure; a strong pointer here
  // would form a cycle and keep the footer alive.
  std::weak_ptr<TQRefreshAutoStateFooter> weak =
      std::static_pointer_cast<TQRefreshAutoStateFooter>(self());
  auto label = stateLabel();
  label->setUserInteractionEnabled(true);
  label->addGestureRecognizer(
      std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto me = weak.lock()) me->stateLabelClick();
      }));
}

void TQRefreshAutoStateFooter::placeSubviews() {
  TQRefreshAutoFooter::placeSubviews();
  if (stateLabel()->constraints().empty()) stateLabel()->setFrame(bounds());
}

void TQRefreshAutoStateFooter::setState(TQRefreshState state) {
  // Compared before the base call, since afterwards the two states would be equal.
  if (this->state() == state) return;
  TQRefreshAutoFooter::setState(state);
  stateLabel()->setText(refreshingTitleHidden_ && state == TQRefreshStateRefreshing
                            ? std::string()
                            : titleFor(state));
}
