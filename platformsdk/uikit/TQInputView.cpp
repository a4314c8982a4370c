/*
 * Runs the comment bar around one text view: edits typed by the user and edits made by the emoji
 * keyboard both end in textViewDidChange, which restyles the text, measures it and moves the
 * frame. Two fields steer this: keepsPreMode_ decides whether heightThatFits gives the fixed 44
 * points or a measured height, and keyboardType_ records which keyboard is chosen. The keyboard
 * notifications place the bar inside its parent, so they do nothing until it has one. Accessors
 * build each part on first use, but the parts are attached only once a shared pointer owns the
 * bar.
 */
#include "platformsdk/uikit/TQInputView.h"

#include <algorithm>
#include <limits>

#include "platform/foundation/Icu.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"
#include "platformsdk/uikit/NSAttributedString+PPAddition.h"
#include "platformsdk/uikit/PPGeometry.h"
#include "platformsdk/uikit/UIColor+PPAdditions.h"
#include "platformsdk/uikit/UIImage+TQColor.h"

namespace {

// A string that doesn't parse as a colour gives the clear colour, so a mistyped constant shows up
// as an invisible element, not as a crash.
ui::Color hex(const char* text) {
  return PPAdditions::pp_colorWithRGBString(std::string(text)).value_or(ui::Color::clearColor());
}

ui::Font textFont() { return ui::Font::systemFontOfSize(16); }

// The emoji that may end at the caret: a flag, an emoji with a skin tone, one with the emoji
// presentation selector, or a single emoji.
const std::shared_ptr<const ns::icu::Regex>& emojiPattern() {
  // The longer forms stand before the bare emoji because alternation takes the first branch that
  // fits; with the bare one first, a skin tone or selector would be left out of the match.
  static const std::string e = "[\\u2600-\\u27BF\\U0001F300-\\U0001F77F\\U0001F900-\\U0001F9FF]";
  static const auto regex =
      ns::icu::Regex::create("[\\U0001F1E6-\\U0001F1FF][\\U0001F1E6-\\U0001F1FF]|" + e +
                             "[\\U0001F3FB-\\U0001F3FF]|" + e + "\\uFE0F|" + e);
  return regex;
}

// UTF-16 length of the last grapheme cluster of `text`.
std::size_t lastClusterLength(const std::u16string& before) {
  // The boundaries are UTF-8 byte offsets, so the last cluster is converted back to count UTF-16
  // units. For "a😀" they are 0, 1 and 5: the cluster starts at byte 1 and its four bytes make 2
  // units.
  if (before.empty()) return 0;
  std::string utf8 = ui::toUtf8(before);
  auto bounds = ns::icu::graphemeBoundaries(utf8);
  if (bounds.size() < 2) return 1;
  std::size_t start = bounds[bounds.size() - 2];
  return ui::toUtf16(utf8.substr(start)).size();
}

}  // namespace

TQInputView::TQInputView(cg::Rect frame) : ui::View(frame) {
  setContentMode(ui::ViewContentMode::Redraw);
  setExclusiveTouch(true);
  setBackgroundColor(ui::Color::whiteColor());
  keyboardType_ = TQInputKeyboardTypeSystem;
  keepsPreMode_ = true;
  // Built now, attached once the bar is owned.
  bgView();
  textView();
  emojiBtn();
  sendBtn();
  // Removed in the destructor, so the raw pointer never outlives the bar.
  auto center = ns::NotificationCenter::defaultCenter();
  center->addObserver(this, std::string(ui::KeyboardWillShowNotification), nullptr,
                      [this](const ns::Notification& n) { keyboardWillShow(n); });
  center->addObserver(this, std::string(ui::KeyboardWillHideNotification), nullptr,
                      [this](const ns::Notification& n) { keyboardWillHide(n); });
}

TQInputView::~TQInputView() {
  ns::NotificationCenter::defaultCenter()->removeObserver(this);
  // Expires the delegate pointers that share this count before the members go, so a text view or
  // emoji keyboard kept alive elsewhere can't call into a dead bar. The button actions hold a raw
  // `this` and are removed for the same reason.
  alive_.reset();
  if (emojiBtn_) emojiBtn_->removeTarget(nullptr, ui::ControlEventAllEvents);
  if (sendBtn_) sendBtn_->removeTarget(nullptr, ui::ControlEventAllEvents);
}

// Does nothing during construction, when no shared pointer owns the bar yet, and nothing once the
// parts are in. That lets setFrame, layoutSubviews and willMoveToSuperview all call it freely. The
// background goes in first so that it lies under the text.
void TQInputView::attachParts() {
  if (weak_from_this().expired() || bgView()->superview()) return;
  addSubview(bgView());
  addSubview(textView());
  addSubview(emojiBtn());
  addSubview(sendBtn());
}

void TQInputView::willMoveToSuperview(const ui::ViewPtr& newSuperview) {
  ui::View::willMoveToSuperview(newSuperview);
  attachParts();
}

const std::shared_ptr<TQStickerTextView>& TQInputView::textView() {
  if (!textView_) {
    textView_ = std::make_shared<TQStickerTextView>(cg::RectZero);
    textView_->setBackgroundColor(ui::Color::clearColor());
    textView_->setFont(textFont());
    textView_->scrollsToTop = false;
    textView_->returnKeyType = ui::ReturnKeyType::Send;
    textView_->enablesReturnKeyAutomatically = true;
    textView_->textContainerInset = cg::EdgeInsetsZero;
    textView_->setPlaceholder("请输入评论内容");
    textView_->setPlaceholderColor(hex("#B4B4B4"));
    // An aliasing pointer: it points to this bar but shares the count of alive_, so it doesn't own
    // the bar. The cast picks the right base subobject, which multiple inheritance may place at
    // another address.
    textView_->setDelegate(
        std::shared_ptr<ui::TextViewDelegate>(alive_, static_cast<ui::TextViewDelegate*>(this)));
  }
  return textView_;
}

// Not a child of the bar: keyboardWillShow puts it into the parent just below the bar, and
// setFrame sizes it in the parent's coordinates.
const std::shared_ptr<ui::View>& TQInputView::bottomBGView() {
  if (!bottomBGView_) {
    bottomBGView_ = std::make_shared<ui::View>(cg::RectZero);
    bottomBGView_->setBackgroundColor(ui::Color::whiteColor());
  }
  return bottomBGView_;
}

const std::shared_ptr<PPButton>& TQInputView::emojiBtn() {
  if (!emojiBtn_) {
    emojiBtn_ = std::make_shared<PPButton>(cg::RectZero);
    emojiBtn_->setImage(TQColor::sdkImageNamed("tq_tab_emoji0.png"), ui::ControlStateNormal);
    emojiBtn_->touchInsets = cg::EdgeInsetsMake(-12, -20, -12, -20);
    // The destructor removes this action.
    emojiBtn_->addTarget(
        nullptr, [this](ui::Control& s) { toggleKeyboardDidClick(s); },
        ui::ControlEventTouchUpInside);
  }
  return emojiBtn_;
}

const std::shared_ptr<ui::Button>& TQInputView::sendBtn() {
  if (!sendBtn_) {
    sendBtn_ = std::make_shared<ui::Button>(cg::RectZero, ui::ButtonType::System);
    sendBtn_->setTitle("发送", ui::ControlStateNormal);
    sendBtn_->setTitleColor(hex("#6137E7"), ui::ControlStateNormal);
    sendBtn_->titleLabel()->setFont(ui::Font::systemFontOfSize(17, ui::FontWeight::Medium));
    sendBtn_->addTarget(
        nullptr, [this](ui::Control&) { doSendBtnClick(); }, ui::ControlEventTouchUpInside);
  }
  return sendBtn_;
}

const std::shared_ptr<ui::View>& TQInputView::bgView() {
  if (!bgView_) {
    bgView_ = std::make_shared<ui::View>(cg::RectZero);
    bgView_->setBackgroundColor(hex("#f0f0f0"));
    bgView_->layer()->cornerRadius = 3;
    bgView_->setClipsToBounds(true);
  }
  return bgView_;
}

// Built at the first switch to emoji, with the width the bar has at that moment; later calls
// return the same keyboard.
const std::shared_ptr<TQStickerKeyboard>& TQInputView::stickerKeyboard() {
  if (!stickerKeyboard_) {
    stickerKeyboard_ = std::make_shared<TQStickerKeyboard>(
        cg::RectMake(0, 0, frame().size.width, TQStickerKeyboard::heightThatFits()));
    stickerKeyboard_->setDelegate(std::shared_ptr<TQStickerKeyboardDelegate>(
        alive_, static_cast<TQStickerKeyboardDelegate*>(this)));
  }
  return stickerKeyboard_;
}

// Reads the backing strings rather than the displayed characters, so text inserted with a backing
// string comes back as that string. Before the text view exists the result is empty, and this
// const method doesn't create it.
std::string TQInputView::plainText() const {
  if (!textView_) return "";
  const auto& text = textView_->attributedText();
  return PPAddition::pp_plainTextForRange(text, PPAddition::pp_rangeOfAll(text)).value_or("");
}

void TQInputView::clearText() {
  // Holds the bar for the whole call, since ending editing reaches the delegate, which may drop
  // the last outside reference. Other methods that reach the delegate do the same.
  auto keep = self();
  textView()->setText("");
  textView()->setFont(textFont());
  if (textView()->isFirstResponder()) resignFirstResponder();
}

double TQInputView::heightWithLine(int lines) {
  ui::TextAttributes attrs;
  attrs[ui::FontAttributeName] = textFont();
  double width = textView()->frame().size.width;
  double line =
      ui::boundingRectWithSize("", {width, std::numeric_limits<double>::max()}, attrs).size.height;
  if (line <= 0) line = textFont().lineHeight();  // an empty string still takes one line
  // The 5 is the line spacing set in refreshTextUI; change both together. With a 20-point line,
  // four lines take 4 * 20 + 3 * 5 = 95.
  return lines * line + (lines - 1) * 5;
}

// While editing, the text height is held between one and four lines, plus 12.5 above and below,
// the same 25 that frameTextView takes off. With 20-point lines the bar runs from 45 to 120
// points; longer text scrolls.
double TQInputView::heightThatFits() {
  if (keepsPreMode_) return kCollapsedHeight;
  double used = textView()->usedRectForTextContainer().size.height;
  return std::min(std::max(heightWithLine(1), used), heightWithLine(4)) + 12.5 + 12.5;
}

void TQInputView::setFrame(cg::Rect f, bool animated) {
  if (f == frame()) return;
  auto& tv = textView();
  // Brings the caret into view before the size changes, so that the line being typed stays visible
  // once the text passes four lines.
  tv->scrollRectToVisible(tv->caretRectForPosition(tv->selectedRange().location), false);
  auto apply = [this, f] {
    setFrame(f);
    setNeedsLayout();
  };
  if (animated) {
    ui::View::animateWithDuration(0.25, 0, ui::ViewAnimationOptionBeginFromCurrentState, apply,
                                  nullptr);
  } else {
    apply();
  }
}

bool TQInputView::isFirstResponder() const { return textView_ && textView_->isFirstResponder(); }

bool TQInputView::resignFirstResponder() {
  auto keep = self();
  // Set before the keyboard goes, so that heightThatFits already gives the collapsed height when
  // keyboardWillHide asks for it.
  keepsPreMode_ = true;
  // Leaves keyboardType_ at None, so the next start of editing counts as a change and sets up the
  // system keyboard again.
  changeKeyboardTo(TQInputKeyboardTypeNone);
  ui::View::resignFirstResponder();
  setNeedsLayout();
  return textView()->resignFirstResponder();
}

void TQInputView::setFrame(cg::Rect f) {
  ui::View::setFrame(f);
  attachParts();
  double maxY = cg::RectGetMaxY(f);
  // Fills the space from the bar's bottom edge to the bottom of the screen. For a bar ending at
  // 644 on an 812-point screen that is 168 points.
  bottomBGView()->setFrame(
      cg::RectMake(0, maxY, f.size.width, ui::Screen::mainScreen()->bounds().size.height - maxY));
}

cg::Rect TQInputView::frameSendBtn() {
  cg::Rect f = frame();
  // Measured from the bottom edge, so the button stays on the last line as the bar grows upwards.
  return cg::RectMake(f.origin.x + f.size.width - 5 - 50, f.size.height - 12.5 - 24, 50, 24);
}

cg::Rect TQInputView::frameEmojiBtn() {
  cg::Rect send = sendBtn()->frame();
  return cg::RectMake(send.origin.x - 5 - 24, send.origin.y, 24, 24);
}

cg::Rect TQInputView::frameTextView() {
  double h = frame().size.height;
  // Below 25 points the margins would make the height negative, so the full height is used
  // instead. At 44 points the text view gets 19.
  double height = h - 25 < 0 ? h : h - 25;
  return cg::RectMake(10, 12.5, emojiBtn()->frame().origin.x - 20, height);
}

cg::Rect TQInputView::frameBgView() {
  return cg::RectMake(10, 5, textView()->frame().size.width, frame().size.height - 10);
}

void TQInputView::layoutSubviews() {
  ui::View::layoutSubviews();
  attachParts();
  // The order matters: the emoji button is placed from the send button's frame, the text view from
  // the emoji button's, the background from the text view's. With a 375-point bar at x = 0, send
  // starts at 320, emoji at 291, and the text is 271 wide.
  sendBtn()->setFrame(frameSendBtn());
  emojiBtn()->setFrame(frameEmojiBtn());
  textView()->setFrame(frameTextView());
  bgView()->setFrame(frameBgView());
  refreshTextUI();
}

bool TQInputView::pointInside(cg::Point p, const ui::Event* event) const {
  // While editing, the bar takes every touch no view above it takes, to end editing on it.
  if (isFirstResponder()) return true;
  return ui::View::pointInside(p, event);
}

// Second half of the rule in pointInside: while editing, touches outside the bounds arrive here
// too and end editing, while those on the bar itself go on to the base class.
void TQInputView::touchesBegan(const ui::Touches& touches, const ui::Event* event) {
  if (!touches.empty()) {
    cg::Point p = touches.front()->locationInView(self());
    cg::Rect b = bounds();
    if (p.x >= 0 && p.y >= 0 && p.x < b.size.width && p.y < b.size.height) {
      ui::View::touchesBegan(touches, event);
      return;
    }
  }
  if (isFirstResponder()) resignFirstResponder();
}

std::optional<bool> TQInputView::textViewShouldBeginEditing(ui::TextView&) {
  auto keep = self();
  // Cleared before the keyboard appears, so that keyboardWillShow places the bar at its measured
  // height.
  keepsPreMode_ = false;
  changeKeyboardTo(TQInputKeyboardTypeSystem);
  bool begin = true;
  if (auto d = delegate()) begin = d->inputViewShouldBeginEditing(*this).value_or(true);
  // Refused: editing never begins (nor ends), so the bar stays collapsed.
  if (!begin) keepsPreMode_ = true;
  return begin;
}

std::optional<bool> TQInputView::textViewShouldChangeTextInRange(ui::TextView&, ui::Range,
                                                                 const std::string& text) {
  // The Return key arrives as a lone newline; it sends the comment and is kept out of the text.
  // Pasted text that merely contains a newline is let through.
  if (text == "\n") {
    sendToDelegate();
    return false;
  }
  return true;
}

void TQInputView::textViewDidEndEditing(ui::TextView&) {
  auto keep = self();
  // Set here as well because the text view can lose focus without going through the bar's
  // resignFirstResponder.
  keepsPreMode_ = true;
  if (auto parent = superview()) {
    cg::Rect f = frame();
    setFrame(cg::RectMake(f.origin.x,
                          parent->bounds().size.height - kCollapsedHeight - bottomSafeInset(parent),
                          f.size.width, kCollapsedHeight));
  }
  if (auto d = delegate()) d->inputViewDidEndEditing(*this);
}

void TQInputView::textViewDidChange(ui::TextView&) {
  auto keep = self();
  // Restyling comes before measuring, since font and line spacing decide the height.
  refreshTextUI();
  double b = heightThatFits();
  cg::Rect f = frame();
  // Keeps the bottom edge still so the bar grows upwards: with the edge at 445 and a new height of
  // 70, the top moves to 375.
  setFrame(cg::RectMake(f.origin.x, cg::RectGetMaxY(f) - b, f.size.width, b), true);
  if (!keepsPreMode_) textView()->setFrame(frameTextView());
  if (auto d = delegate()) d->inputViewDidChange(*this);
}

void TQInputView::sendToDelegate() {
  auto keep = self();
  if (auto d = delegate()) d->inputViewDidClickSendButton(*this);
}

void TQInputView::doSendBtnClick() { sendToDelegate(); }

bool TQInputView::stickerKeyboardDidClickSendButton(TQStickerKeyboard&) {
  sendToDelegate();
  return true;
}

bool TQInputView::stickerKeyboardDidClickEmoji(TQStickerKeyboard&, const TQEmojiPtr& emoji) {
  if (!emoji) return true;
  auto keep = self();
  auto& tv = textView();
  ui::Range selection = tv->selectedRange();
  ui::AttributedString insert(emoji->image);
  // Records the character as the backing string of the inserted text, which is what plainText
  // later reads.
  PPAddition::pp_setTextBackedString(insert, PPTextBackedString::stringWithString(emoji->image),
                                     PPAddition::pp_rangeOfAll(insert));
  ui::AttributedString text = tv->attributedText();
  text.replaceCharactersInRange(selection, insert);
  tv->setAttributedText(text);
  tv->setSelectedRange({selection.location + insert.length(), 0});
  // Called directly so that an emoji gets the same restyling, resizing and delegate call as typed
  // text.
  textViewDidChange(*tv);
  return true;
}

bool TQInputView::stickerKeyboardDidClickDeleteButton(TQStickerKeyboard&) {
  auto keep = self();
  auto& tv = textView();
  ui::Range selection = tv->selectedRange();
  std::size_t p = selection.location;
  if (p == 0 && selection.length == 0) return true;
  ui::AttributedString text = tv->attributedText();
  if (selection.length > 0) {
    text.deleteCharactersInRange(selection);
    tv->setAttributedText(text);
    tv->setSelectedRange({p, 0});
  } else {
    std::size_t m = 0;
    // Looks for a match that ends exactly at the caret. In "a😀" with the caret at 3, the match at
    // 1 with length 2 gives m = 2, leaving "a" and the caret at 1.
    if (const auto& regex = emojiPattern()) {
      std::string plain = text.string();
      for (const auto& match : regex->allMatches(plain)) {
        const auto& r = match.groups.empty() ? std::nullopt : match.groups[0];
        if (r && r->location16 + r->length16 == p) {
          m = r->length16;
          break;
        }
      }
    }
    // Never cut a character or a joined emoji in half: at least the whole cluster before the caret
    // goes (a lone surrogate would have no UTF-8 form when the comment is sent).
    m = std::max(m, lastClusterLength(text.units().substr(0, p)));
    // The early return guarantees p >= 1 here, so the range is valid and p - m can't wrap below
    // zero. For two emoji joined by U+200D the pattern finds only the last 2 units, while the
    // cluster gives all 5.
    m = std::clamp<std::size_t>(m, 1, p);
    text.deleteCharactersInRange({p - m, m});
    tv->setAttributedText(text);
    tv->setSelectedRange({p - m, 0});
  }
  textViewDidChange(*tv);
  return true;
}

// Starting to edit selects the system keyboard in textViewShouldBeginEditing, so a tap on an idle
// bar goes on to the emoji keyboard; further taps alternate between the two.
void TQInputView::toggleKeyboardDidClick(ui::Control&) {
  auto keep = self();
  if (!textView()->isFirstResponder()) {
    textView()->becomeFirstResponder();
    // Editing was refused: no keyboard shows, so there is none to switch.
    if (!textView()->isFirstResponder()) return;
  }
  changeKeyboardTo(keyboardType_ == TQInputKeyboardTypeSystem ? TQInputKeyboardTypeSticker
                                                              : TQInputKeyboardTypeSystem);
}

void TQInputView::changeKeyboardTo(unsigned long type) {
  if (type == keyboardType_) return;
  auto& tv = textView();
  switch (type) {
    case TQInputKeyboardTypeSticker:
      emojiBtn()->setImage(TQColor::sdkImageNamed("tq_tab_emoji1.png"), ui::ControlStateNormal);
      tv->inputView = stickerKeyboard();
      tv->reloadInputViews();
      break;
    case TQInputKeyboardTypeSystem:
      emojiBtn()->setImage(TQColor::sdkImageNamed("tq_tab_emoji0.png"), ui::ControlStateNormal);
      tv->inputView = nullptr;
      tv->reloadInputViews();
      break;
    // No reload here: resignFirstResponder asks for this type just before the text view gives up
    // focus, so there is no keyboard to swap on screen.
    case TQInputKeyboardTypeNone:
      emojiBtn()->setImage(TQColor::sdkImageNamed("tq_tab_emoji0.png"), ui::ControlStateNormal);
      tv->inputView = nullptr;
      break;
    default:
      break;
  }
  keyboardType_ = type;
}

void TQInputView::refreshTextUI() {
  auto& tv = textView();
  // Marked text is input still being composed, for example pinyin; replacing the text now would
  // break off the composition.
  if (tv->attributedText().length() == 0 || tv->markedTextRange()) return;
  ui::Range selection = tv->selectedRange();
  std::size_t oldLength = tv->attributedText().length();
  ui::TextAttributes attrs;
  attrs[ui::FontAttributeName] = textFont();
  attrs[ui::ForegroundColorAttributeName] = hex("#3B3B3B");
  ui::ParagraphStyle style;
  style.lineSpacing = 5;
  attrs[ui::ParagraphStyleAttributeName] = style;
  ui::AttributedString text(plainText(), attrs);
  tv->setAttributedText(text);
  // Keeps the caret's distance from the end: with 10 units before, 12 after and the caret at 6, it
  // moves to 8. Comparing before subtracting keeps the unsigned value from wrapping.
  std::size_t caret = selection.location + text.length() >= oldLength
                          ? selection.location + text.length() - oldLength
                          : 0;
  tv->setSelectedRange({caret, 0});
}

void TQInputView::drawInContext(cg::BitmapContext& context) const {
  // The top border: one device pixel, centred half a pixel below the top edge.
  const double pixel = PPOnePixelWidth();
  context.beginPath();
  context.moveToPoint(0, pixel / 2);
  context.addLineToPoint(bounds().size.width, pixel / 2);
  context.strokePath(hex("#D2D2D2"), pixel);
}

// Gives 0 for a null view and on systems before 11, which have no safe area.
double TQInputView::bottomSafeInset(const ui::ViewPtr& view) const {
  return PPSystemIsAtLeast11() && view ? view->safeAreaInsets().bottom : 0;
}

void TQInputView::keyboardWillShow(const ns::Notification& n) {
  auto parent = superview();
  if (!parent) return;
  auto keep = self();
  if (!bottomBGView()->superview()) parent->insertSubviewBelowSubview(bottomBGView(), self());
  double duration = n.userInfo[ui::KeyboardAnimationDurationUserInfoKey].doubleValue();
  cg::Rect end;
  if (auto rect = n.userInfo[ui::KeyboardFrameEndUserInfoKey].asObject<ui::RectValue>())
    end = rect->rect;
  double b = heightThatFits();
  double t = 0;
  // A parent shorter than the screen is taken to end above its bottom, and t makes up for that
  // strip. With a screen of 812, a parent of 729, a keyboard of 336, b = 45 and t = 83, y is 431,
  // so the bar ends at 476, the keyboard's top.
  if (parent->frame().size.height != ui::Screen::mainScreen()->bounds().size.height) {
    t = 49;
    if (PPSystemIsAtLeast11()) {
      auto key = ui::Application::sharedApplication()->keyWindow();
      t = key && key->safeAreaInsets().bottom > 0 ? 83 : 49;
    }
  }
  double y = parent->frame().size.height - end.size.height - b + t;
  cg::Rect f = frame();
  // The block borrows locals by reference, so it has to run before this method returns, as UIKit's
  // animation blocks do.
  ui::View::animateWithDuration(duration,
                                [&] { setFrame(cg::RectMake(f.origin.x, y, f.size.width, b)); });
}

void TQInputView::keyboardWillHide(const ns::Notification& n) {
  auto parent = superview();
  if (!parent) return;
  auto keep = self();
  if (bottomBGView()->superview()) bottomBGView()->removeFromSuperview();
  double duration = n.userInfo[ui::KeyboardAnimationDurationUserInfoKey].doubleValue();
  // This is 44 once keepsPreMode_ is set; otherwise the bar moves down at the height its text
  // needs.
  double b = heightThatFits();
  double y = parent->bounds().size.height - b - bottomSafeInset(parent);
  cg::Rect f = frame();
  ui::View::animateWithDuration(duration,
                                [&] { setFrame(cg::RectMake(f.origin.x, y, f.size.width, b)); });
}
