/*
 * Builds the real-name panel in code, registers it under a nib name and adapts its buttons to the
 * login result. The builder creates fields, buttons and the leading constraint, which awakeFromNib
 * and setLoginData then use without null checks, so the view must come from the nib. Taps reach
 * the panel through onTap, which holds it weakly.
 */
#include "platformsdk/core/TQLoginRzView.h"

#include <mutex>

#include "platform/uikit/Application.h"
#include "platform/uikit/Nib.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"

void TQLoginRzView::registerNib() {
  // Repeated calls are harmless: the builder is registered once, even from several threads.
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQLoginRzView", [](const std::shared_ptr<ns::Object>&) {
      using namespace TQLoginNibParts;
      auto v = std::make_shared<TQLoginRzView>(cg::Rect{0, 0, 300, 310});
      v->setBackgroundColor(ui::Color::whiteColor());
      auto title = label(*v, {0, 10, 300, 30}, "实名认证", 17);
      title->setFont(ui::Font::boldSystemFontOfSize(17));
      title->setTextAlignment(ui::TextAlignment::Center);
      label(*v, {15, 40, 270, 36}, "根据国家规定，游戏用户需进行实名认证", 12)->setNumberOfLines(2);
      v->nameF = field(*v, {15, 80, 270, 44}, "请输入真实姓名");
      v->codeF = field(*v, {15, 132, 270, 44}, "请输入身份证号");
      auto detail = textButton(*v, {15, 180, 130, 44}, "防沉迷系统详情");
      onTap<TQLoginRzView>(detail, v, [](TQLoginRzView& r, ui::Control&) { r.showDetail(); });
      auto receive = textButton(*v, {155, 180, 130, 44}, "领取实名礼包");
      onTap<TQLoginRzView>(receive, v, [](TQLoginRzView& r, ui::Control&) { r.doReceive(); });
      v->closeBtn = textButton(*v, {15, 240, 127.5, 44}, "稍后认证");
      onTap<TQLoginRzView>(v->closeBtn, v, [](TQLoginRzView& r, ui::Control&) { r.doClose(); });
      v->commitBtn = mainButton(*v, {157.5, 240, 127.5, 44}, "提交认证");
      onTap<TQLoginRzView>(v->commitBtn, v, [](TQLoginRzView& r, ui::Control&) { r.doCommit(); });
      // Starts at the same 157.5 as the button's frame; setLoginData changes both.
      v->rzBtnLeft = ui::LayoutConstraint::constraintWithItem(
          v->commitBtn, ui::LayoutAttribute::Leading, ui::LayoutRelation::Equal, v,
          ui::LayoutAttribute::Leading, 1, 157.5);
      v->addConstraint(v->rzBtnLeft);
      // Return in the name field moves to the ID number; return there only closes the keyboard.
      v->setFieldOrder({v->nameF, v->codeF});
      return std::vector<std::shared_ptr<ns::Object>>{v};
    });
  });
}

void TQLoginRzView::awakeFromNib() {
  closeBtn->layer()->borderWidth = 1;
  closeBtn->layer()->borderColor =
      static_cast<const cg::Color&>(XTExtention::colorWithHexString("#999999"));
}

void TQLoginRzView::setLoginData(const std::shared_ptr<LoginResult>& data) {
  TQRealNameForm::setLoginData(data);
  // Missing data counts as optional, so the close button stays.
  const bool must = data && data->isMustRZ;
  closeBtn->setHidden(must);
  // The right edge stays at 285 either way: 15 + 270 when verification is compulsory, 157.5 +
  // 127.5 when it is not.
  rzBtnLeft->constant = must ? 15 : 157.5;
  // No constraint solver: the button follows its leading constant at once, taking the width
  // the close button leaves free.
  commitBtn->setFrame({rzBtnLeft->constant, 240, must ? 270 : 127.5, 44});
}

void TQLoginRzView::showDetail() {
  if (goToDetail) goToDetail();
}

void TQLoginRzView::doReceive() {
  auto url = TQValueText::text(ShareVale::sharedInstance()->iosWapBoxUrl);
  // Without a URL the tap does nothing, whether or not a handler is set.
  if (!url) return;
  // The owner's handler has priority; the system opens the URL only when none is set.
  if (goToReceive)
    goToReceive(*url);
  else
    ui::Application::sharedApplication()->openURL(*url);
}
