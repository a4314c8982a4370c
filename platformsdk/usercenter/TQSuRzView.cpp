/*
 * Registers a builder that makes the real-name form in code under the nib name "TQSuRzView", with
 * its taps wired to the inherited doClose and doCommit. registerNib has to run before that nib is
 * loaded.
 */
#include "platformsdk/usercenter/TQSuRzView.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQLoginNibParts.h"

void TQSuRzView::registerNib() {
  // Repeated calls are harmless: the builder is registered by the first one alone.
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQSuRzView", [](const std::shared_ptr<ns::Object>&) {
      using namespace TQLoginNibParts;
      auto v = std::make_shared<TQSuRzView>(cg::Rect{0, 0, 300, 250});
      v->closeBtn = closableCard(*v, "实名认证");
      onTap<TQSuRzView>(v->closeBtn, v, [](TQSuRzView& f, ui::Control&) { f.doClose(); });
      v->nameF = field(*v, {15, 55, 270, 40}, "请输入真实姓名");
      v->codeF = field(*v, {15, 105, 270, 40}, "请输入身份证号");
      v->commitBtn = mainButton(*v, {15, 180, 270, 44}, "提交认证");
      onTap<TQSuRzView>(v->commitBtn, v, [](TQSuRzView& f, ui::Control&) { f.doCommit(); });
      v->setFieldOrder({v->nameF, v->codeF});
      return std::vector<std::shared_ptr<ns::Object>>{v};
    });
  });
}

void TQSuRzView::setLoginData(const std::shared_ptr<LoginResult>& data) {
  TQRealNameForm::setLoginData(data);
  // Needs closeBtn to exist, so the form must come from the builder above.
  closeBtn->setHidden(true);
}
