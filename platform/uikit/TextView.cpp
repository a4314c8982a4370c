/*
 * Holds editable attributed text and turns keyboard input, selection and layout requests into
 * changes of it. Input arrives through insertText and deleteBackward, which work only while
 * editing and pass through replace, where the delegate may refuse and observers are told. The
 * setters write the storage directly, without asking or notifying. Editing starts and ends with
 * first responder status, which also drives the keyboard. Measuring methods lay the text out
 * afresh on each call, so nothing computed has to be kept in step with the storage.
 */
#include "platform/uikit/TextView.h"

#include <algorithm>

#include "platform/uikit/Application.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextMetrics.h"
#include "platform/uikit/UiNotifications.h"
#include "platform/uikit/Window.h"

namespace ui {

void TextView::setText(const std::string& text) {
  // The new text takes the typing attributes, with font_ filling in when they name no font. The
  // caret goes to the end, and the marked range is dropped because its offsets belonged to the old
  // text.
  TextAttributes attrs = typingAttributes;
  if (!attrs.count(FontAttributeName)) attrs[FontAttributeName] = font_;
  storage_ = AttributedString(text, attrs);
  selection_ = {storage_.length(), 0};
  marked_.reset();
  setNeedsLayout();
  setNeedsDisplay();
}

void TextView::setAttributedText(const AttributedString& text) {
  storage_ = text;
  selection_ = {storage_.length(), 0};
  marked_.reset();
  setNeedsLayout();
  setNeedsDisplay();
}

void TextView::setFont(const Font& f) {
  font_ = f;
  storage_.addAttribute(FontAttributeName, f, {0, storage_.length()});
  // The typing attributes must change too: setText and replace prefer their font to font_, so
  // later input would otherwise keep the old one.
  typingAttributes[FontAttributeName] = f;
  setNeedsLayout();
}

void TextView::setDelegate(const std::shared_ptr<TextViewDelegate>& d) {
  delegate_ = d;
  ScrollView::setDelegate(d);
}

void TextView::setSelectedRange(Range r) {
  std::size_t n = storage_.length();
  // The location is clamped first, so the unsigned n - location cannot wrap. With 5 units, {3, 10}
  // becomes {3, 2} and {9, 1} becomes {5, 0}.
  r.location = std::min(r.location, n);
  r.length = std::min(r.length, n - r.location);
  if (r == selection_) return;
  selection_ = r;
  if (auto d = delegate_.lock()) d->textViewDidChangeSelection(*this);
}

bool TextView::canBecomeFirstResponder() const { return editable_ && window() != nullptr; }

bool TextView::canResignFirstResponder() const {
  // A forced resign, as View::endEditing(true) makes, skips the delegate's veto.
  if (Responder::resignIsForced()) return true;
  auto d = delegate_.lock();
  return !d || d->textViewShouldEndEditing(const_cast<TextView&>(*this)).value_or(true);
}

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  // Holds a reference so that the view outlives a delegate callback that drops it.
  auto keep = self();
  if (auto d = delegate_.lock()) {
    if (!d->textViewShouldBeginEditing(*this).value_or(true)) return false;
  }
  return Responder::becomeFirstResponder();
}

void TextView::didBecomeFirstResponder() {
  auto keep = self();
  // Set before the callbacks, so a delegate that inserts text right away is not turned down by
  // insertText.
  editing_ = true;
  if (auto d = delegate_.lock()) d->textViewDidBeginEditing(*this);
  postNotification(TextViewTextDidBeginEditingNotification, keep);
  Keyboard::show(inputView);
}

void TextView::didResignFirstResponder() {
  auto keep = self();
  editing_ = false;
  marked_.reset();
  if (auto d = delegate_.lock()) d->textViewDidEndEditing(*this);
  postNotification(TextViewTextDidEndEditingNotification, keep);
  // The keyboard stays up when the resignation is part of a switch to another responder.
  if (!Responder::isSwitchingFirstResponder()) Keyboard::hide();
}

void TextView::reloadInputViews() {
  if (editing_) Keyboard::show(inputView);
}

bool TextView::replace(Range range, const std::string& replacement) {
  auto keep = self();
  std::size_t n = storage_.length();
  range.location = std::min(range.location, n);
  range.length = std::min(range.length, n - range.location);
  // The delegate sees the clamped range and is asked before anything changes, so a refusal leaves
  // text, selection and marked range as they were.
  if (auto d = delegate_.lock()) {
    if (!d->textViewShouldChangeTextInRange(*this, range, replacement).value_or(true)) return false;
  }
  TextAttributes attrs = typingAttributes;
  if (!attrs.count(FontAttributeName)) attrs[FontAttributeName] = font_;
  AttributedString insert(replacement, attrs);
  storage_.replaceCharactersInRange(range, insert);
  // The caret lands behind the inserted text, counted in UTF-16 units: replacing {2, 3} with "ab"
  // puts it at 4.
  selection_ = {range.location + insert.length(), 0};
  marked_.reset();
  setNeedsLayout();
  setNeedsDisplay();
  postNotification(TextViewTextDidChangeNotification, keep);
  if (auto d = delegate_.lock()) {
    d->textViewDidChange(*this);
    d->textViewDidChangeSelection(*this);
  }
  return true;
}

bool TextView::insertText(const std::string& text) {
  if (!editing_) return false;
  if (text == "\n" && enablesReturnKeyAutomatically && storage_.length() == 0) return false;
  return replace(selection_, text);
}

bool TextView::deleteBackward() {
  if (!editing_) return false;
  if (selection_.length > 0) return replace(selection_, "");
  if (selection_.location == 0) return false;
  // A whole grapheme cluster is deleted, so a surrogate pair is not split. The clusters are found
  // in UTF-8, then the last is measured in UTF-16: with the caret at 3 behind "a" and a two-unit
  // emoji, the range removed is {1, 2}.
  std::string before = toUtf8(storage_.units().substr(0, selection_.location));
  auto graphemes = TextMetrics::graphemes(before);
  std::size_t last = graphemes.empty() ? 1 : toUtf16(graphemes.back()).size();
  return replace({selection_.location - last, last}, "");
}

bool TextView::interactWithLinkAtIndex(std::size_t index) {
  Range range;
  auto attrs = storage_.attributesAtIndex(index, &range);
  auto it = attrs.find(LinkAttributeName);
  // A link attribute that holds something other than a string counts as no link.
  if (it == attrs.end() || !std::holds_alternative<std::string>(it->second)) return false;
  const std::string url = std::get<std::string>(it->second);
  auto keep = self();
  if (auto d = delegate_.lock()) {
    if (!d->textViewShouldInteractWithURL(*this, url, range, TextItemInteraction::InvokeDefaultAction).value_or(true)) {
      return false;
    }
  }
  return Application::sharedApplication()->openURL(url);
}

AttributedString TextView::withDefaults() const { return storage_; }

double TextView::containerWidth(double viewWidth) const {
  // With no side insets and a padding of 5, a view 100 wide leaves 90 for text. The result stops
  // at 0, which TextMetrics::layout takes as no wrapping.
  return std::max(0.0, viewWidth - textContainerInset.left - textContainerInset.right - 2 * lineFragmentPadding);
}

cg::Rect TextView::usedRectForTextContainer() const {
  auto l = TextMetrics::layout(storage_, containerWidth(bounds().size.width), 0, LineBreakMode::ByWordWrapping, 0, font_);
  // Empty text still takes up one line of font_. The rectangle leaves out the container inset,
  // which layoutSubviews adds to the content height.
  double h = l.lines.empty() ? font_.lineHeight() : l.size.height;
  return cg::RectMake(lineFragmentPadding, 0, l.size.width, h);
}

cg::Rect TextView::caretRectForPosition(std::size_t index) const {
  index = std::min(index, storage_.length());
  double width = containerWidth(bounds().size.width);
  // Lay out the text before the caret: the caret sits at the end of its last line.
  AttributedString before = storage_.attributedSubstringFromRange({0, index});
  // With 10-point text "ab", a top inset of 8, no left inset and a padding of 5, the caret's x is
  // 5 + 10 = 15 and its y is 8. With nothing before the caret, it takes the first line's start and
  // font_'s line height.
  auto l = TextMetrics::layout(before, width, 0, LineBreakMode::ByWordWrapping, 0, font_);
  double lineHeight = font_.lineHeight();
  double x = 0, y = 0;
  if (!l.lines.empty()) {
    const auto& last = l.lines.back();
    y = l.size.height - last.height;
    x = last.width;
    lineHeight = last.height;
    // After a hard break the caret starts the next line.
    char16_t c = index > 0 ? storage_.units()[index - 1] : 0;
    if (c == u'\n' || c == 0x2029 || c == 0x2028) {
      y = l.size.height;
      x = 0;
    }
  }
  return cg::RectMake(textContainerInset.left + lineFragmentPadding + x, textContainerInset.top + y, 2, lineHeight);
}

cg::Size TextView::sizeThatFits(cg::Size size) const {
  auto l = TextMetrics::layout(storage_, containerWidth(size.width), 0, LineBreakMode::ByWordWrapping, 0, font_);
  double h = l.lines.empty() ? font_.lineHeight() : l.size.height;
  // The offered width is handed back unchanged; the text decides just the height.
  return {size.width, ceilToPixel(h + textContainerInset.top + textContainerInset.bottom)};
}

void TextView::layoutSubviews() {
  ScrollView::layoutSubviews();
  cg::Rect used = usedRectForTextContainer();
  setContentSize({bounds().size.width, used.size.height + textContainerInset.top + textContainerInset.bottom});
}

void TextView::touchesEnded(const Touches& touches, const Event* event) {
  // Only a touch lifted inside the view starts editing, and becomeFirstResponder still applies the
  // editable, window and delegate checks.
  if (!touches.empty() && pointInside(touches.front()->locationInView(self()), event) && !isFirstResponder()) {
    becomeFirstResponder();
  }
}

}  // namespace ui
