// The real-name form (real name and identity-card number) of the login road and of the user
// centre. The login reply decides whether it may be closed unverified; inside a cover view
// (isShowCover) it removes the cover with itself and reports only a successful submission.
// It is made once per owner and re-used: after each completion it removes itself with empty
// fields. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/uikit/Button.h"
#include "platform/uikit/LayoutConstraint.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/View.h"
#include "platformsdk/core/LoginResult.h"

class TQLoginRzView : public ui::View, public ui::TextFieldDelegate {
 public:
  using ui::View::View;
  std::string className() const override { return "TQLoginRzView"; }
  static void registerNib();

  std::shared_ptr<ui::TextField> nameF;
  std::shared_ptr<ui::TextField> codeF;
  // Leading constant of the submit button: 15 alone, 157.5 beside the close button.
  std::shared_ptr<ui::LayoutConstraint> rzBtnLeft;
  std::shared_ptr<ui::Button> closeBtn;
  std::shared_ptr<ui::Button> commitBtn;
  std::function<void()> rzBlock;
  bool isShowCover = false;
  std::function<void()> goToDetail;

  const std::shared_ptr<LoginResult>& loginData() const { return loginData_; }
  // Applies the must-verify rule: no close button when verification is required.
  void setLoginData(const std::shared_ptr<LoginResult>& data);

  void awakeFromNib() override;
  void doCommit();
  void doClose();
  void showDetail();
  // Opens the box address the login returned.
  void doReceive();
  bool isOK();

  std::optional<bool> textFieldShouldReturn(ui::TextField& textField) override;
  void touchesBegan(const ui::Touches& touches, const ui::Event* event) override;

 private:
  std::shared_ptr<LoginResult> loginData_;
};
