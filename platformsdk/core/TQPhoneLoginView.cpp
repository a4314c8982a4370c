#include "platformsdk/core/TQPhoneLoginView.h"

#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/uikit/Nib.h"
#include "platformsdk/core/NSObject+TQLoginAPI.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"

void TQPhoneLoginView::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQPhoneLoginView", [](const std::shared_ptr<ns::Object>&) {
      using namespace TQLoginNibParts;
      auto v = std::make_shared<TQPhoneLoginView>(cg::Rect{0, 0, 300, 270});
      v->setBackgroundColor(ui::Color::whiteColor());
      v->phoneF = field(*v, {20, 20, 260, 40}, "请输入手机号");
      v->phoneF->setKeyboardType(ui::KeyboardType::PhonePad);
      v->codeF = field(*v, {20, 75, 160, 40}, "请输入验证码");
      v->codeF->setKeyboardType(ui::KeyboardType::NumberPad);
      v->codeBtn = std::make_shared<TQCountDownButton>(cg::Rect{190, 75, 90, 40});
      v->codeBtn->setTitle(std::string("获取验证码"), ui::ControlStateNormal);
      v->codeBtn->setTitleColor(accent(), ui::ControlStateNormal);
      v->addSubview(v->codeBtn);
      onTap<TQPhoneLoginView>(v->codeBtn, v, [](TQPhoneLoginView& p, ui::Control& sender) {
        p.getCode(static_cast<TQCountDownButton&>(sender));
      });
      auto login = mainButton(*v, {20, 135, 260, 44}, "登录");
      onTap<TQPhoneLoginView>(login, v,
                              [](TQPhoneLoginView& p, ui::Control&) { p.loginBtnClick(); });
      auto row = agreementRow(*v, 195, false);
      v->protocolBtn = row.tick;
      onTap<TQPhoneLoginView>(row.tick, v,
                              [](TQPhoneLoginView& p, ui::Control&) { p.doProtocalBtnClick(); });
      for (auto& link : {row.userLink, row.privacyLink})
        onTap<TQPhoneLoginView>(link, v,
                                [](TQPhoneLoginView& p, ui::Control& s) { p.goToWebVc(s.tag()); });
      v->wireCommon(v->phoneF, v->codeF);
      return std::vector<std::shared_ptr<ns::Object>>{v};
    });
  });
}

void TQPhoneLoginView::getCode(TQCountDownButton& sender) {
  if (phoneF->textLength() != 11) {
    toast("请检查手机号");
    return;
  }
  auto button = std::static_pointer_cast<TQCountDownButton>(sender.self());
  std::weak_ptr<TQPhoneLoginView> weak = std::static_pointer_cast<TQPhoneLoginView>(self());
  TQLoginAPI::getSdkCodeWithNumber(
      ns::Value(phoneF->text()), ns::Value(std::string()), ns::Value(std::string("8")),
      [weak, button](const std::shared_ptr<TQBaseResponse>& response) {
        auto me = weak.lock();
        if (!me) return;
        me->toast(TQValueText::textOrEmpty(response->mesage));
        button->setEnabled(false);
        button->setTitle(ns::format("剩余%d秒", 30), ui::ControlStateNormal);
        button->startWithSecond(30);
        button->didChange(
            [](TQCountDownButton&, int second) { return ns::format("剩余%d秒", second); });
        button->didFinished([](TQCountDownButton& b, int) {
          b.setEnabled(true);
          return std::string("重新获取");
        });
      },
      [weak, button](const ns::Value& message) {
        auto me = weak.lock();
        if (!me) return;
        if (auto text = TQValueText::text(message)) me->toast(*text);
        button->setEnabled(true);
        button->setTitle(std::string("获取验证码"), ui::ControlStateNormal);
      });
}

void TQPhoneLoginView::loginBtnClick() {
  endEditing(true);
  if (!isOK()) return;
  if (loginBlock) loginBlock(phoneF->text(), codeF->text());
}

bool TQPhoneLoginView::isOK() {
  if (!protocolBtn->isSelected()) {
    toast("请确认用户协议");
    return false;
  }
  if (phoneF->textLength() != 11) {
    toast("请检查手机号");
    return false;
  }
  if (codeF->textLength() == 0) {
    toast("输入验证码");
    return false;
  }
  return true;
}
