// The stand-alone real-name form of the user centre (real name and identity-card number). It
// never offers a close button once it has a login; a success reports once to the owner and
// closes the form (with its cover when isShowCover). Main thread only.
#pragma once

#include "platformsdk/core/TQRealNameForm.h"

class TQSuRzView : public TQRealNameForm {
 public:
  using TQRealNameForm::TQRealNameForm;
  std::string className() const override { return "TQSuRzView"; }
  static void registerNib();

  // Stores the login and hides the close button.
  void setLoginData(const std::shared_ptr<LoginResult>& data) override;
};
