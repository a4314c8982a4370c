// The unbind-phone form: an SMS code sent to the account's bound phone. A success tells the owner
// and closes the form with its cover. Main thread only.
#pragma once

#include <functional>

#include "platformsdk/core/TQFormView.h"

class TQSuJieView : public TQFormView {
 public:
  using TQFormView::TQFormView;
  std::string className() const override { return "TQSuJieView"; }
  static void registerNib();

  std::function<void()> backBlock;
  std::shared_ptr<ui::TextField> codeF;
  std::shared_ptr<TQCountDownButton> codeBtn;
  std::shared_ptr<ui::Button> commitBtn;

  void doGetCode(const std::shared_ptr<TQCountDownButton>& sender);
  void doCommit();
  void doClose();
};
