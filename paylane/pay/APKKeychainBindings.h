// The face of the payment SDK's keychain store that callers use: texts by key, written
// "this device only" unless told otherwise. It keeps nothing itself; the shared controller
// holds the in-process copy.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/security/Keychain.h"

class APKKeychainBindings : public ns::Object {
 public:
  static std::shared_ptr<APKKeychainBindings> sharedKeychainBindings();
  std::string className() const override { return "APKKeychainBindings"; }

  std::optional<std::string> objectForKey(const std::string& key) const;
  std::optional<std::string> stringForKey(const std::string& key) const;
  void setObject(const std::optional<std::string>& text, const std::string& key);
  void setString(const std::optional<std::string>& text, const std::string& key);
  void setObject(const std::optional<std::string>& text, const std::string& key,
                 sec::Accessibility accessible);
  void setString(const std::optional<std::string>& text, const std::string& key,
                 sec::Accessibility accessible);
  void removeObjectForKey(const std::string& key);
};
