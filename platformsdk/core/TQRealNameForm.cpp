/*
 * Checks and submits a real name and identity number, then applies the answer to the session and
 * to the stored login. commitGuard_ spans the request: doCommit starts it, a refusal ends it, and
 * a success ends it through emptyFields, which doClose uses too.
 */
#include "platformsdk/core/TQRealNameForm.h"

#include "platformsdk/core/NSObject+TQLoginAPI.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQValueText.h"

bool TQRealNameForm::isOK() {
  return passes(
      {{nameF->textLength() > 0, "请输入姓名"}, {codeF->textLength() > 0, "请输入身份证号"}});
}

void TQRealNameForm::doCommit() {
  if (commitGuard_.isBusy() || !isOK()) return;
  // Closing now would report as well, and the answer after it again: the close waits too.
  commitGuard_.begin({commitBtn, closeBtn});
  std::weak_ptr<TQRealNameForm> weak = std::static_pointer_cast<TQRealNameForm>(self());
  TQLoginAPI::postRealNameToServerWithRealName(
      ns::Value(nameF->text()), ns::Value(codeF->text()),
      [weak](const std::shared_ptr<rzResult>& result) {
        // The locked pointer keeps the form alive to the end of the callback, even if rzBlock
        // drops the owner's reference.
        auto me = weak.lock();
        if (!me) return;
        // Session and login are updated before rzBlock runs, so the owner's block reads the new
        // verification state.
        ShareVale::sharedInstance()->setIsRz(TQValueText::scalar(result->rzStatus));
        if (me->loginData_) {
          me->loginData_->isMustRZ = result->isMustRZ;
          me->loginData_->lmitTime = result->lmitTime;
          me->loginData_->rzStatus = result->rzStatus;
        }
        if (me->rzBlock) me->rzBlock();
        me->emptyFields();
        me->removeWithCover(me->isShowCover);
      },
      [weak](const ns::Value& message) {
        auto me = weak.lock();
        if (!me) return;
        // The form stays up with its texts, so the user can correct them and submit again.
        me->commitGuard_.end();
        me->toast(TQValueText::text(message));
      });
}

void TQRealNameForm::doClose() {
  auto keep = self();  // rzBlock may let go of the form
  emptyFields();
  if (!isShowCover && rzBlock) rzBlock();
  removeWithCover(isShowCover);
}

void TQRealNameForm::emptyFields() {
  commitGuard_.end();  // closed: the re-used form opens ready
  nameF->setText("");
  codeF->setText("");
}
