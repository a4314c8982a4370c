#include "platformsdk/usercenter/TQSuBangView.h"

#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/foundation/Utf16.h"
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

void TQSuBangView::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQSuBangView", [](const std::shared_ptr<ns::Object>&) {
      using namespace TQLoginNibParts;
      auto v = std::make_shared<TQSuBangView>(cg::Rect{0, 0, 300, 250});
      v->setBackgroundColor(ui::Color::whiteColor());
      v->layer()->cornerRadius = 8;
      auto title = label(*v, {0, 10, 300, 30}, "绑定手机", 17);
      title->setTextAlignment(ui::TextAlignment::Center);
      auto close = textButton(*v, {250, 10, 40, 30}, "关闭");
      onTap<TQSuBangView>(close, v, [](TQSuBangView& f, ui::Control&) { f.doClose(); });
      v->numF = field(*v, {15, 55, 270, 40}, "请输入手机号");
      v->codeF = field(*v, {15, 105, 170, 40}, "请输入验证码");
      v->codeBtn = std::make_shared<TQCountDownButton>(cg::Rect{190, 105, 95, 40});
      v->codeBtn->setTitle(std::string("获取验证码"), ui::ControlStateNormal);
      v->codeBtn->setTitleColor(accent(), ui::ControlStateNormal);
      v->addSubview(v->codeBtn);
      onTap<TQSuBangView>(v->codeBtn, v, [](TQSuBangView& f, ui::Control& s) {
        f.doSendCode(std::static_pointer_cast<TQCountDownButton>(s.self()));
      });
      auto commit = mainButton(*v, {15, 180, 270, 44}, "绑定");
      onTap<TQSuBangView>(commit, v, [](TQSuBangView& f, ui::Control&) { f.doCommit(); });
      v->setFieldOrder({v->numF, v->codeF});
      return std::vector<std::shared_ptr<ns::Object>>{v};
    });
  });
}

void TQSuBangView::doSendCode(const std::shared_ptr<TQCountDownButton>& sender) {
  sendCode(sender, numF->text(), "", "4");
}

bool TQSuBangView::isOK() {
  if (numF->textLength() != 11) {
    toast(std::string("请输入正确的手机号"));
    return false;
  }
  if (codeF->textLength() == 0) {
    toast(std::string("请输入验证码"));
    return false;
  }
  return true;
}

void TQSuBangView::doCommit() {
  if (!isOK()) return;
  endEditing(true);
  auto share = ShareVale::sharedInstance();
  ns::Dictionary d;
  d.setObject("username", share->userName());
  d.setObject("tel", ns::Value(numF->text()));
  d.setObject("newcode", ns::Value(codeF->text()));
  d.setObject("cpsId", text(share->chanelid()));
  d.setObject("appid", text(share->appID()));
  std::weak_ptr<TQSuBangView> weak = std::static_pointer_cast<TQSuBangView>(self());
  const std::string number = numF->text();
  NetWorkManager::sharedInstance()->PostCouponURL(
      "Sdkhome/bdtel", ns::Value(std::move(d)),
      [weak, number](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me) return;
        if (reply["a"].intValue() == 1) {
          const std::string masked = ns::format("%@****%@", ns::utf16::substring(number, 0, 3),
                                                ns::utf16::substring(number, 7, std::string::npos));
          if (me->backBlock) me->backBlock(masked);
          me->doClose();
        } else {
          me->toast(TQValueText::text(reply["b"]));
        }
      },
      [weak](const ns::ErrorPtr&) {
        if (auto me = weak.lock()) me->toast(std::string("服务器错误"));
      });
}

void TQSuBangView::doClose() {
  numF->setText("");
  codeF->setText("");
  removeWithCover(true);
}
