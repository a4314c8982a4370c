#include "platformsdk/usercenter/TQSuJieView.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"

namespace {
ns::Value text(const std::optional<std::string>& value) {
  return value ? ns::Value(*value) : ns::Value();
}
}  // namespace

void TQSuJieView::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQSuJieView", [](const std::shared_ptr<ns::Object>&) {
      using namespace TQLoginNibParts;
      auto v = std::make_shared<TQSuJieView>(cg::Rect{0, 0, 300, 200});
      v->setBackgroundColor(ui::Color::whiteColor());
      v->layer()->cornerRadius = 8;
      auto title = label(*v, {0, 10, 300, 30}, "解绑手机", 17);
      title->setTextAlignment(ui::TextAlignment::Center);
      auto close = textButton(*v, {250, 10, 40, 30}, "关闭");
      onTap<TQSuJieView>(close, v, [](TQSuJieView& f, ui::Control&) { f.doClose(); });
      v->codeF = field(*v, {15, 55, 170, 40}, "请输入验证码");
      v->codeBtn = std::make_shared<TQCountDownButton>(cg::Rect{190, 55, 95, 40});
      v->codeBtn->setTitle(std::string("获取验证码"), ui::ControlStateNormal);
      v->codeBtn->setTitleColor(accent(), ui::ControlStateNormal);
      v->addSubview(v->codeBtn);
      onTap<TQSuJieView>(v->codeBtn, v, [](TQSuJieView& f, ui::Control& s) {
        f.doGetCode(std::static_pointer_cast<TQCountDownButton>(s.self()));
      });
      auto commit = mainButton(*v, {15, 130, 270, 44}, "解绑");
      onTap<TQSuJieView>(commit, v, [](TQSuJieView& f, ui::Control&) { f.doCommit(); });
      v->setFieldOrder({v->codeF});
      return std::vector<std::shared_ptr<ns::Object>>{v};
    });
  });
}

void TQSuJieView::doGetCode(const std::shared_ptr<TQCountDownButton>& sender) {
  sendCode(sender, "", TQValueText::textOrEmpty(ShareVale::sharedInstance()->userName()), "7");
}

void TQSuJieView::doCommit() {
  if (codeF->textLength() == 0) {
    toast(std::string("请输入验证码"));
    return;
  }
  endEditing(true);
  auto share = ShareVale::sharedInstance();
  ns::Dictionary d;
  d.setObject("code", ns::Value(codeF->text()));
  d.setObject("username", share->userName());
  d.setObject("cpsId", text(share->chanelid()));
  d.setObject("appid", text(share->appID()));
  std::weak_ptr<TQSuJieView> weak = std::static_pointer_cast<TQSuJieView>(self());
  NetWorkManager::sharedInstance()->PostCouponURL(
      "Sdkhome/jiebang", ns::Value(std::move(d)),
      [weak](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me) return;
        if (reply["a"].intValue() == 1) {
          if (me->backBlock) me->backBlock();
          me->doClose();
        } else {
          me->toast(TQValueText::text(reply["b"]));
        }
      },
      [weak](const ns::ErrorPtr&) {
        if (auto me = weak.lock()) me->toast(std::string("服务器错误"));
      });
}

void TQSuJieView::doClose() {
  codeF->setText("");
  removeWithCover(true);
}
