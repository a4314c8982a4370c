/*
 * Builds the password panel in code under a nib name and handles its two taps. The login tap
 * closes the keyboard, runs the checks and passes both texts to loginBlock; the other tap lays a
 * second form over the owner's card. The panel sends no request itself. The owner must set
 * loginBlock and loginView: without them a tap passes nothing on and shows no form.
 */
#include "platformsdk/core/TQPwdLoginView.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/UIView+Extension.h"

void TQPwdLoginView::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQPwdLoginView", [](const std::shared_ptr<ns::Object>&) {
      using namespace TQLoginNibParts;
      auto v = std::make_shared<TQPwdLoginView>(cg::Rect{0, 0, 300, 270});
      v->setBackgroundColor(ui::Color::whiteColor());
      v->nameF = field(*v, {20, 12, 260, 44}, "请输入用户名");
      v->pwdF = field(*v, {20, 66, 260, 44}, "请输入密码", true);
      auto forget = textButton(*v, {180, 110, 100, 44}, "忘记密码?");
      forget->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Right);
      onTap<TQPwdLoginView>(forget, v, [](TQPwdLoginView& p, ui::Control&) { p.forgetPwd(); });
      auto login = mainButton(*v, {20, 158, 260, 44}, "登录");
      onTap<TQPwdLoginView>(login, v, [](TQPwdLoginView& p, ui::Control&) { p.loginBtnClick(); });
      v->addAgreementRow(212, true, v->nameF, v->pwdF);
      return std::vector<std::shared_ptr<ns::Object>>{v};
    });
  });
}

void TQPwdLoginView::awakeFromNib() {
  auto name = TQValueText::textOrEmpty(ShareVale::sharedInstance()->userName());
  if (!name.empty()) nameF->setText(name);
}

void TQPwdLoginView::loginBtnClick() {
  endEditing(true);
  if (!isOK()) return;
  if (loginBlock) loginBlock(nameF->text(), pwdF->text());
}

bool TQPwdLoginView::isOK() {
  // Rows run in the order their faults are toasted: "abcde" (5 units) with no password gets only
  // the name message. Any non-empty password passes here, while the registration panel asks for
  // six units.
  return passes({{nameF->textLength() >= 6, "用户名不少于6位"},
                 {pwdF->textLength() > 0, "请输入密码"},
                 {protocolBtn->isSelected(), "请确认用户协议"}});
}

const ui::View::Ptr& TQPwdLoginView::forgetView() {
  // A failed load is not remembered: the pointer stays null and the next call tries again.
  if (!forgetView_) {
    forgetView_ = Extension::ViewFromXib("TQSuForgetView");
    if (forgetView_) forgetView_->setFrame({0, 0, 300, 310});
  }
  return forgetView_;
}

void TQPwdLoginView::forgetPwd() {
  auto card = loginView.lock();
  const auto& form = forgetView();
  // Without the user centre's interface files there is no form to show.
  if (card && form) card->addSubview(form);
}
