/*
 * Brings the SDK up in two stages and hands app-wide settings to the shared data center. The first
 * getInstance call builds the modules and loads the plugins; initWithParams then stores the app
 * description and starts those plugins. The instance holds no settings itself, so other classes
 * read them from SDataCenter.
 */
#include "gamesdk/DAZIV.h"

#include <mutex>

#include "gamesdk/DAZIVPlatform.h"
#include "gamesdk/DAZIVShare.h"
#include "gamesdk/SAppInfo.h"
#include "gamesdk/SDataCenter.h"
#include "gamesdk/SHUD.h"
#include "gamesdk/SLog.h"
#include "gamesdk/SPluginManager.h"
#include "gamesdk/SRequestCacheManager.h"
#include "gamesdk/SWindowManager.h"
#include "gamesdk/ZUProtocolAlertView.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/ProcessWide.h"

// Both modules add themselves to SModuleManager as they are created, so they are registered before
// any plugin is loaded.
DAZIV::DAZIV() {
  DAZIVPlatform::getInstance();
  DAZIVShare::getInstance();
  SPluginManager::getInstance()->loadAllPlugins();
  SHUD::defaultSettings();
}

std::shared_ptr<DAZIV> DAZIV::getInstance() {
  static std::once_flag once;
  static auto& instance = ns::processWide<std::shared_ptr<DAZIV>>();
  std::call_once(once, [] { instance = std::shared_ptr<DAZIV>(new DAZIV()); });
  return instance;
}

void DAZIV::initWithParams(const ns::Value& params) {
  if (!params.isDictionary() || params.count() == 0) ns::Exception::raise("init", "初始化参数为空");
  SRequestCacheManager::getInstance()->setup();
  auto center = SDataCenter::getInstance();
  // Stored before the plugins are initialized, so that they can read the description from their
  // own start-up.
  center->setAppInfo(std::make_shared<SAppInfo>(params));
  center->setIsRotatePortrait(false);
  SPluginManager::getInstance()->initialize();
}

// SBasePluginPlatform copies this flag when it initializes; a change made later does not reach
// that copy.
void DAZIV::setDebug(bool debug) { SDataCenter::getInstance()->setDebugEnabled(debug); }

void DAZIV::setAppRootViewController(const std::shared_ptr<ui::ViewController>& controller) {
  SDataCenter::getInstance()->setAppRootViewController(controller);
}

// The callback is captured by value because the user answers after this method may have returned;
// an empty one is skipped.
void DAZIV::doShowProtocolDialogAgreeCallback(std::function<void()> agree) {
  auto dialog = ZUProtocolAlertView::create();
  dialog->showAlertCancelAction(
      [] {
        SLog("我不同意用户协议");
        SWindowManager::getInstance()->exitApplication();
      },
      [agree] {
        SLog("我同意用户协议");
        if (agree) agree();
      });
}
