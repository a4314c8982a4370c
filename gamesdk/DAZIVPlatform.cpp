/*
 * Gives the game one object for account, payment and role calls while the work is done by
 * whichever plugin the plugin manager holds at index 0. A call goes through getPlugin to the
 * plugin, and results travel back separately: the plugin looks up module 0 in SModuleManager and
 * invokes its callback. That return path depends on getInstance having registered the module.
 */
#include "gamesdk/DAZIVPlatform.h"

#include <mutex>

#include "gamesdk/SModuleManager.h"
#include "gamesdk/SPluginManager.h"
#include "gamesdk/SPluginPlatform.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/ProcessWide.h"

std::shared_ptr<DAZIVPlatform> DAZIVPlatform::getInstance() {
  static std::once_flag once;
  static auto& instance = ns::processWide<std::shared_ptr<DAZIVPlatform>>();
  // Creation and registration share one call_once, so the module is added a single time even if
  // threads race here.
  std::call_once(once, [] {
    instance = std::shared_ptr<DAZIVPlatform>(new DAZIVPlatform());
    SModuleManager::getInstance()->addModule(instance);
  });
  return instance;
}

// An empty slot and a plugin of another type both give null from the cast, so both raise the same
// exception. The result is therefore non-null for the forwarding methods, which use it unchecked.
std::shared_ptr<SPluginPlatform> DAZIVPlatform::getPlugin() const {
  auto plugin = std::dynamic_pointer_cast<SPluginPlatform>(SPluginManager::getInstance()->getPlugin(0));
  if (!plugin)
    ns::Exception::raise("getPlugin",
                         "请确保在Xcode工程中导入平台所需的framework并在Build Settings->Other Linker "
                         "Flags中配置-ObjC或-all_load");
  return plugin;
}

void DAZIVPlatform::doLogin() { getPlugin()->doLogin(); }
void DAZIVPlatform::doAccountSwitch() { getPlugin()->doAccountSwitch(); }
void DAZIVPlatform::doPay(const ns::Value& params) { getPlugin()->doPay(params); }
void DAZIVPlatform::doAntiAddictionQuery() { getPlugin()->doAntiAddictionQuery(); }
void DAZIVPlatform::doEnterPlatform() { getPlugin()->doEnterPlatform(); }
void DAZIVPlatform::onRoleLevelUpgrade(unsigned long level) { getPlugin()->onRoleLevelUpgrade(level); }
void DAZIVPlatform::onRoleNameUpdate(const std::string& name) { getPlugin()->onRoleNameUpdate(name); }
void DAZIVPlatform::setRoleInfo(const ns::Value& params) { getPlugin()->setRoleInfo(params); }
void DAZIVPlatform::setHoverButtonLocation(unsigned long location) {
  getPlugin()->setHoverButtonLocation(location);
}
void DAZIVPlatform::setHoverButtonHidden(bool hidden) { getPlugin()->setHoverButtonHidden(hidden); }
// Nil means no user; isLogined in the header is decided from this value.
ns::Value DAZIVPlatform::getUser() { return getPlugin()->getUser(); }
bool DAZIVPlatform::hasPlatformUserCenter() { return getPlugin()->hasPlatformUserCenter(); }
void DAZIVPlatform::doShowCloseAccount() { getPlugin()->doShowCloseAccount(); }
void DAZIVPlatform::doShowDiscountGift(unsigned long id) { getPlugin()->doShowDiscountGift(id); }
void DAZIVPlatform::doShowSuperStore(unsigned long id) { getPlugin()->doShowSuperStore(id); }
