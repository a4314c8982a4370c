/*
 * Builds the registration panel under a nib name, asks for a proposed user name as soon as it
 * wakes, and on the button's tap checks the input and passes name and password to loginBlock. The
 * name request and the tap are independent: without an answer the user can still type a name and
 * go on.
 */
#include "platformsdk/core/TQRandomLoginView.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"

void TQRandomLoginView::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQRandomLoginView", [](const std::shared_ptr<ns::Object>&) {
      using namespace TQLoginNibParts;
      auto v = std::make_shared<TQRandomLoginView>(cg::Rect{0, 0, 300, 270});
      v->setBackgroundColor(ui::Color::whiteColor());
      v->nameF = field(*v, {20, 12, 260, 44}, "请设置用户名");
      // The password field ends at 220 and the eye takes 225 to 280, level with the name field's
      // right edge.
      v->pwdF = field(*v, {20, 66, 200, 44}, "请设置密码", true);
      auto eye = eyeButton(*v, {225, 66, 55, 44});
      onTap<TQRandomLoginView>(eye, v, [](TQRandomLoginView& p, ui::Control& s) {
        p.showOrHidePwd(static_cast<ui::Button&>(s));
      });
      auto login = mainButton(*v, {20, 132, 260, 44}, "注册并登录");
      onTap<TQRandomLoginView>(login, v,
                               [](TQRandomLoginView& p, ui::Control&) { p.doLoginBtnClick(); });
      v->addAgreementRow(190, false, v->nameF, v->pwdF);
      return std::vector<std::shared_ptr<ns::Object>>{v};
    });
  });
}

void TQRandomLoginView::awakeFromNib() {
  ns::Dictionary d;
  auto appID = ShareVale::sharedInstance()->appID();
  if (appID) d.setObject("z", ns::Value(*appID));
  // The reply may come after the panel is gone, so the callback holds it weakly.
  std::weak_ptr<TQRandomLoginView> weak = std::static_pointer_cast<TQRandomLoginView>(self());
  NetWorkManager::sharedInstance()->PostCouponURL(
      "login/oneRegister", ns::Value(std::move(d)),
      [weak](const ns::Value& reply) {
        auto me = weak.lock();
        // In the reply "z" is the status, 1 for success, though the request sends the app ID under
        // the same key.
        if (!me || reply["z"].intValue() != 1) return;
        if (auto name = TQValueText::text(reply["b"])) me->nameF->setText(*name);
      },
      [](const ns::ErrorPtr&) {});
}

void TQRandomLoginView::doLoginBtnClick() {
  endEditing(true);
  if (!isOK()) return;
  if (loginBlock) loginBlock(nameF->text(), pwdF->text());
}

void TQRandomLoginView::showOrHidePwd(ui::Button& sender) { flipSecret(sender, *pwdF); }

bool TQRandomLoginView::isOK() {
  // The tick comes first here, unlike on the password panel: with no tick and a five-unit name
  // only the agreement message shows.
  return passes({{protocolBtn->isSelected(), "请确认用户协议"},
                 {nameF->textLength() >= 6, "用户名不少于6位"},
                 {pwdF->textLength() >= 6, "密码不能少于6位"}});
}
