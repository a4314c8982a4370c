#include "platformsdk/usercenter/TQSuRzView.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/NSObject+TQLoginAPI.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"

void TQSuRzView::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQSuRzView", [](const std::shared_ptr<ns::Object>&) {
      using namespace TQLoginNibParts;
      auto v = std::make_shared<TQSuRzView>(cg::Rect{0, 0, 300, 250});
      v->setBackgroundColor(ui::Color::whiteColor());
      v->layer()->cornerRadius = 8;
      auto title = label(*v, {0, 10, 300, 30}, "实名认证", 17);
      title->setTextAlignment(ui::TextAlignment::Center);
      v->closeBtn = textButton(*v, {250, 10, 40, 30}, "关闭");
      onTap<TQSuRzView>(v->closeBtn, v, [](TQSuRzView& f, ui::Control&) { f.doClose(); });
      v->nameF = field(*v, {15, 55, 270, 40}, "请输入真实姓名");
      v->codeF = field(*v, {15, 105, 270, 40}, "请输入身份证号");
      auto commit = mainButton(*v, {15, 180, 270, 44}, "提交认证");
      onTap<TQSuRzView>(commit, v, [](TQSuRzView& f, ui::Control&) { f.doCommit(); });
      v->setFieldOrder({v->nameF, v->codeF});
      return std::vector<std::shared_ptr<ns::Object>>{v};
    });
  });
}

void TQSuRzView::setLoginData(const std::shared_ptr<LoginResult>& data) {
  loginData_ = data;
  closeBtn->setHidden(true);
}

bool TQSuRzView::isOK() {
  if (nameF->textLength() == 0) {
    toast(std::string("请输入姓名"));
    return false;
  }
  if (codeF->textLength() == 0) {
    toast(std::string("请输入身份证号"));
    return false;
  }
  return true;
}

void TQSuRzView::doCommit() {
  if (!isOK()) return;
  std::weak_ptr<TQSuRzView> weak = std::static_pointer_cast<TQSuRzView>(self());
  TQLoginAPI::postRealNameToServerWithRealName(
      ns::Value(nameF->text()), ns::Value(codeF->text()),
      [weak](const std::shared_ptr<rzResult>& result) {
        auto me = weak.lock();
        if (!me) return;
        ShareVale::sharedInstance()->setIsRz(TQValueText::scalar(result->rzStatus));
        if (me->loginData_) {
          me->loginData_->isMustRZ = result->isMustRZ;
          me->loginData_->lmitTime = result->lmitTime;
          me->loginData_->rzStatus = result->rzStatus;
        }
        if (me->rzBlock) me->rzBlock();
        me->closeQuietly();
      },
      [weak](const ns::Value& message) {
        if (auto me = weak.lock()) me->toast(TQValueText::text(message));
      });
}

void TQSuRzView::closeQuietly() {
  nameF->setText("");
  codeF->setText("");
  removeWithCover(isShowCover);
}

void TQSuRzView::doClose() {
  auto keep = self();
  nameF->setText("");
  codeF->setText("");
  if (!isShowCover && rzBlock) rzBlock();
  removeWithCover(isShowCover);
}
