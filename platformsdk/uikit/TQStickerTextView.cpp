/*
 * Keeps a placeholder label in step with the text and corrects the scroll position as the text
 * grows. Text set in code and the text-change notification both lead to showPlaceholderIfNeeded,
 * and a layout pass repeats that check before it places the label. The label is made on first use,
 * so methods reach it through its accessor and not through the field. Copy and cut share one
 * plain-text conversion, and cut goes on to edit the text through setAttributedText.
 */
#include "platformsdk/uikit/TQStickerTextView.h"

#include <algorithm>
#include <limits>

#include "platform/device/Pasteboard.h"
#include "platform/foundation/NotificationCenter.h"
#include "platformsdk/uikit/NSAttributedString+PPAddition.h"
#include "platformsdk/uikit/UIScrollView+PPAddition.h"

TQStickerTextView::TQStickerTextView(cg::Rect frame) : ui::TextView(frame) {
  // Removed in the destructor, so the raw pointer never outlives the view.
  ns::NotificationCenter::defaultCenter()->addObserver(
      this, std::string(ui::TextViewTextDidChangeNotification), this,
      [this](const ns::Notification&) { tq_textDidChange(); });
}

TQStickerTextView::~TQStickerTextView() {
  ns::NotificationCenter::defaultCenter()->removeObserver(this);
}

// Creation and attachment are separate steps: a call made before a shared pointer owns the view
// still gets a usable label, and a later call adds it as a subview. It starts hidden until the
// text has been checked.
const std::shared_ptr<ui::Label>& TQStickerTextView::placeholderLabel() {
  if (!placeholderLabel_) {
    placeholderLabel_ = std::make_shared<ui::Label>();
    placeholderLabel_->setBackgroundColor(ui::Color::clearColor());
    placeholderLabel_->setFont(font());
    placeholderLabel_->setHidden(true);
  }
  // A view can take subviews only once it is owned.
  if (!placeholderLabel_->superview() && !weak_from_this().expired()) addSubview(placeholderLabel_);
  return placeholderLabel_;
}

void TQStickerTextView::setFont(const ui::Font& font) {
  ui::TextView::setFont(font);
  placeholderLabel()->setFont(font);
}

void TQStickerTextView::setText(const std::string& text) {
  ui::TextView::setText(text);
  showPlaceholderIfNeeded();
}

void TQStickerTextView::setAttributedText(const ui::AttributedString& text) {
  ui::TextView::setAttributedText(text);
  showPlaceholderIfNeeded();
}

// The layout is forced at once because the label's frame depends on its text, and layoutSubviews
// also decides whether it shows.
void TQStickerTextView::setPlaceholder(const std::string& placeholder) {
  placeholderLabel()->setText(placeholder);
  setNeedsLayout();
  layoutIfNeeded();
}

bool TQStickerTextView::shouldShowPlaceholder() {
  return attributedText().length() == 0 && !placeholderLabel()->text().empty();
}

void TQStickerTextView::showPlaceholderIfNeeded() {
  if (shouldShowPlaceholder()) {
    showPlaceholder();
  } else {
    hidePlaceholder();
  }
}

void TQStickerTextView::showPlaceholder() { placeholderLabel()->setHidden(false); }
void TQStickerTextView::hidePlaceholder() { placeholderLabel()->setHidden(true); }

// The base layout runs first, since the caret and bounds read afterwards depend on it. The label
// goes to the back so that it never covers the text.
void TQStickerTextView::layoutSubviews() {
  ui::TextView::layoutSubviews();
  showPlaceholderIfNeeded();
  placeholderLabel()->setFrame(placeholderFrame());
  sendSubviewToBack(placeholderLabel());
  if (verticalCenter) verticalCenterContent();
}

// Starts the label at the caret of position 0, where typed text would begin. A view 320 wide
// leaves 320 - 4 - 4 = 312 for wrapping. When centred, a 20 high placeholder in a 40 high view
// gets y = 10, and one taller than the view gets 0.
cg::Rect TQStickerTextView::placeholderFrame() {
  auto& label = placeholderLabel();
  double width =
      std::max(bounds().size.width - retainedContentInsets.left - retainedContentInsets.right, 0.0);
  ui::TextAttributes attrs;
  attrs[ui::FontAttributeName] = label->font();
  ui::ParagraphStyle style;
  style.lineBreakMode = ui::LineBreakMode::ByCharWrapping;
  attrs[ui::ParagraphStyleAttributeName] = style;
  cg::Size size =
      ui::boundingRectWithSize(label->text(), {width, std::numeric_limits<double>::max()}, attrs)
          .size;
  cg::Rect caret = caretRectForPosition(0);
  double y =
      verticalCenter ? std::max((bounds().size.height - size.height) / 2, 0.0) : caret.origin.y;
  return cg::RectMake(caret.origin.x, y, size.width, size.height);
}

void TQStickerTextView::verticalCenterContent() {
  double used = usedRectForTextContainer().size.height;
  double h = bounds().size.height;
  // With 40 used of 100, the top inset becomes 30. Text taller than the view leaves the inset as
  // it was.
  if (used <= h) textContainerInset.top = (h - used) / 2;
}

void TQStickerTextView::tq_textDidChange() {
  showPlaceholderIfNeeded();
  cg::Rect caret = caretRectForPosition(selectedRange().location);
  double limit =
      bounds().size.height + contentOffset().y - contentInset().bottom - contentInset().top;
  // With a height of 40, an offset of 10 and no insets the limit is 50, so a caret from 36 to 56
  // triggers the animated scroll to the end.
  if (caret.origin.y + caret.size.height > limit) {
    setContentOffset(PPAddition::pp_maximumContentOffset(*this), true);
  }
}

void TQStickerTextView::copy() {
  auto text = PPAddition::pp_plainTextForRange(attributedText(), selectedRange());
  // An empty result leaves the pasteboard's present content alone.
  if (text && !text->empty()) dev::Pasteboard::generalPasteboard()->setString(*text);
}

void TQStickerTextView::cut() {
  // Holds the view through the delegate call, which could drop the last outside reference.
  auto keep = self();
  ui::Range selection = selectedRange();
  // Must be read before the replacement below, while the selection still matches the text.
  auto text = PPAddition::pp_plainTextForRange(attributedText(), selection);
  if (text && !text->empty()) dev::Pasteboard::generalPasteboard()->setString(*text);
  ui::AttributedString copy = attributedText();
  copy.replaceCharactersInRange(selection, ui::AttributedString());
  setAttributedText(copy);
  // The caret collapses to where the cut began: cutting 4 characters at 3 leaves it at 3.
  setSelectedRange({selection.location, 0});
  if (auto d = textViewDelegate()) d->textViewDidChange(*this);
}
