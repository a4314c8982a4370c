/*
 * Builds an alert box in a window of its own, and takes it down again while reporting to a
 * delegate. The titles in buttons_ are the model: show() has rebuildButtons() turn them into
 * Button views, lays the box out, puts it into a new window and adds it to the process-wide
 * shown() list. Each button's handler leads to dismissWithClickedButtonIndex(), which undoes all
 * that. After a rebuild a title and its button share one position in buttons_ and buttonViews_,
 * and the index given to the delegate is that position.
 */
#include "platform/uikit/AlertView.h"

#include <algorithm>

#include "platform/uikit/AlertLook.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"

namespace ui {

namespace {
// Holds strong references, so an alert stays alive while it shows even if its caller drops it.
std::vector<std::shared_ptr<AlertView>>& shown() {
  static std::vector<std::shared_ptr<AlertView>> s;
  return s;
}
constexpr double kWidth = 270;
}  // namespace

// The height starts at 0 because layoutSubviews() works it out. The cancel title goes in first:
// "Cancel" with {"A", "B"} gives indexes 0, 1 and 2, while without it "A" is 0 and cancelIndex_
// stays -1.
AlertView::AlertView(const std::string& title, const std::string& message,
                     const std::shared_ptr<AlertViewDelegate>& delegate,
                     const std::optional<std::string>& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles)
    : View(cg::RectMake(0, 0, kWidth, 0)),
      title_(title),
      message_(message),
      delegate_(delegate),
      titleLabel_(std::make_shared<Label>()),
      messageLabel_(std::make_shared<Label>()) {
  if (cancelButtonTitle) {
    buttons_.push_back(*cancelButtonTitle);
    cancelIndex_ = 0;
  }
  for (const auto& t : otherButtonTitles) buttons_.push_back(t);
}

long AlertView::addButtonWithTitle(const std::string& title) {
  buttons_.push_back(title);
  if (visible_) rebuildButtons();
  return static_cast<long>(buttons_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(long index) const {
  if (index < 0 || index >= numberOfButtons()) return "";
  return buttons_[static_cast<std::size_t>(index)];
}

std::shared_ptr<Button> AlertView::buttonAtIndex(long index) const {
  if (!visible_ || index < 0 || index >= static_cast<long>(buttonViews_.size())) return nullptr;
  return buttonViews_[static_cast<std::size_t>(index)];
}

// Skips the cancel button wherever setCancelButtonIndex() put it: with three buttons, cancel at 0
// gives 1 and cancel at 2 gives 0. An alert with only a cancel button gives -1, which callers must
// check before indexing.
long AlertView::firstOtherButtonIndex() const {
  for (long i = 0; i < numberOfButtons(); ++i) {
    if (i != cancelIndex_) return i;
  }
  return -1;
}

void AlertView::setAlertViewStyle(AlertViewStyle s) {
  style_ = s;
  fields_.clear();
  auto add = [this](bool secure) {
    auto f = std::make_shared<TextField>(cg::RectMake(0, 0, kWidth - 32, AlertLook::kFieldHeight));
    AlertLook::styleField(*f);
    f->setSecureTextEntry(secure);
    fields_.push_back(f);
  };
  switch (s) {
    case AlertViewStyle::Default: break;
    case AlertViewStyle::SecureTextInput: add(true); break;
    case AlertViewStyle::PlainTextInput: add(false); break;
    // The order fixes the indexes for textFieldAtIndex(): 0 is the plain field, 1 the secure one.
    case AlertViewStyle::LoginAndPasswordInput:
      add(false);
      add(true);
      break;
  }
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(long index) const {
  if (index < 0 || index >= static_cast<long>(fields_.size())) return nullptr;
  return fields_[static_cast<std::size_t>(index)];
}

void AlertView::rebuildButtons() {
  for (auto& b : buttonViews_) b->removeFromSuperview();
  buttonViews_.clear();
  // The alert owns its buttons, so a strong pointer captured in their handlers would form a cycle
  // and keep the alert alive for good.
  std::weak_ptr<AlertView> weak = std::static_pointer_cast<AlertView>(self());
  for (long i = 0; i < numberOfButtons(); ++i) {
    auto b = Button::buttonWithType(ButtonType::System);
    b->setTitle(buttons_[static_cast<std::size_t>(i)], ControlStateNormal);
    AlertLook::styleButton(*b);
    b->addTarget(nullptr, [weak, i](Control&) {
      if (auto a = weak.lock()) a->dismissWithClickedButtonIndex(i, true);
    }, ControlEventTouchUpInside);
    buttonViews_.push_back(b);
    addSubview(b);
  }
  // The delegate is asked here, on each rebuild; without a delegate or an answer the button is
  // enabled.
  if (auto d = delegate_.lock(); d && firstOtherButtonIndex() >= 0) {
    bool enabled = d->alertViewShouldEnableFirstOtherButton(*this).value_or(true);
    buttonViews_[static_cast<std::size_t>(firstOtherButtonIndex())]->setEnabled(enabled);
  }
  setNeedsLayout();
}

// Stacks the parts downwards, with y as the next free top edge. A title 20 high ends at 40, so the
// message starts at 44; if that is 16 high it ends at 60, and the fields, or the buttons when
// there are none, start at 72.
void AlertView::layoutSubviews() {
  double y = 20, inner = kWidth - 32;
  titleLabel_->setFrame(cg::RectMake(16, y, inner, titleLabel_->sizeThatFits({inner, 0}).height));
  y = cg::RectGetMaxY(titleLabel_->frame()) + 4;
  messageLabel_->setFrame(cg::RectMake(16, y, inner, messageLabel_->sizeThatFits({inner, 0}).height));
  y = cg::RectGetMaxY(messageLabel_->frame()) + 12;
  for (auto& f : fields_) {
    f->setFrame(cg::RectMake(16, y, inner, AlertLook::kFieldHeight));
    y += AlertLook::kFieldHeight + 4;
  }
  if (!fields_.empty()) y += 8;
  // Two buttons side by side, otherwise one per row.
  y = AlertLook::layoutButtons(*this, buttonViews_, y, kWidth, true, lines_);
  cg::Rect f = frame();
  if (f.size.height != y) {
    // Putting the old centre back makes the box grow or shrink evenly about its middle, for
    // example when a button is added while it shows.
    cg::Point c = center();
    setBounds(cg::RectMake(0, 0, kWidth, y));
    setCenter(c);
  }
}

void AlertView::show() {
  if (visible_) return;
  auto keep = std::static_pointer_cast<AlertView>(self());
  // Asked before the texts, fields and buttons are read, so the delegate can still change them
  // here and have the change shown.
  if (auto d = delegate_.lock()) d->willPresentAlertView(*this);
  titleLabel_->setText(title_);
  titleLabel_->setFont(Font::boldSystemFontOfSize(17));
  titleLabel_->setNumberOfLines(0);
  titleLabel_->setTextAlignment(TextAlignment::Center);
  messageLabel_->setText(message_);
  messageLabel_->setFont(Font::systemFontOfSize(13));
  messageLabel_->setNumberOfLines(0);
  messageLabel_->setTextAlignment(TextAlignment::Center);
  if (!titleLabel_->superview()) addSubview(titleLabel_);
  if (!messageLabel_->superview()) addSubview(messageLabel_);
  for (auto& f : fields_) addSubview(f);
  rebuildButtons();
  // Run directly rather than left to a later pass, so the box has its final height before it is
  // styled and centred.
  layoutSubviews();
  AlertLook::styleBox(*this);
  window_ = std::make_shared<Window>();
  window_->setWindowLevel(WindowLevelAlert);
  window_->setBackgroundColor(Color::colorWithWhite(0, 0.3));
  cg::Rect b = window_->bounds();
  setCenter({cg::RectGetMidX(b), cg::RectGetMidY(b)});
  window_->addSubview(keep);
  // Set before didPresentAlertView, so the delegate can already use buttonAtIndex() and find the
  // alert in the shown list.
  visible_ = true;
  shown().push_back(keep);
  window_->setHidden(false);
  if (!fields_.empty()) fields_.front()->becomeFirstResponder();
  if (auto d = delegate_.lock()) d->didPresentAlertView(*this);
}

void AlertView::dismissWithClickedButtonIndex(long index, bool) {
  if (!visible_) return;
  // The window and the shown list may hold the last references and both let go below; this one
  // keeps the alert valid until the last delegate call. The delegate is locked once for the same
  // reason, so one object gets all the calls.
  auto keep = std::static_pointer_cast<AlertView>(self());
  auto d = delegate_.lock();
  // An index of no button (-1 when there is no cancel button) still takes the alert down.
  if (d && index >= 0 && index < numberOfButtons()) d->alertViewClickedButtonAtIndex(*this, index);
  if (d) d->alertViewWillDismissWithButtonIndex(*this, index);
  endEditing(true);
  removeFromSuperview();
  if (window_) window_->setHidden(true);
  window_.reset();
  // Cleared before did-dismiss, so a delegate can call show() on the same alert from there without
  // hitting the early return.
  visible_ = false;
  auto& s = shown();
  s.erase(std::remove(s.begin(), s.end(), keep), s.end());
  if (d) d->alertViewDidDismissWithButtonIndex(*this, index);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlertViews() { return shown(); }

void AlertView::resetForTesting() {
  // Takes the list over first, which keeps the alerts alive through the loop. No delegate is
  // called.
  auto all = std::move(shown());
  shown().clear();
  for (auto& a : all) {
    a->removeFromSuperview();
    if (a->window_) a->window_->setHidden(true);
    a->window_.reset();
    a->visible_ = false;
  }
}

}  // namespace ui
