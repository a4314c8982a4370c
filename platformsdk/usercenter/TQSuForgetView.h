// The forgotten-password form: phone number, new password (shown or hidden by a switch) and SMS
// code. Shows the server's message in every case and closes itself 0.5 s after a success; from
// the user centre it sits on a cover that goes with it (isShowCover). Main thread only.
#pragma once

#include "platform/uikit/Button.h"
#include "platformsdk/core/TQFormView.h"

class TQSuForgetView : public TQFormView {
 public:
  using TQFormView::TQFormView;
  std::string className() const override { return "TQSuForgetView"; }
  static void registerNib();

  bool isShowCover = false;
  std::shared_ptr<ui::TextField> numF;
  std::shared_ptr<ui::TextField> pwdF;
  std::shared_ptr<ui::TextField> codeF;
  std::shared_ptr<TQCountDownButton> codeBtn;
  std::shared_ptr<ui::Button> commitBtn;

  void doSendCode(const std::shared_ptr<TQCountDownButton>& sender);
  void doCommit();
  void doClose();
  void showPwdOrHide(ui::Button& sender);
  bool isOK();
};
