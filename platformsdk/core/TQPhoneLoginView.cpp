/*
 * Builds the panel in code under a nib name and wires its two buttons to it: one checks the number
 * and requests a code, the other checks the whole form before handing it on.
 */
#include "platformsdk/core/TQPhoneLoginView.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQLoginNibParts.h"

void TQPhoneLoginView::registerNib() {
  static std::once_flag once;
  // Later calls do nothing, so the nib is registered once however often this runs.
  std::call_once(once, [] {
    ui::Nib::registerNib("TQPhoneLoginView", [](const std::shared_ptr<ns::Object>&) {
      using namespace TQLoginNibParts;
      auto v = std::make_shared<TQPhoneLoginView>(cg::Rect{0, 0, 300, 270});
      v->setBackgroundColor(ui::Color::whiteColor());
      v->phoneF = field(*v, {20, 12, 260, 44}, "请输入手机号");
      v->phoneF->setKeyboardType(ui::KeyboardType::PhonePad);
      v->codeF = field(*v, {20, 66, 160, 44}, "请输入验证码");
      v->codeF->setKeyboardType(ui::KeyboardType::NumberPad);
      v->codeBtn = codeButton(*v, {190, 66, 90, 44});
      // The downcast to TQCountDownButton holds because this handler is attached to codeBtn alone.
      onTap<TQPhoneLoginView>(v->codeBtn, v, [](TQPhoneLoginView& p, ui::Control& sender) {
        p.getCode(static_cast<TQCountDownButton&>(sender));
      });
      auto login = mainButton(*v, {20, 132, 260, 44}, "登录");
      onTap<TQPhoneLoginView>(login, v,
                              [](TQPhoneLoginView& p, ui::Control&) { p.loginBtnClick(); });
      v->addAgreementRow(190, false, v->phoneF, v->codeF);
      return std::vector<std::shared_ptr<ns::Object>>{v};
    });
  });
}

void TQPhoneLoginView::getCode(TQCountDownButton& sender) {
  // The agreement tick is not needed yet: 11 characters are enough to request a code, 10 stop
  // here.
  if (!passes({{phoneF->textLength() == 11, "请检查手机号"}})) return;
  sendCode(std::static_pointer_cast<TQCountDownButton>(sender.self()), phoneF->text(), "", "8");
}

void TQPhoneLoginView::loginBtnClick() {
  endEditing(true);
  if (!isOK()) return;
  // Calling an empty std::function would throw, so without a loginBlock a valid form goes nowhere.
  if (loginBlock) loginBlock(phoneF->text(), codeF->text());
}

bool TQPhoneLoginView::isOK() {
  return passes({{protocolBtn->isSelected(), "请确认用户协议"},
                 {phoneF->textLength() == 11, "请检查手机号"},
                 {codeF->textLength() > 0, "输入验证码"}});
}
