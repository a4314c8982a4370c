// What the input views of the login window and of the user centre's security pages share: a
// toast on the view, the first failing input check toasted, the return-key walk through the
// fields in order (the last one only resigns), ending editing on a touch outside the fields,
// removal together with an optional dimming cover, and the SMS-code request with its countdown
// button ("剩余%d秒" for 30 s, then "重新获取"; "获取验证码" after a failed request). One code
// request and one submission at a time: while one is out its button is disabled and a second tap
// sends nothing. Main thread only.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/View.h"
#include "platformsdk/uikit/TQBusyGuard.h"
#include "platformsdk/uikit/TQCountDownButton.h"

class TQFormView : public ui::View, public ui::TextFieldDelegate {
 public:
  using ui::View::View;

  std::optional<bool> textFieldShouldReturn(ui::TextField& textField) override;
  void touchesBegan(const ui::Touches& touches, const ui::Event* event) override;

 protected:
  // One input check: whether it holds, and the toast when it does not.
  struct Check {
    bool ok;
    const char* fault;
  };

  // A nil or empty message shows nothing.
  void toast(const std::optional<std::string>& message);
  // Toasts the fault of the first check that fails and answers false; true when all hold.
  bool passes(std::initializer_list<Check> checks);
  // Fields in return-key order; the view becomes their delegate.
  void setFieldOrder(std::vector<std::shared_ptr<ui::TextField>> fields);
  // Flips the eye button; the field is secure exactly when the button is not selected.
  static void flipSecret(ui::Button& eye, ui::TextField& field);
  // Removes the cover (the superview) too when asked, then the view.
  void removeWithCover(bool cover);
  // Posts `parameters` to `path` through the scrambled front end, unless a submission is out
  // (then nothing is sent); `sender` stays disabled meanwhile. An answer whose "a" is 1 runs
  // `done`, which closes the form, and the hold lasts until it does (`commitGuard_.end()` in the
  // form's close); any other answer toasts its "b" (every answer does when `toastAlways`) and a
  // network failure toasts "服务器错误", both giving the button back. The view is held weakly:
  // `done` runs only while it lives.
  void submit(const std::shared_ptr<ui::Control>& sender, const std::string& path,
              ns::Dictionary parameters, std::function<void()> done, bool toastAlways = false);
  // Asks for an SMS code (number, name, type), unless one is being asked for; `button` is
  // disabled from the tap. Toasts the answer and, when the code is sent, counts `button` down; a
  // refusal gives the button back at once.
  void sendCode(const std::shared_ptr<TQCountDownButton>& button, const std::string& number,
                const std::string& name, const std::string& type);

  TQBusyGuard commitGuard_;

 private:
  std::vector<std::weak_ptr<ui::TextField>> order_;
  TQBusyGuard codeGuard_;
};
