// What the four account-security forms share: a form view laid over an optional dimming cover,
// a toast on itself, the SMS-code countdown ("剩余%d秒" for 30 s, then "重新获取"; "获取验证码"
// after a failed request), ending editing on a touch outside the fields, and the return-key
// walk through its fields in order (the last one only resigns).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/View.h"
#include "platformsdk/uikit/TQCountDownButton.h"

class TQSuSecurityForm : public ui::View, public ui::TextFieldDelegate {
 public:
  using ui::View::View;

  std::optional<bool> textFieldShouldReturn(ui::TextField& textField) override;
  void touchesBegan(const ui::Touches& touches, const ui::Event* event) override;

 protected:
  void toast(const std::optional<std::string>& message);
  // Asks for an SMS code (number, name, type) and runs the countdown on `button`.
  void sendCode(const std::shared_ptr<TQCountDownButton>& button, const std::string& number,
                const std::string& name, const std::string& type);
  // Fields in return-key order; the form becomes their delegate.
  void setFieldOrder(std::vector<std::shared_ptr<ui::TextField>> fields);
  // Removes the cover (the superview) too when asked, then the form.
  void removeWithCover(bool cover);

 private:
  std::vector<std::weak_ptr<ui::TextField>> order_;
};
