// The stand-alone real-name form of the user centre (real name and identity-card number). It
// never offers a close button once it has a login; a success reports once to the owner and
// closes the form (with its cover when isShowCover). Main thread only.
#pragma once

#include <functional>

#include "platform/uikit/Button.h"
#include "platformsdk/core/LoginResult.h"
#include "platformsdk/usercenter/TQSuSecurityForm.h"

class TQSuRzView : public TQSuSecurityForm {
 public:
  using TQSuSecurityForm::TQSuSecurityForm;
  std::string className() const override { return "TQSuRzView"; }
  static void registerNib();

  const std::shared_ptr<LoginResult>& loginData() const { return loginData_; }
  // Stores the login and hides the close button.
  void setLoginData(const std::shared_ptr<LoginResult>& data);
  std::function<void()> rzBlock;
  bool isShowCover = false;
  std::shared_ptr<ui::TextField> nameF;
  std::shared_ptr<ui::TextField> codeF;
  std::shared_ptr<ui::Button> closeBtn;

  void doCommit();
  void doClose();
  bool isOK();

 private:
  void closeQuietly();
  std::shared_ptr<LoginResult> loginData_;
};
