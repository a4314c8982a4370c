/*
 * Shows a title for the current state and the time of the last refresh in two labels, each created
 * on first use. Every real state change replaces the title and rebuilds the time text by setting
 * the same key again. The date comes from the standard user defaults, where the base header saves
 * it when a refresh ends. Layout stacks the labels, or gives the state label the whole header when
 * the time label is hidden.
 */
#include "platformsdk/uikit/TQRefreshStateHeader.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platformsdk/uikit/NSBundle+TQRefresh.h"
#include "platformsdk/uikit/UILabel+TQRefresh.h"
#include "platformsdk/uikit/UIView+TQExtension.h"

using namespace TQExtension;

const std::shared_ptr<ui::Label>& TQRefreshStateHeader::stateLabel() {
  if (!stateLabel_) {
    stateLabel_ = TQRefresh::TQ_label();
    addSubview(stateLabel_);
  }
  return stateLabel_;
}

const std::shared_ptr<ui::Label>& TQRefreshStateHeader::lastUpdatedTimeLabel() {
  if (!lastUpdatedTimeLabel_) {
    lastUpdatedTimeLabel_ = TQRefresh::TQ_label();
    addSubview(lastUpdatedTimeLabel_);
  }
  return lastUpdatedTimeLabel_;
}

void TQRefreshStateHeader::setTitle(const std::optional<std::string>& title, TQRefreshState state) {
  // No title keeps the one already stored for that state.
  if (!title) return;
  stateTitles_[state] = *title;
  // The label shows the title of the current state, not of the state passed in: storing a
  // refreshing title while idle leaves the idle text showing.
  auto it = stateTitles_.find(this->state());
  stateLabel()->setText(it == stateTitles_.end() ? std::string() : it->second);
}

void TQRefreshStateHeader::setLastUpdatedTimeKey(const std::string& key) {
  TQRefreshHeader::setLastUpdatedTimeKey(key);
  auto label = lastUpdatedTimeLabel();
  // The new key is already stored, but a hidden label gets no text until a later call finds it
  // visible.
  if (label->isHidden()) return;
  auto date = ns::UserDefaults::standardUserDefaults()->objectForKey(key).asDate();
  // A custom text function replaces all the built-in wording. It also runs when no date is stored,
  // and an empty result clears the label.
  if (lastUpdatedTimeText_) {
    label->setText(lastUpdatedTimeText_(date).value_or(""));
    return;
  }
  using TQRefresh::TQ_localizedStringForKey;
  if (!date) {
    label->setText(ns::format("%@%@", TQ_localizedStringForKey("TQRefreshHeaderLastTimeText"),
                              TQ_localizedStringForKey("TQRefreshHeaderNoneLastDateText")));
    return;
  }
  auto calendar = ns::Calendar::currentCalendar();
  auto then = calendar.components(*date);
  auto now = calendar.components(ns::Date(
      std::chrono::duration<double>(ns::Clock::current()->wallNow().time_since_epoch()).count()));
  ns::DateFormatter formatter;
  bool today = false;
  // The whole date decides "today": the same day of another month is not today.
  if (then.year == now.year && then.month == now.month && then.day == now.day) {
    // If now is 2024-05-10, a refresh that day at 09:05 gives the today text and " 09:05", where
    // the leading space separates the two. 2024-04-10 gives "04-10 09:05", and 2023-12-31 gives
    // "2023-12-31 09:05".
    formatter.setDateFormat(" HH:mm");
    today = true;
  } else if (then.year == now.year) {
    formatter.setDateFormat("MM-dd HH:mm");
  } else {
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
  }
  label->setText(
      ns::format("%@%@%@", TQ_localizedStringForKey("TQRefreshHeaderLastTimeText"),
                 today ? TQ_localizedStringForKey("TQRefreshHeaderDateTodayText") : std::string(),
                 formatter.stringFromDate(*date)));
}

void TQRefreshStateHeader::prepare() {
  // The base sets the time key through the override above, so the time label is created and filled
  // here, before the titles.
  TQRefreshHeader::prepare();
  labelLeftInset_ = 25;
  using TQRefresh::TQ_localizedStringForKey;
  setTitle(TQ_localizedStringForKey("TQRefreshHeaderIdleText"), TQRefreshStateIdle);
  setTitle(TQ_localizedStringForKey("TQRefreshHeaderPullingText"), TQRefreshStatePulling);
  setTitle(TQ_localizedStringForKey("TQRefreshHeaderRefreshingText"), TQRefreshStateRefreshing);
}

void TQRefreshStateHeader::setState(TQRefreshState state) {
  if (this->state() == state) return;
  // The base must go first: when a refresh ends it saves the new time, which the last line of this
  // method then reads back for the label.
  TQRefreshHeader::setState(state);
  auto it = stateTitles_.find(state);
  // A state without a title, such as TQRefreshStateWillRefresh by default, shows empty text.
  stateLabel()->setText(it == stateTitles_.end() ? std::string() : it->second);
  setLastUpdatedTimeKey(lastUpdatedTimeKey());
}

void TQRefreshStateHeader::placeSubviews() {
  TQRefreshHeader::placeSubviews();
  auto label = stateLabel();
  // A hidden state label ends the layout here, so the time label's frame is left alone too.
  if (label->isHidden()) return;
  // Each label is checked separately, so an owner can constrain one and leave the other to this
  // layout.
  bool free = label->constraints().empty();
  auto time = lastUpdatedTimeLabel();
  double w = TQ_w(*this), h = TQ_h(*this);
  if (time->isHidden()) {
    if (free) label->setFrame(bounds());
  } else {
    // A height of 54 gives two rows of 27; the lower row takes whatever remains, so together they
    // fill the header.
    double half = h * 0.5;
    if (free) label->setFrame({{0, 0}, {w, half}});
    if (time->constraints().empty()) time->setFrame({{0, half}, {w, h - half}});
  }
}
