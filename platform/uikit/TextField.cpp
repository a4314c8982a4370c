/*
 * Keeps a text field's text, selection and editing state in step as the responder chain, touches
 * and keyboard input act on it. Becoming and resigning first responder switch editing on and off,
 * and typed or deleted text goes through replace(), where the delegate can refuse it. Text is
 * stored as UTF-8 but edited as UTF-16, because ranges count UTF-16 units. Methods that call
 * handlers mostly hold self() in `keep`, so the field outlives a handler that lets go of it.
 */
#include "platform/uikit/TextField.h"

#include <algorithm>

#include "platform/uikit/Keyboard.h"
#include "platform/uikit/TextMetrics.h"
#include "platform/uikit/UiNotifications.h"
#include "platform/uikit/Window.h"

namespace ui {

void TextField::setText(const std::string& text) {
  text_ = text;
  std::size_t n = textLength();
  selection_ = {n, 0};
  setNeedsDisplay();
}

std::size_t TextField::textLength() const { return toUtf16(text_).size(); }

void TextField::setSelectedRange(Range r) {
  std::size_t n = textLength();
  // The location must be clamped first, or the unsigned n - r.location could wrap round. With 5
  // units, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
  r.location = std::min(r.location, n);
  r.length = std::min(r.length, n - r.location);
  selection_ = r;
}

bool TextField::canBecomeFirstResponder() const { return isEnabled() && window() != nullptr; }

bool TextField::canResignFirstResponder() const {
  // A forced resignation doesn't ask the delegate. Otherwise a missing delegate, or one that gives
  // no answer, means yes.
  if (Responder::resignIsForced()) return true;
  auto d = delegate_.lock();
  if (!d) return true;
  return d->textFieldShouldEndEditing(const_cast<TextField&>(*this)).value_or(true);
}

void TextField::didBecomeFirstResponder() {
  auto keep = self();
  // Set before any handler runs, since insertText() and deleteBackward() refuse input while it is
  // false. Handlers also see the text already cleared and the caret at its end.
  editing_ = true;
  if (clearsOnBeginEditing) text_.clear();
  selection_ = {textLength(), 0};
  sendActionsForControlEvents(ControlEventEditingDidBegin);
  if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(*this);
  postNotification(TextFieldTextDidBeginEditingNotification, keep);
  Keyboard::show(inputView);
}

void TextField::didResignFirstResponder() {
  auto keep = self();
  editing_ = false;
  sendActionsForControlEvents(ControlEventEditingDidEnd);
  if (auto d = delegate_.lock()) d->textFieldDidEndEditing(*this);
  postNotification(TextFieldTextDidEndEditingNotification, keep);
  // When another responder is taking over, the keyboard is left alone here rather than hidden in
  // between.
  if (!Responder::isSwitchingFirstResponder()) Keyboard::hide();
}

// The range is clamped before the delegate sees it. A refusal returns false with nothing changed.
// Replacing {1, 2} of "abcd" with "XYZ" gives "aXYZd" and puts the caret at 4, after the inserted
// text.
bool TextField::replace(Range range, const std::string& replacement) {
  auto keep = self();
  std::u16string units = toUtf16(text_);
  range.location = std::min(range.location, units.size());
  range.length = std::min(range.length, units.size() - range.location);
  if (auto d = delegate_.lock()) {
    if (!d->textFieldShouldChangeCharactersInRange(*this, range, replacement).value_or(true)) return false;
  }
  std::u16string insert = toUtf16(replacement);
  units.replace(range.location, range.length, insert);
  text_ = toUtf8(units);
  selection_ = {range.location + insert.size(), 0};
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEventEditingChanged);
  postNotification(TextFieldTextDidChangeNotification, keep);
  return true;
}

bool TextField::insertText(const std::string& text) {
  if (!editing_) return false;
  return replace(selection_, text);
}

bool TextField::deleteBackward() {
  if (!editing_) return false;
  if (selection_.length > 0) return replace(selection_, "");
  if (selection_.location == 0) return false;
  // The grapheme cluster before the caret goes as a whole (an emoji is several units).
  std::u16string units = toUtf16(text_);
  std::string before = toUtf8(units.substr(0, selection_.location));
  auto graphemes = TextMetrics::graphemes(before);
  // Ranges need the cluster's size in UTF-16 units, not bytes: with the caret at 5 after a
  // two-unit emoji, the range removed is {3, 2}.
  std::size_t last = graphemes.empty() ? 1 : toUtf16(graphemes.back()).size();
  return replace({selection_.location - last, last}, "");
}

bool TextField::pressReturn() {
  if (!editing_) return false;
  if (enablesReturnKeyAutomatically && text_.empty()) return false;
  auto keep = self();
  bool go = true;
  if (auto d = delegate_.lock()) go = d->textFieldShouldReturn(*this).value_or(true);
  if (!go) return false;
  sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
  // Return ends editing only if some target is registered for the end-on-exit event; otherwise the
  // field stays first responder.
  if (allControlEvents() & ControlEventEditingDidEndOnExit) resignFirstResponder();
  return true;
}

bool TextField::clear() {
  auto keep = self();
  if (auto d = delegate_.lock()) {
    if (!d->textFieldShouldClear(*this).value_or(true)) return false;
  }
  text_.clear();
  selection_ = {0, 0};
  // Outside editing the text is emptied without a change event or notification.
  if (editing_) {
    sendActionsForControlEvents(ControlEventEditingChanged);
    postNotification(TextFieldTextDidChangeNotification, keep);
  }
  return true;
}

void TextField::touchesEnded(const Touches& touches, const Event* event) {
  // Worked out before the base class handles the touch, because that may end the tracking this
  // test depends on.
  bool inside = isTracking() && !touches.empty() && pointInside(touches.front()->locationInView(self()), event);
  Control::touchesEnded(touches, event);
  if (inside && !isFirstResponder()) becomeFirstResponder();
}

bool TextField::becomeFirstResponder() {
  // A field that is already first responder answers yes without asking the delegate again.
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto keep = self();
  if (auto d = delegate_.lock()) {
    if (!d->textFieldShouldBeginEditing(*this).value_or(true)) return false;
  }
  return Responder::becomeFirstResponder();
}

cg::Size TextField::sizeThatFits(cg::Size) const {
  const std::string& shown = text_.empty() ? placeholder_ : text_;
  double w = TextMetrics::widthOfText(shown, font_);
  double pad = borderStyle == TextBorderStyle::RoundedRect ? 14 : 0;
  return {w + pad, font_.lineHeight() + pad};
}

}  // namespace ui
