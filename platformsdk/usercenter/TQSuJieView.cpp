/*
 * Builds the unbind form in code under a nib name and wires its three taps to the methods below.
 * Both requests take the account from ShareVale, so the user types nothing but the SMS code. A
 * commit that succeeds runs backBlock and then doClose, which also leaves the form ready to be
 * shown again.
 */
#include "platformsdk/usercenter/TQSuJieView.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"

void TQSuJieView::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQSuJieView", [](const std::shared_ptr<ns::Object>&) {
      using namespace TQLoginNibParts;
      auto v = std::make_shared<TQSuJieView>(cg::Rect{0, 0, 300, 200});
      auto close = closableCard(*v, "解绑手机");
      onTap<TQSuJieView>(close, v, [](TQSuJieView& f, ui::Control&) { f.doClose(); });
      v->codeF = field(*v, {15, 55, 170, 44}, "请输入验证码");
      v->codeBtn = codeButton(*v, {190, 55, 95, 44});
      onTap<TQSuJieView>(v->codeBtn, v, [](TQSuJieView& f, ui::Control& s) {
        f.doGetCode(std::static_pointer_cast<TQCountDownButton>(s.self()));
      });
      v->commitBtn = mainButton(*v, {15, 130, 270, 44}, "解绑");
      onTap<TQSuJieView>(v->commitBtn, v, [](TQSuJieView& f, ui::Control&) { f.doCommit(); });
      v->setFieldOrder({v->codeF});
      return std::vector<std::shared_ptr<ns::Object>>{v};
    });
  });
}

void TQSuJieView::doGetCode(const std::shared_ptr<TQCountDownButton>& sender) {
  sendCode(sender, "", TQValueText::textOrEmpty(ShareVale::sharedInstance()->userName()), "7");
}

// An empty code stops here, before the keyboard is put away and before anything is sent.
void TQSuJieView::doCommit() {
  if (!passes({{codeF->textLength() > 0, "请输入验证码"}})) return;
  endEditing(true);
  auto share = ShareVale::sharedInstance();
  submit(commitBtn, "Sdkhome/jiebang",
         {{"code", ns::Value(codeF->text())},
          {"username", share->userName()},
          {"cpsId", TQValueText::value(share->chanelid())},
          {"appid", TQValueText::value(share->appID())}},
         [this] {
           // The owner hears of the success while the form is still in place; doClose then removes
           // it.
           if (backBlock) backBlock();
           doClose();
         });
}

void TQSuJieView::doClose() {
  commitGuard_.end();  // the form is re-used: it opens ready
  // Cleared so that a form shown again does not offer the last code.
  codeF->setText("");
  removeWithCover(true);
}
