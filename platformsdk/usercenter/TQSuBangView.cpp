#include "platformsdk/usercenter/TQSuBangView.h"

#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/foundation/Utf16.h"
#include "platform/uikit/Nib.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"

void TQSuBangView::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQSuBangView", [](const std::shared_ptr<ns::Object>&) {
      using namespace TQLoginNibParts;
      auto v = std::make_shared<TQSuBangView>(cg::Rect{0, 0, 300, 250});
      auto close = closableCard(*v, "绑定手机");
      onTap<TQSuBangView>(close, v, [](TQSuBangView& f, ui::Control&) { f.doClose(); });
      v->numF = field(*v, {15, 55, 270, 44}, "请输入手机号");
      v->codeF = field(*v, {15, 107, 170, 44}, "请输入验证码");
      v->codeBtn = codeButton(*v, {190, 107, 95, 44});
      onTap<TQSuBangView>(v->codeBtn, v, [](TQSuBangView& f, ui::Control& s) {
        f.doSendCode(std::static_pointer_cast<TQCountDownButton>(s.self()));
      });
      v->commitBtn = mainButton(*v, {15, 180, 270, 44}, "绑定");
      onTap<TQSuBangView>(v->commitBtn, v, [](TQSuBangView& f, ui::Control&) { f.doCommit(); });
      v->setFieldOrder({v->numF, v->codeF});
      return std::vector<std::shared_ptr<ns::Object>>{v};
    });
  });
}

void TQSuBangView::doSendCode(const std::shared_ptr<TQCountDownButton>& sender) {
  sendCode(sender, numF->text(), "", "4");
}

bool TQSuBangView::isOK() {
  return passes({{numF->textLength() == 11, "请输入正确的手机号"},
                 {codeF->textLength() > 0, "请输入验证码"}});
}

void TQSuBangView::doCommit() {
  if (!isOK()) return;
  endEditing(true);
  auto share = ShareVale::sharedInstance();
  const std::string number = numF->text();
  submit(commitBtn, "Sdkhome/bdtel",
         {{"username", share->userName()},
          {"tel", ns::Value(number)},
          {"newcode", ns::Value(codeF->text())},
          {"cpsId", TQValueText::value(share->chanelid())},
          {"appid", TQValueText::value(share->appID())}},
         [this, number] {
           const std::string masked =
               ns::format("%@****%@", ns::utf16::substring(number, 0, 3),
                          ns::utf16::substring(number, 7, std::string::npos));
           if (backBlock) backBlock(masked);
           doClose();
         });
}

void TQSuBangView::doClose() {
  commitGuard_.end();  // the form is re-used: it opens ready
  numF->setText("");
  codeF->setText("");
  removeWithCover(true);
}
