// The password login panel (page 1 of the login window): user name (pre-filled with the last
// account's) and password, the agreement tick, and the forgotten-password form laid over the
// card. It checks its input and hands (name, password) to the controller through loginBlock.
// Main thread only.
#pragma once

#include "platformsdk/core/TQLoginInputPanel.h"

class TQPwdLoginView : public TQLoginInputPanel {
 public:
  using TQLoginInputPanel::TQLoginInputPanel;
  std::string className() const override { return "TQPwdLoginView"; }
  static void registerNib();

  std::shared_ptr<ui::TextField> nameF;
  std::shared_ptr<ui::TextField> pwdF;
  // The controller's card, which the forgotten-password form is laid over.
  std::weak_ptr<ui::View> loginView;

  void awakeFromNib() override;
  void loginBtnClick();
  // Adds the forgotten-password form (nib "TQSuForgetView", made once) on top of the card.
  void forgetPwd();
  // Name of 6 units or more, a password, then the tick; the first fault is toasted.
  bool isOK();
  const ui::View::Ptr& forgetView();

 private:
  ui::View::Ptr forgetView_;
};
