/*
 * Installs the URL cache, requests the SDK information and keeps the update address from it; that
 * one stored value decides both the popup and needsUpdate. A failed request is only logged and
 * leaves the value as it was, so it does not by itself block logins.
 */
#include "platformsdk/core/TQSdkInitUtil.h"

#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/net/UrlCache.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"
#include "platformsdk/core/NSObject+TQPayAPI.h"
#include "platformsdk/core/TQUpdateView.h"
#include "platformsdk/uikit/NSString+URLEncode.h"
#include "platformsdk/uikit/UIView+Extension.h"

std::shared_ptr<TQSdkInitUtil> TQSdkInitUtil::sharedInstance() {
  static std::once_flag once;
  static std::shared_ptr<TQSdkInitUtil> instance;
  std::call_once(once, [] { instance = std::make_shared<TQSdkInitUtil>(); });
  return instance;
}

bool TQSdkInitUtil::needsUpdate() const {
  // A missing, null or numeric address has no text, so it counts as no update.
  const std::string* text = updateUrl_.asString();
  return text && URLEncode::isURL(*text);
}

void TQSdkInitUtil::initDidFinishLaunchingWithOptions() {
  // The cache goes in before the first request is made from here.
  ns::UrlCache::setSharedURLCache(std::make_shared<ns::UrlCache>(
      kCacheMemoryCapacity, kCacheDiskCapacity, std::string("nsurlcache")));
  TQPayAPI::doGetSdkInfo(
      [](const ns::Value& data) {
        auto self = sharedInstance();
        self->setUpdateUrl(data["url"]);
        if (self->needsUpdate()) self->showAlterView();
      },
      [](const ns::Value& message) { ns::log(ns::format("errorStr = %@", message)); });
}

void TQSdkInitUtil::showAlterView() {
  auto window = ui::Application::sharedApplication()->keyWindow();
  // Without a window the popup is skipped; the stored address, and so the answer of needsUpdate,
  // is unaffected.
  if (!window) return;
  TQUpdateView::registerNib();
  auto view = Extension::ViewFromXib("TQUpdateView");
  if (!view) return;
  cg::Rect screen = ui::Screen::mainScreen()->bounds();
  view->setCenter({screen.size.width / 2, screen.size.height / 2});
  window->addSubview(view);
}
