// A game-facing module with a tag (0 platform, 1 share): it owns the game's callback and queues
// the callbacks raised before the game installed one, delivering them in raising order once it
// does. Plugins report through it (SModuleManager finds it by tag). Main thread only.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "gamesdk/SCallBackCache.h"
#include "platform/foundation/Value.h"

// The game callback: the callback type and its result (nil or a dictionary).
using SCallback = std::function<void(long long action, const ns::Value& result)>;

class SModule : public ns::Object {
 public:
  // initWithTag:
  explicit SModule(long long tag) : tag_(tag) {}
  std::string className() const override { return "SModule"; }

  long long tag() const { return tag_; }

  const SCallback& callback() const { return callback_; }
  // Stores the callback; a non-empty one first receives every queued callback, oldest first.
  // An empty one stops delivery: later callbacks queue again.
  void setCallback(SCallback callback);

  // Delivers (after anything still queued) or queues one callback. `action` is a number.
  void callbackWithAction(const ns::Value& action, const ns::Value& result);
  // Delivers the queue, oldest first, and leaves it empty. Callbacks raised while it delivers
  // join the end of the queue, so the game sees them in raising order.
  void runCallBackCaches();

  const std::deque<std::shared_ptr<SCallBackCache>>& callBackCaches() const { return caches_; }
  void setCallBackCaches(std::deque<std::shared_ptr<SCallBackCache>> caches) {
    caches_ = std::move(caches);
  }

  // The tag of the plugin that serves this module: 1 for tag 1, otherwise 0.
  int getPluginTag() const { return tag_ == 1 ? 1 : 0; }
  // Whether the module's plugin exists and has the named method ("doLogin", "doPay:").
  bool isFunctionSupported(const std::string& name) const;
  // Calls the named method on the plugin when supported; otherwise nothing.
  void callFunction(const std::string& name);
  void callFunction(const std::string& name, const ns::Value& param);

 private:
  long long tag_;
  SCallback callback_;
  std::deque<std::shared_ptr<SCallBackCache>> caches_;
  bool draining_ = false;
};

using SModulePtr = std::shared_ptr<SModule>;
