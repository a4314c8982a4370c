/*
 * Forwards text reads and writes to the shared keychain controller, turning each key into a key
 * path on the way. The controller is looked up on every call, so an object obtained earlier keeps
 * working after the controller is replaced.
 */
#include "paylane/pay/APKKeychainBindings.h"

#include "paylane/pay/APKKeychainBindingsController.h"

namespace {
// "token" becomes "values.token". The prefix must match the one the controller strips, or reads
// give nil and writes are dropped.
std::string pathOf(const std::string& key) { return "values." + key; }
}  // namespace

std::shared_ptr<APKKeychainBindings> APKKeychainBindings::sharedKeychainBindings() {
  return APKKeychainBindingsController::sharedKeychainBindingsController()->keychainBindings();
}

std::optional<std::string> APKKeychainBindings::objectForKey(const std::string& key) const {
  return APKKeychainBindingsController::sharedKeychainBindingsController()->valueForKeyPath(
      pathOf(key));
}

std::optional<std::string> APKKeychainBindings::stringForKey(const std::string& key) const {
  return objectForKey(key);
}

void APKKeychainBindings::setObject(const std::optional<std::string>& text,
                                    const std::string& key) {
  setObject(text, key, sec::Accessibility::whenUnlockedThisDeviceOnly);
}

void APKKeychainBindings::setString(const std::optional<std::string>& text,
                                    const std::string& key) {
  setObject(text, key);
}

// The other setters and removeObjectForKey all end here; a nil text removes the item.
void APKKeychainBindings::setObject(const std::optional<std::string>& text, const std::string& key,
                                    sec::Accessibility accessible) {
  APKKeychainBindingsController::sharedKeychainBindingsController()->setValue(text, pathOf(key),
                                                                              accessible);
}

void APKKeychainBindings::setString(const std::optional<std::string>& text, const std::string& key,
                                    sec::Accessibility accessible) {
  setObject(text, key, accessible);
}

void APKKeychainBindings::removeObjectForKey(const std::string& key) {
  setObject(std::nullopt, key);
}
