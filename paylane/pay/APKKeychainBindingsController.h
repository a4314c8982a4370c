// The payment SDK's keychain store: generic-password items (service = the main bundle's
// identifier, account = the key) holding UTF-8 texts, with an in-process copy of every item read
// or written, so a key whose keychain read fails still answers what this process last wrote.
// Key paths have the form "values." + key. Not for binary items or other services.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/security/Keychain.h"

class APKKeychainBindings;

class APKKeychainBindingsController : public ns::Object {
 public:
  static std::shared_ptr<APKKeychainBindingsController> sharedKeychainBindingsController();
  std::string className() const override { return "APKKeychainBindingsController"; }

  // The main bundle's identifier (empty when it has none).
  std::string serviceName() const;
  std::shared_ptr<APKKeychainBindings> keychainBindings();
  // A copy of the in-process values.
  ns::Dictionary values() const;

  // Keychain primitives (no cache).
  std::optional<std::string> stringForKey(const std::string& key) const;
  bool storeString(const std::optional<std::string>& text, const std::string& key);
  bool storeString(const std::optional<std::string>& text, const std::string& key,
                   sec::Accessibility accessible);

  // Through the cache. Paths other than "values.<key>" name nothing here and read as nullopt.
  std::optional<std::string> valueForKeyPath(const std::string& path);
  void setValue(const std::optional<std::string>& value, const std::string& path);
  void setValue(const std::optional<std::string>& value, const std::string& path,
                sec::Accessibility accessible);

  // A new process: the in-process copy starts empty again.
  static void resetForTesting();

 private:
  static std::optional<std::string> keyOfPath(const std::string& path);

  mutable std::mutex valuesLock_;
  ns::Dictionary values_;
  std::once_flag bindingsOnce_;
  std::shared_ptr<APKKeychainBindings> bindings_;
};
