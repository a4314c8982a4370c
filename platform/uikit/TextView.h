// A multi-line text view: attributed text, editing simulated like the text field's (the delegate is
// asked before each change, then the text-did-change notification and textViewDidChange follow),
// a selection and an optional marked range in UTF-16 units, the text container's inset and padding,
// the used rectangle and caret rectangles from the text metrics, and link interaction through the
// delegate (a link the delegate allows is opened by the application).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/AttributedString.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TextField.h"

namespace ui {

class TextView;

inline constexpr const char* TextViewTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* TextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";
inline constexpr const char* TextViewTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";

enum class TextItemInteraction { InvokeDefaultAction, PresentActions, Preview };

// Optional methods answer nullopt when not implemented (the platform's default: yes).
class TextViewDelegate : public ScrollViewDelegate {
 public:
  virtual std::optional<bool> textViewShouldBeginEditing(TextView&) { return std::nullopt; }
  virtual void textViewDidBeginEditing(TextView&) {}
  virtual std::optional<bool> textViewShouldEndEditing(TextView&) { return std::nullopt; }
  virtual void textViewDidEndEditing(TextView&) {}
  virtual std::optional<bool> textViewShouldChangeTextInRange(TextView&, Range, const std::string&) {
    return std::nullopt;
  }
  virtual void textViewDidChange(TextView&) {}
  virtual void textViewDidChangeSelection(TextView&) {}
  virtual std::optional<bool> textViewShouldInteractWithURL(TextView&, const std::string&, Range, TextItemInteraction) {
    return std::nullopt;
  }
};

class TextView : public ScrollView {
 public:
  TextView() : TextView(cg::RectZero) {}
  explicit TextView(cg::Rect frame) : ScrollView(frame) {}
  std::string className() const override { return "UITextView"; }

  std::string text() const { return storage_.string(); }
  void setText(const std::string& text);
  const AttributedString& attributedText() const { return storage_; }
  void setAttributedText(const AttributedString& text);
  const Font& font() const { return font_; }
  void setFont(const Font& f);
  std::optional<Color> textColor;
  TextAlignment textAlignment = TextAlignment::Natural;
  TextAttributes typingAttributes;
  TextAttributes linkTextAttributes;
  bool isEditable() const { return editable_; }
  void setEditable(bool e) { editable_ = e; }
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool s) { selectable_ = s; }
  KeyboardType keyboardType = KeyboardType::Default;
  ReturnKeyType returnKeyType = ReturnKeyType::Default;
  bool enablesReturnKeyAutomatically = false;
  std::shared_ptr<View> inputView;
  std::shared_ptr<View> inputAccessoryView;
  // Shows the keyboard again for a changed input view (when editing).
  void reloadInputViews();

  cg::EdgeInsets textContainerInset{8, 0, 8, 0};
  double lineFragmentPadding = 5;

  std::shared_ptr<TextViewDelegate> textViewDelegate() const { return delegate_.lock(); }
  // Also the scroll view's delegate.
  void setDelegate(const std::shared_ptr<TextViewDelegate>& d);

  Range selectedRange() const { return selection_; }
  void setSelectedRange(Range r);
  std::optional<Range> markedTextRange() const { return marked_; }
  void setMarkedTextRange(std::optional<Range> r) { marked_ = r; }
  bool isEditing() const { return editing_; }

  // Keyboard input while editing; each answers whether the text changed. Return types "\n".
  bool insertText(const std::string& text);
  bool deleteBackward();
  // A tap on the link at a unit index: asks the delegate, then opens the link. Answers whether it opened.
  bool interactWithLinkAtIndex(std::size_t index);

  // Text layout in the container (inset and padding applied), in the view's coordinates.
  cg::Rect usedRectForTextContainer() const;
  cg::Rect caretRectForPosition(std::size_t index) const;
  cg::Size sizeThatFits(cg::Size size) const override;

  bool canBecomeFirstResponder() const override;
  bool canResignFirstResponder() const override;
  bool becomeFirstResponder() override;
  void touchesEnded(const Touches& touches, const Event* event) override;
  void layoutSubviews() override;

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;

 private:
  bool replace(Range range, const std::string& replacement);
  AttributedString withDefaults() const;
  double containerWidth(double viewWidth) const;
  AttributedString storage_;
  Font font_ = Font::systemFontOfSize(12);
  bool editable_ = true;
  bool selectable_ = true;
  bool editing_ = false;
  Range selection_;
  std::optional<Range> marked_;
  std::weak_ptr<TextViewDelegate> delegate_;
};

}  // namespace ui
