#include "gamesdk/SModule.h"

#include "gamesdk/SPluginManager.h"

void SModule::setCallback(SCallback callback) {
  callback_ = std::move(callback);
  if (callback_) runCallBackCaches();
}

void SModule::callbackWithAction(const ns::Value& action, const ns::Value& result) {
  if (callback_ && !draining_) {
    runCallBackCaches();
    if (callback_) {
      // A copy: the game may replace its callback from inside it.
      SCallback deliver = callback_;
      deliver(action.integerValue(), result);
      return;
    }
  }
  caches_.push_back(std::make_shared<SCallBackCache>(action.integerValue(), result));
}

void SModule::runCallBackCaches() {
  if (draining_) return;  // the running drain picks up what was added
  draining_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{draining_};
  // Each entry leaves the queue before it is delivered, so a callback raised during delivery
  // lands behind the entries still waiting instead of overtaking them or being lost.
  while (callback_ && !caches_.empty()) {
    std::shared_ptr<SCallBackCache> entry = caches_.front();
    caches_.pop_front();
    SCallback deliver = callback_;
    deliver(entry->action(), entry->result());
  }
}

bool SModule::isFunctionSupported(const std::string& name) const {
  auto plugin = SPluginManager::getInstance()->getPlugin(getPluginTag());
  return plugin && !name.empty() && plugin->respondsToSelector(name);
}

void SModule::callFunction(const std::string& name) { callFunction(name, ns::Value()); }

void SModule::callFunction(const std::string& name, const ns::Value& param) {
  if (!isFunctionSupported(name)) return;
  SPluginManager::getInstance()->getPlugin(getPluginTag())->performSelector(name, param);
}
