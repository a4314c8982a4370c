// The keychain store under the platform device identifier: one generic-password item per key
// (service and account both the key, readable after first unlock) holding the keyed archive of a
// value. Saves ignore the store's status; loads answer nil for anything missing or unreadable.
// Not for secrets that need encryption beyond the keychain's own file.
#pragma once

#include <string>

#include "platform/foundation/Value.h"
#include "platform/security/Keychain.h"

class TQKeyChain {
 public:
  static sec::KeychainAttributes getKeychainQuery(const std::string& key);
  static void save(const std::string& key, const ns::Value& data);
  static ns::Value load(const std::string& key);
  static void deleteKeyData(const std::string& key);
};
