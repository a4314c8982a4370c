/*
 * Builds a hint and one button under a nib name, and on a tap leaves the app through a URL: the
 * box app's scheme if the system can open it, the download page otherwise. It keeps no state, and
 * no result comes back to it.
 */
#include "platformsdk/core/TQQuickLoginView.h"

#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Nib.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQApi.h"
#include "platformsdk/core/TQLoginNibParts.h"

void TQQuickLoginView::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQQuickLoginView", [](const std::shared_ptr<ns::Object>&) {
      auto v = std::make_shared<TQQuickLoginView>(cg::Rect{0, 0, 300, 270});
      v->setBackgroundColor(ui::Color::whiteColor());
      auto hint = TQLoginNibParts::label(*v, {20, 60, 260, 40}, "已安装游戏盒子？一键登录，无需输入账号密码", 14);
      hint->setNumberOfLines(2);
      hint->setTextAlignment(ui::TextAlignment::Center);
      auto button = TQLoginNibParts::mainButton(*v, {20, 110, 260, 44}, "盒子快速登录");
      TQLoginNibParts::onTap<TQQuickLoginView>(
          button, v, [](TQQuickLoginView& q, ui::Control&) { q.doBtnClick(); });
      return std::vector<std::shared_ptr<ns::Object>>{v};
    });
  });
}

void TQQuickLoginView::doBtnClick() {
  auto share = ShareVale::sharedInstance();
  auto app = ui::Application::sharedApplication();
  // The format puts nothing between scheme and command, so kBoxScheme must bring its own
  // separator. For game 12 the text is the scheme, then "quickLogin&12"; a missing ID puts
  // "(null)" there.
  std::string box = ns::format("%@quickLogin&%@", std::string(TQApi::kBoxScheme),
                               share->gameID().value_or("(null)"));
  if (app->canOpenURL(box)) {
    app->openURL(box);
    return;
  }
  app->openURL(
      ns::format("%@?ag=%@", TQApi::boxDownloadPage(), share->chanelid().value_or("(null)")));
}
