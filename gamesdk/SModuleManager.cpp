/*
 * Keeps the modules in a vector searched from the front by tag; addModule() ignores null and a tag
 * already present, so the first module registered under a tag stays.
 */
#include "gamesdk/SModuleManager.h"

#include "platform/foundation/ProcessWide.h"

std::shared_ptr<SModuleManager> SModuleManager::getInstance() {
  static const auto& instance =
      ns::processWide<std::shared_ptr<SModuleManager>>(std::make_shared<SModuleManager>());
  return instance;
}

void SModuleManager::addModule(const SModulePtr& module) {
  if (!module || getModule(static_cast<int>(module->tag()))) return;
  modules_.push_back(module);
}

SModulePtr SModuleManager::getModule(int tag) const {
  for (const auto& module : modules_)
    if (module->tag() == tag) return module;
  return nullptr;
}
