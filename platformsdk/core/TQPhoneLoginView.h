// The phone-code login panel (page 0 of the login window): phone number and SMS code, the
// countdown button that asks for a code, and the agreement tick. It checks its input and hands
// (phone, code) to the controller through loginBlock; it sends no login itself. Main thread only.
#pragma once

#include "platformsdk/core/TQLoginInputPanel.h"
#include "platformsdk/uikit/TQCountDownButton.h"

class TQPhoneLoginView : public TQLoginInputPanel {
 public:
  using TQLoginInputPanel::TQLoginInputPanel;
  std::string className() const override { return "TQPhoneLoginView"; }
  static void registerNib();

  std::shared_ptr<ui::TextField> phoneF;
  std::shared_ptr<ui::TextField> codeF;
  std::shared_ptr<TQCountDownButton> codeBtn;

  // Asks for a login code for the typed number and counts the button down on success.
  void getCode(TQCountDownButton& sender);
  void loginBtnClick();
  // Tick, then an 11-unit phone number, then a code; the first fault is toasted.
  bool isOK();
};
