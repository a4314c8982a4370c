/*
 * Shows a card on which a user sets a new password with a phone number and a code sent to it. Taps
 * lead to doSendCode, showPwdOrHide, doCommit and doClose, which hand the actual work to shared
 * helpers of the base class. doCommit goes on only when isOK passes, and a successful submit
 * closes the card after a short delay.
 */
#include "platformsdk/usercenter/TQSuForgetView.h"

#include <mutex>

#include "platform/foundation/Dispatch.h"
#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQLoginNibParts.h"

void TQSuForgetView::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQSuForgetView", [](const std::shared_ptr<ns::Object>&) {
      using namespace TQLoginNibParts;
      auto v = std::make_shared<TQSuForgetView>(cg::Rect{0, 0, 300, 310});
      auto close = closableCard(*v, "找回密码");
      onTap<TQSuForgetView>(close, v, [](TQSuForgetView& f, ui::Control&) { f.doClose(); });
      v->numF = field(*v, {15, 55, 270, 44}, "请输入绑定的手机号");
      v->pwdF = field(*v, {15, 107, 210, 44}, "请输入新密码", true);
      auto eye = eyeButton(*v, {230, 107, 55, 44});
      onTap<TQSuForgetView>(eye, v, [](TQSuForgetView& f, ui::Control& s) {
        f.showPwdOrHide(static_cast<ui::Button&>(s));
      });
      v->codeF = field(*v, {15, 159, 170, 44}, "请输入验证码");
      v->codeBtn = codeButton(*v, {190, 159, 95, 44});
      onTap<TQSuForgetView>(v->codeBtn, v, [](TQSuForgetView& f, ui::Control& s) {
        f.doSendCode(std::static_pointer_cast<TQCountDownButton>(s.self()));
      });
      v->commitBtn = mainButton(*v, {15, 240, 270, 44}, "确认修改");
      onTap<TQSuForgetView>(v->commitBtn, v, [](TQSuForgetView& f, ui::Control&) { f.doCommit(); });
      v->setFieldOrder({v->numF, v->pwdF, v->codeF});
      return std::vector<std::shared_ptr<ns::Object>>{v};
    });
  });
}

void TQSuForgetView::doSendCode(const std::shared_ptr<TQCountDownButton>& sender) {
  sendCode(sender, numF->text(), "", "5");
}

// Each condition is paired with the text for its failure. The number must have exactly 11
// characters and the password at least 6, so one of 5 is refused.
bool TQSuForgetView::isOK() {
  return passes({{numF->textLength() == 11, "请输入正确的手机号"},
                 {pwdF->textLength() >= 6, "密码不少于6位"},
                 {codeF->textLength() > 0, "请输入验证码"}});
}

void TQSuForgetView::doCommit() {
  if (!isOK()) return;
  std::weak_ptr<TQSuForgetView> weak = std::static_pointer_cast<TQSuForgetView>(self());
  submit(
      commitBtn, "Sdkhome/forgetpassword",
      {{"phone", ns::Value(numF->text())},
       {"yzm", ns::Value(codeF->text())},
       {"password", ns::Value(pwdF->text())}},
      [weak] {
        // Waits half a second after success before closing. Both blocks hold the form weakly, so
        // one that has gone in the meantime is not kept alive for this.
        ns::dispatchMainAfter(ns::fromSeconds(0.5), [weak] {
          if (auto form = weak.lock()) form->doClose();
        });
      },
      true);
}

void TQSuForgetView::doClose() {
  commitGuard_.end();  // the form is re-used: it opens ready
  // The fields are emptied because the same form is shown again; otherwise the next user would
  // find the old number and password.
  numF->setText("");
  pwdF->setText("");
  codeF->setText("");
  removeWithCover(isShowCover);
}

void TQSuForgetView::showPwdOrHide(ui::Button& sender) { flipSecret(sender, *pwdF); }
