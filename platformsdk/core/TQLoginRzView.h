// The real-name form (real name and identity-card number) of the login road and of the user
// centre. The login reply decides whether it may be closed unverified; inside a cover view
// (isShowCover) it removes the cover with itself and reports only a successful submission.
// It is made once per owner and re-used: after each completion it removes itself with empty
// fields. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/Button.h"
#include "platform/uikit/LayoutConstraint.h"
#include "platformsdk/core/TQRealNameForm.h"

class TQLoginRzView : public TQRealNameForm {
 public:
  using TQRealNameForm::TQRealNameForm;
  std::string className() const override { return "TQLoginRzView"; }
  static void registerNib();

  // Leading constant of the submit button: 15 alone, 157.5 beside the close button.
  std::shared_ptr<ui::LayoutConstraint> rzBtnLeft;
  std::function<void()> goToDetail;
  // Shows the real-name reward page at the address it is given inside the owner (the user
  // centre's home); without it the reward button leaves for the box address.
  std::function<void(const std::string& url)> goToReceive;

  // Applies the must-verify rule: no close button when verification is required.
  void setLoginData(const std::shared_ptr<LoginResult>& data) override;

  void awakeFromNib() override;
  void showDetail();
  // The reward page at the box address the login returned: in the owner's page when it gave
  // goToReceive, else opened outside the app.
  void doReceive();
};
