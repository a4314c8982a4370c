/*
 * Stores texts as generic-password items and keeps an in-process copy beside them. Key-path calls
 * strip the prefix, then work on keychain and copy together under valuesLock_; the primitives
 * stringForKey and storeString go straight to the keychain and take no lock. valuesLock_ is not
 * recursive, so code holding it must not call values(), valueForKeyPath or setValue. The shared
 * instance sits in a slot with a lock of its own.
 */
#include "paylane/pay/APKKeychainBindingsController.h"

#include <string_view>

#include "paylane/pay/APKKeychainBindings.h"
#include "platform/foundation/Bundle.h"

namespace {

constexpr std::string_view kValuesPrefix = "values.";

std::shared_ptr<APKKeychainBindingsController>& sharedSlot() {
  // Lives for the process; tests replace it to start a new process.
  static auto* slot = new std::shared_ptr<APKKeychainBindingsController>();
  return *slot;
}

std::mutex& sharedSlotLock() {
  // Allocated and never freed, so it stays usable while other static objects are being destroyed
  // at exit.
  static auto* lock = new std::mutex();
  return *lock;
}

}  // namespace

std::shared_ptr<APKKeychainBindingsController>
APKKeychainBindingsController::sharedKeychainBindingsController() {
  std::lock_guard lock(sharedSlotLock());
  auto& slot = sharedSlot();
  if (!slot) slot = std::make_shared<APKKeychainBindingsController>();
  return slot;
}

void APKKeychainBindingsController::resetForTesting() {
  std::lock_guard lock(sharedSlotLock());
  sharedSlot().reset();
}

std::string APKKeychainBindingsController::serviceName() const {
  auto bundle = ns::Bundle::mainBundle();
  return bundle ? bundle->bundleIdentifier().value_or("") : std::string();
}

std::shared_ptr<APKKeychainBindings> APKKeychainBindingsController::keychainBindings() {
  // Made on first use, exactly once even when several threads ask together.
  std::call_once(bindingsOnce_, [this] { bindings_ = std::make_shared<APKKeychainBindings>(); });
  return bindings_;
}

ns::Dictionary APKKeychainBindingsController::values() const {
  std::lock_guard lock(valuesLock_);
  return values_;
}

std::optional<std::string> APKKeychainBindingsController::stringForKey(
    const std::string& key) const {
  sec::KeychainQuery query;
  query.itemClass = sec::ItemClass::genericPassword;
  query.account = key;
  query.service = serviceName();
  query.returnData = true;
  std::vector<sec::KeychainAttributes> results;
  // Any failure reads as nil, so a missing item and a refused read look the same to callers.
  if (sec::Keychain::shared().copyMatching(query, &results) != sec::errSecSuccess)
    return std::nullopt;
  if (results.empty() || !results.front().valueData) return std::nullopt;
  return ns::stringFromData(*results.front().valueData);
}

bool APKKeychainBindingsController::storeString(const std::optional<std::string>& text,
                                                const std::string& key) {
  // This default lacks the "this device only" limit that the default of setValue has.
  return storeString(text, key, sec::Accessibility::whenUnlocked);
}

bool APKKeychainBindingsController::storeString(const std::optional<std::string>& text,
                                                const std::string& key,
                                                sec::Accessibility accessible) {
  sec::KeychainQuery query;
  query.itemClass = sec::ItemClass::genericPassword;
  query.account = key;
  query.service = serviceName();
  auto& keychain = sec::Keychain::shared();
  // A nil text means removal, and anything but errSecSuccess from it gives false.
  if (!text) return keychain.remove(query) == sec::errSecSuccess;

  ns::Data bytes = ns::dataFromString(*text);
  // The keychain refuses to add an item that already exists, so an existing one is updated. The
  // query names the item by class, account and service, and the changes carry only the new data
  // and accessibility.
  if (stringForKey(key)) {
    sec::KeychainAttributes changes;
    changes.accessible = accessible;
    changes.valueData = std::move(bytes);
    return keychain.update(query, changes) == sec::errSecSuccess;
  }
  sec::KeychainAttributes item;
  item.itemClass = sec::ItemClass::genericPassword;
  item.account = key;
  item.service = serviceName();
  item.accessible = accessible;
  item.valueData = std::move(bytes);
  return keychain.add(item) == sec::errSecSuccess;
}

// "values.token" gives "token"; "token" alone gives nil.
std::optional<std::string> APKKeychainBindingsController::keyOfPath(const std::string& path) {
  if (path.compare(0, kValuesPrefix.size(), kValuesPrefix) != 0) return std::nullopt;
  return path.substr(kValuesPrefix.size());
}

std::optional<std::string> APKKeychainBindingsController::valueForKeyPath(const std::string& path) {
  auto key = keyOfPath(path);
  if (!key) return std::nullopt;
  // Held across the keychain read and the copy's update, so a setValue on another thread cannot
  // fall between them and have its new text overwritten by the older one.
  std::lock_guard lock(valuesLock_);
  // A text read from the keychain wins and refreshes the copy. When the read gives nil, the copy
  // is left alone and answers below.
  if (auto text = stringForKey(*key)) {
    const ns::Value* cached = values_.find(*key);
    if (!cached || !cached->asString() || *cached->asString() != *text)
      values_.setObject(*key, *text);
  }
  const ns::Value* cached = values_.find(*key);
  if (cached && cached->asString()) return *cached->asString();
  return std::nullopt;
}

void APKKeychainBindingsController::setValue(const std::optional<std::string>& value,
                                             const std::string& path) {
  setValue(value, path, sec::Accessibility::whenUnlockedThisDeviceOnly);
}

void APKKeychainBindingsController::setValue(const std::optional<std::string>& value,
                                             const std::string& path,
                                             sec::Accessibility accessible) {
  auto key = keyOfPath(path);
  if (!key) return;
  std::lock_guard lock(valuesLock_);
  // Read first so that an unchanged text costs no write; the item then also keeps the
  // accessibility it has, whatever was passed in.
  auto current = stringForKey(*key);
  // The cache takes the new value whatever the keychain answers: a refused write still lets
  // this process read back what it stored.
  if (!current || current != value) storeString(value, *key, accessible);
  if (value)
    values_.setObject(*key, *value);
  else
    values_.removeObjectForKey(*key);
}
