/*
 * Keeps one process-wide map from class names to factories, with a mutex around each access, and
 * builds objects from it. A ScopedClassRemoval takes an entry out when constructed, holds its
 * factory and registers it again when destroyed.
 */
#include "platform/foundation/ClassRegistry.h"

#include <map>
#include <mutex>

namespace ns {

namespace {

struct Registry {
  std::mutex mutex;
  // std::less<> lets find() take a string_view without building a string.
  std::map<std::string, ClassRegistry::Factory, std::less<>> factories;
};

// Built on first use: registrations run from other files' static initialisers.
Registry& registry() {
  // The registry is not deleted, so it can still be used while static objects are being destroyed.
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

bool ClassRegistry::registerClass(std::string name, Factory factory) {
  // Refusing an empty factory here is what lets create() call the one it finds without a check.
  if (name.empty() || !factory) return false;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.factories[std::move(name)] = std::move(factory);
  return true;
}

std::optional<ClassRegistry::Factory> ClassRegistry::unregisterClass(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.factories.find(name);
  if (it == r.factories.end()) return std::nullopt;
  auto factory = std::move(it->second);
  r.factories.erase(it);
  return factory;
}

bool ClassRegistry::isRegistered(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.factories.find(name) != r.factories.end();
}

std::shared_ptr<Object> ClassRegistry::create(std::string_view name) {
  Factory factory;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.factories.find(name);
    if (it == r.factories.end()) return nullptr;
    factory = it->second;
  }
  // Outside the lock: a constructor may look up other classes.
  return factory();
}

std::vector<std::string> ClassRegistry::registeredNames() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> names;
  for (const auto& entry : r.factories) names.push_back(entry.first);
  return names;
}

// name_ is declared before factory_ and so is initialized first; unregisterClass() relies on that.
ScopedClassRemoval::ScopedClassRemoval(std::string name)
    : name_(std::move(name)), factory_(ClassRegistry::unregisterClass(name_)) {}

ScopedClassRemoval::~ScopedClassRemoval() {
  // If the name was not registered at the start, there is nothing to restore.
  if (factory_) ClassRegistry::registerClass(name_, std::move(*factory_));
}

}  // namespace ns
