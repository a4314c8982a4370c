#include "platformsdk/usercenter/TQSuForgetView.h"

#include <mutex>

#include "platform/foundation/Dispatch.h"
#include "platform/uikit/Nib.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"

void TQSuForgetView::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQSuForgetView", [](const std::shared_ptr<ns::Object>&) {
      using namespace TQLoginNibParts;
      auto v = std::make_shared<TQSuForgetView>(cg::Rect{0, 0, 300, 310});
      v->setBackgroundColor(ui::Color::whiteColor());
      v->layer()->cornerRadius = 8;
      auto title = label(*v, {0, 10, 300, 30}, "找回密码", 17);
      title->setTextAlignment(ui::TextAlignment::Center);
      auto close = textButton(*v, {250, 10, 40, 30}, "关闭");
      onTap<TQSuForgetView>(close, v, [](TQSuForgetView& f, ui::Control&) { f.doClose(); });
      v->numF = field(*v, {15, 55, 270, 40}, "请输入绑定的手机号");
      v->pwdF = field(*v, {15, 105, 210, 40}, "请输入新密码", true);
      auto eye = textButton(*v, {230, 105, 55, 40}, "显示");
      eye->setTitle(std::string("隐藏"), ui::ControlStateSelected);
      onTap<TQSuForgetView>(eye, v, [](TQSuForgetView& f, ui::Control& s) {
        f.showPwdOrHide(static_cast<ui::Button&>(s));
      });
      v->codeF = field(*v, {15, 155, 170, 40}, "请输入验证码");
      v->codeBtn = std::make_shared<TQCountDownButton>(cg::Rect{190, 155, 95, 40});
      v->codeBtn->setTitle(std::string("获取验证码"), ui::ControlStateNormal);
      v->codeBtn->setTitleColor(accent(), ui::ControlStateNormal);
      v->addSubview(v->codeBtn);
      onTap<TQSuForgetView>(v->codeBtn, v, [](TQSuForgetView& f, ui::Control& s) {
        f.doSendCode(std::static_pointer_cast<TQCountDownButton>(s.self()));
      });
      auto commit = mainButton(*v, {15, 240, 270, 44}, "确认修改");
      onTap<TQSuForgetView>(commit, v, [](TQSuForgetView& f, ui::Control&) { f.doCommit(); });
      v->setFieldOrder({v->numF, v->pwdF, v->codeF});
      return std::vector<std::shared_ptr<ns::Object>>{v};
    });
  });
}

void TQSuForgetView::doSendCode(const std::shared_ptr<TQCountDownButton>& sender) {
  sendCode(sender, numF->text(), "", "5");
}

bool TQSuForgetView::isOK() {
  if (numF->textLength() != 11) {
    toast(std::string("请输入正确的手机号"));
    return false;
  }
  if (pwdF->textLength() < 6) {
    toast(std::string("密码不少于6位"));
    return false;
  }
  if (codeF->textLength() == 0) {
    toast(std::string("请输入验证码"));
    return false;
  }
  return true;
}

void TQSuForgetView::doCommit() {
  if (!isOK()) return;
  ns::Dictionary d;
  d.setObject("phone", ns::Value(numF->text()));
  d.setObject("yzm", ns::Value(codeF->text()));
  d.setObject("password", ns::Value(pwdF->text()));
  std::weak_ptr<TQSuForgetView> weak = std::static_pointer_cast<TQSuForgetView>(self());
  NetWorkManager::sharedInstance()->PostCouponURL(
      "Sdkhome/forgetpassword", ns::Value(std::move(d)),
      [weak](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me) return;
        me->toast(TQValueText::text(reply["b"]));
        if (reply["a"].intValue() == 1)
          ns::dispatchMainAfter(ns::fromSeconds(0.5), [weak] {
            if (auto form = weak.lock()) form->doClose();
          });
      },
      [weak](const ns::ErrorPtr&) {
        if (auto me = weak.lock()) me->toast(std::string("服务器错误"));
      });
}

void TQSuForgetView::doClose() {
  numF->setText("");
  pwdF->setText("");
  codeF->setText("");
  removeWithCover(isShowCover);
}

void TQSuForgetView::showPwdOrHide(ui::Button& sender) {
  sender.setSelected(!sender.isSelected());
  pwdF->setSecureTextEntry(!sender.isSelected());
}
