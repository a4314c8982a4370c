// The one-tap registration panel (page 2 of the login window): a user name the server proposes
// when the panel is made, a password the user types (shown or hidden by a switch), and the
// agreement tick. It checks its input and hands (name, password) to the controller through
// loginBlock. Main thread only.
#pragma once

#include "platformsdk/core/TQLoginInputPanel.h"

class TQRandomLoginView : public TQLoginInputPanel {
 public:
  using TQLoginInputPanel::TQLoginInputPanel;
  std::string className() const override { return "TQRandomLoginView"; }
  static void registerNib();

  std::shared_ptr<ui::TextField> nameF;
  std::shared_ptr<ui::TextField> pwdF;

  // Asks the server for a name ("login/oneRegister"); a refusal or no reply changes nothing.
  void awakeFromNib() override;
  void doLoginBtnClick();
  // Flips the sender; the password is hidden exactly when the sender is not selected.
  void showOrHidePwd(ui::Button& sender);
  // Tick, name of 6 units or more, password of 6 or more; the first fault is toasted.
  bool isOK();
};
