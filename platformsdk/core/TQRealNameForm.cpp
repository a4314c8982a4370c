#include "platformsdk/core/TQRealNameForm.h"

#include "platformsdk/core/NSObject+TQLoginAPI.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQValueText.h"

bool TQRealNameForm::isOK() {
  return passes(
      {{nameF->textLength() > 0, "请输入姓名"}, {codeF->textLength() > 0, "请输入身份证号"}});
}

void TQRealNameForm::doCommit() {
  if (!isOK()) return;
  std::weak_ptr<TQRealNameForm> weak = std::static_pointer_cast<TQRealNameForm>(self());
  TQLoginAPI::postRealNameToServerWithRealName(
      ns::Value(nameF->text()), ns::Value(codeF->text()),
      [weak](const std::shared_ptr<rzResult>& result) {
        auto me = weak.lock();
        if (!me) return;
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
        if (auto me = weak.lock()) me->toast(TQValueText::text(message));
      });
}

void TQRealNameForm::doClose() {
  auto keep = self();  // rzBlock may let go of the form
  emptyFields();
  if (!isShowCover && rzBlock) rzBlock();
  removeWithCover(isShowCover);
}

void TQRealNameForm::emptyFields() {
  nameF->setText("");
  codeF->setText("");
}
