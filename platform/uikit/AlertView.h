// The old-style alert view: title, message, a cancel button and other buttons, a tag and a
// delegate. Button indexes: with a cancel button it is 0 and the other buttons follow from 1;
// without one the other buttons count from 0 (and cancelButtonIndex is -1). Shown alerts sit in an
// alert-level window (not made key), newest on top; a tap on a button (or
// dismissWithClickedButtonIndex) calls the delegate's clicked, will-dismiss and did-dismiss in
// that order, and removes the alert, all before it returns. Dismissing with an index of no button
// (-1, say) removes the alert too, telling only will-dismiss and did-dismiss.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/View.h"

namespace ui {

class AlertView;
class Window;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alertViewClickedButtonAtIndex(AlertView&, long) {}
  virtual void alertViewCancel(AlertView&) {}
  virtual void willPresentAlertView(AlertView&) {}
  virtual void didPresentAlertView(AlertView&) {}
  virtual void alertViewWillDismissWithButtonIndex(AlertView&, long) {}
  virtual void alertViewDidDismissWithButtonIndex(AlertView&, long) {}
  // nullopt: not implemented (enabled).
  virtual std::optional<bool> alertViewShouldEnableFirstOtherButton(AlertView&) { return std::nullopt; }
};

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

class AlertView : public View {
 public:
  AlertView(const std::string& title, const std::string& message, const std::shared_ptr<AlertViewDelegate>& delegate,
            const std::optional<std::string>& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles);
  std::string className() const override { return "UIAlertView"; }

  const std::string& title() const { return title_; }
  void setTitle(const std::string& t) { title_ = t; }
  const std::string& message() const { return message_; }
  void setMessage(const std::string& m) { message_ = m; }
  std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<AlertViewDelegate>& d) { delegate_ = d; }

  long addButtonWithTitle(const std::string& title);
  long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
  // Empty text for an index out of range.
  std::string buttonTitleAtIndex(long index) const;
  // The button shown for an index while the alert shows; null otherwise.
  std::shared_ptr<Button> buttonAtIndex(long index) const;
  long cancelButtonIndex() const { return cancelIndex_; }
  void setCancelButtonIndex(long index) { cancelIndex_ = index; }
  long firstOtherButtonIndex() const;
  AlertViewStyle alertViewStyle() const { return style_; }
  void setAlertViewStyle(AlertViewStyle s);
  // nullptr when the style has no such field.
  std::shared_ptr<TextField> textFieldAtIndex(long index) const;

  void show();
  bool isVisible() const { return visible_; }
  void dismissWithClickedButtonIndex(long index, bool animated);

  // Shown alerts, oldest first.
  static std::vector<std::shared_ptr<AlertView>> visibleAlertViews();
  static void resetForTesting();

  void layoutSubviews() override;

 private:
  void rebuildButtons();
  std::string title_, message_;
  std::weak_ptr<AlertViewDelegate> delegate_;
  std::vector<std::string> buttons_;
  long cancelIndex_ = -1;
  AlertViewStyle style_ = AlertViewStyle::Default;
  std::vector<std::shared_ptr<TextField>> fields_;
  std::vector<std::shared_ptr<Button>> buttonViews_;
  std::vector<std::shared_ptr<View>> lines_;
  std::shared_ptr<Label> titleLabel_, messageLabel_;
  std::shared_ptr<Window> window_;
  bool visible_ = false;
};

}  // namespace ui
