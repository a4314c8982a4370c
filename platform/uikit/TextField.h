// A one-line text field: text, placeholder, delegate, secure entry, keyboard and return-key types.
// Editing is simulated as on the device: it begins when the field becomes first responder (a tap
// does that), typed text asks the delegate before it changes anything, then sends the
// editing-changed event and the text-did-change notification; setting text in code does neither.
// Positions and ranges count UTF-16 units.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/AttributedString.h"
#include "platform/uikit/Control.h"

namespace ui {

class TextField;

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad,
                          EmailAddress, DecimalPad, Twitter, WebSearch, ASCIICapableNumberPad };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall, Continue };
enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

inline constexpr const char* TextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* TextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* TextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

// Optional methods answer nullopt when not implemented (the platform's default: yes).
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual std::optional<bool> textFieldShouldBeginEditing(TextField&) { return std::nullopt; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  virtual std::optional<bool> textFieldShouldEndEditing(TextField&) { return std::nullopt; }
  virtual void textFieldDidEndEditing(TextField&) {}
  virtual std::optional<bool> textFieldShouldChangeCharactersInRange(TextField&, Range, const std::string&) {
    return std::nullopt;
  }
  virtual std::optional<bool> textFieldShouldClear(TextField&) { return std::nullopt; }
  virtual std::optional<bool> textFieldShouldReturn(TextField&) { return std::nullopt; }
};

class TextField : public Control {
 public:
  TextField() : TextField(cg::RectZero) {}
  explicit TextField(cg::Rect frame) : Control(frame) {}
  std::string className() const override { return "UITextField"; }

  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  std::size_t textLength() const;  // UTF-16 units
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(const std::string& p) { placeholder_ = p; }
  const std::optional<AttributedString>& attributedPlaceholder() const { return attributedPlaceholder_; }
  void setAttributedPlaceholder(const std::optional<AttributedString>& p) {
    attributedPlaceholder_ = p;
    placeholder_ = p ? p->string() : std::string();
  }
  const Font& font() const { return font_; }
  void setFont(const Font& f) { font_ = f; }
  const std::optional<Color>& textColor() const { return textColor_; }
  void setTextColor(std::optional<Color> c) { textColor_ = std::move(c); }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  TextBorderStyle borderStyle = TextBorderStyle::None;
  TextFieldViewMode clearButtonMode = TextFieldViewMode::Never;
  TextFieldViewMode leftViewMode = TextFieldViewMode::Never;
  TextFieldViewMode rightViewMode = TextFieldViewMode::Never;
  std::shared_ptr<View> leftView;
  std::shared_ptr<View> rightView;
  std::shared_ptr<View> inputView;
  std::shared_ptr<View> inputAccessoryView;
  bool clearsOnBeginEditing = false;
  bool enablesReturnKeyAutomatically = false;

  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool s) { secure_ = s; }
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType t) { keyboardType_ = t; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType t) { returnKeyType_ = t; }

  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<TextFieldDelegate>& d) { delegate_ = d; }
  bool isEditing() const { return editing_; }
  Range selectedRange() const { return selection_; }
  void setSelectedRange(Range r);

  // Keyboard input while editing. Each answers whether the text changed (or return was taken).
  bool insertText(const std::string& text);
  bool deleteBackward();
  bool pressReturn();
  // The clear button.
  bool clear();

  bool canBecomeFirstResponder() const override;
  // Asks the delegate whether editing may begin.
  bool becomeFirstResponder() override;
  bool canResignFirstResponder() const override;
  void touchesEnded(const Touches& touches, const Event* event) override;
  cg::Size sizeThatFits(cg::Size size) const override;

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;

 private:
  bool replace(Range range, const std::string& replacement);
  std::string text_;
  std::string placeholder_;
  std::optional<AttributedString> attributedPlaceholder_;
  Font font_ = Font::systemFontOfSize(17);
  std::optional<Color> textColor_;
  TextAlignment alignment_ = TextAlignment::Natural;
  bool secure_ = false;
  KeyboardType keyboardType_ = KeyboardType::Default;
  ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
  std::weak_ptr<TextFieldDelegate> delegate_;
  bool editing_ = false;
  Range selection_;
};

}  // namespace ui
