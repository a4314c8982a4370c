// What the real-name forms of the login window and of the user centre share: the real name and
// identity-card fields, their checks, the submission and what its answer changes (the session's
// verification state, the login reply the form was given), and closing. A success reports once
// through rzBlock and removes the form (with its cover when isShowCover); closing reports through
// rzBlock only outside a cover. Either way both fields are emptied, so the owner may re-use the
// form. One submission at a time: from the tap until its answer (or, after a success, until the
// form is gone) its buttons are disabled and a second tap sends nothing. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/uikit/Button.h"
#include "platformsdk/core/LoginResult.h"
#include "platformsdk/core/TQFormView.h"

class TQRealNameForm : public TQFormView {
 public:
  using TQFormView::TQFormView;

  std::shared_ptr<ui::TextField> nameF;
  std::shared_ptr<ui::TextField> codeF;
  std::shared_ptr<ui::Button> closeBtn;
  std::shared_ptr<ui::Button> commitBtn;
  std::function<void()> rzBlock;
  bool isShowCover = false;

  const std::shared_ptr<LoginResult>& loginData() const { return loginData_; }
  // Stores the login; each form decides what it shows for it.
  virtual void setLoginData(const std::shared_ptr<LoginResult>& data) { loginData_ = data; }

  void doCommit();
  void doClose();
  bool isOK();

 private:
  void emptyFields();
  std::shared_ptr<LoginResult> loginData_;
};
