// The bind-phone form: phone number and SMS code. A success hands the owner the masked number
// (first three digits, "****", the rest from the eighth on) and closes the form with its cover.
// Main thread only.
#pragma once

#include <functional>

#include "platformsdk/core/TQFormView.h"

class TQSuBangView : public TQFormView {
 public:
  using TQFormView::TQFormView;
  std::string className() const override { return "TQSuBangView"; }
  static void registerNib();

  std::function<void(const std::string& maskedNumber)> backBlock;
  std::shared_ptr<ui::TextField> numF;
  std::shared_ptr<ui::TextField> codeF;
  std::shared_ptr<TQCountDownButton> codeBtn;
  std::shared_ptr<ui::Button> commitBtn;

  void doSendCode(const std::shared_ptr<TQCountDownButton>& sender);
  void doCommit();
  void doClose();
  bool isOK();
};
