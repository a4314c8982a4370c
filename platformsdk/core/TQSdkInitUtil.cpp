#include "platformsdk/core/TQSdkInitUtil.h"

#include <functional>
#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/net/UrlCache.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQApi.h"
#include "platformsdk/core/TQUpdateView.h"
#include "platformsdk/uikit/NSString+URLEncode.h"
#include "platformsdk/uikit/UIView+Extension.h"

namespace {

// "Service/getkefu": the SDK information. Status "code" 1 hands the reply's "data" to `success`;
// any other status calls neither block; a transport failure gives "服务器错误".
void doGetSdkInfo(std::function<void(const ns::Value& data)> success,
                  std::function<void(const ns::Value& message)> failed) {
  auto share = ShareVale::sharedInstance();
  auto text = [](const std::optional<std::string>& v) { return v ? ns::Value(*v) : ns::Value(); };
  ns::Dictionary d;
  d.setObject("z", text(share->appID()));
  d.setObject("x", ns::Value(std::string("ios")));
  d.setObject("v", ns::Value(std::string(TQApi::kSdkVersion)));
  d.setObject("g", text(share->gameID()));
  d.setObject("f", text(share->chanelid()));
  NetWorkManager::sharedInstance()->PostCouponURL(
      "Service/getkefu", ns::Value(std::move(d)),
      [success](const ns::Value& reply) {
        if (reply["code"].intValue() == 1 && success) success(reply["data"]);
      },
      [failed](const ns::ErrorPtr&) {
        if (failed) failed(ns::Value(std::string("服务器错误")));
      });
}

}  // namespace

std::shared_ptr<TQSdkInitUtil> TQSdkInitUtil::sharedInstance() {
  static std::once_flag once;
  static std::shared_ptr<TQSdkInitUtil> instance;
  std::call_once(once, [] { instance = std::make_shared<TQSdkInitUtil>(); });
  return instance;
}

bool TQSdkInitUtil::needsUpdate() const {
  const std::string* text = updateUrl_.asString();
  return text && URLEncode::isURL(*text);
}

void TQSdkInitUtil::initDidFinishLaunchingWithOptions() {
  ns::UrlCache::setSharedURLCache(std::make_shared<ns::UrlCache>(
      kCacheMemoryCapacity, kCacheDiskCapacity, std::string("nsurlcache")));
  doGetSdkInfo(
      [](const ns::Value& data) {
        auto self = sharedInstance();
        self->setUpdateUrl(data["url"]);
        if (self->needsUpdate()) self->showAlterView();
      },
      [](const ns::Value& message) { ns::log(ns::format("errorStr = %@", message)); });
}

void TQSdkInitUtil::showAlterView() {
  auto window = ui::Application::sharedApplication()->keyWindow();
  if (!window) return;
  TQUpdateView::registerNib();
  auto view = Extension::ViewFromXib("TQUpdateView");
  if (!view) return;
  cg::Rect screen = ui::Screen::mainScreen()->bounds();
  view->setCenter({screen.size.width / 2, screen.size.height / 2});
  window->addSubview(view);
}
