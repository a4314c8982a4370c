/*
 * Passes share requests on to the plugin held at index 1 of the plugin manager. The module is
 * registered with SModuleManager when first requested, and each of the three overloads resolves
 * the plugin before forwarding its arguments unchanged.
 */
#include "gamesdk/DAZIVShare.h"

#include <mutex>

#include "gamesdk/SModuleManager.h"
#include "gamesdk/SPluginManager.h"
#include "gamesdk/SPluginShare.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/ProcessWide.h"

std::shared_ptr<DAZIVShare> DAZIVShare::getInstance() {
  static std::once_flag once;
  static auto& instance = ns::processWide<std::shared_ptr<DAZIVShare>>();
  // Registration sits inside call_once so that repeated calls cannot add the module twice.
  std::call_once(once, [] {
    instance = std::shared_ptr<DAZIVShare>(new DAZIVShare());
    SModuleManager::getInstance()->addModule(instance);
  });
  return instance;
}

// A missing plugin and one that is not an SPluginShare are treated alike: the cast gives null and
// the exception is raised.
std::shared_ptr<SPluginShare> DAZIVShare::getPlugin() const {
  auto plugin = std::dynamic_pointer_cast<SPluginShare>(SPluginManager::getInstance()->getPlugin(1));
  if (!plugin)
    ns::Exception::raise("getPlugin",
                         "请确保在Xcode工程中导入分享所需的framework并在Build Settings->Other Linker "
                         "Flags中配置-ObjC或-all_load");
  return plugin;
}

void DAZIVShare::doShareWithContents(const ns::Value& contents) {
  getPlugin()->doShareWithContents(contents);
}

void DAZIVShare::doShareWithContents(const ns::Value& contents, unsigned long social) {
  getPlugin()->doShareWithContents(contents, social);
}

void DAZIVShare::doShareWithContents(const ns::Value& contents, const ns::Array& socials) {
  getPlugin()->doShareWithContents(contents, socials);
}
