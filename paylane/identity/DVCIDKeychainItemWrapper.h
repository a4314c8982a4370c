// One generic-password keychain item found by its generic attribute (the identifier), held as a
// set of attributes plus its value data as text, and written back when an attribute changes.
// The device identifier's store keeps its whole dictionary in the item's service attribute.
// Keychain failures are not reported: the attributes in memory stay as set. Not a general
// keychain interface: see sec::Keychain.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/security/Keychain.h"

class DVCIDKeychainItemWrapper {
 public:
  enum class Attribute { account, service, generic, label, description, accessGroup, valueData };

  // Runs the query and loads the item, or prepares the attributes of a new one.
  DVCIDKeychainItemWrapper(const std::string& identifier,
                           const std::optional<std::string>& accessGroup);

  // Ignores nil and a value equal to the current one; otherwise keeps it and writes the item.
  // The service attribute takes text or bytes, the value data text, the generic attribute bytes;
  // the others text.
  void setObject(const ns::Value& value, Attribute key);
  // nil when the attribute is not set.
  ns::Value objectForKey(Attribute key) const;

  // Deletes the item when it exists, then empties account, label, description and value data.
  void resetKeychainItem();
  // Updates the item when the query finds it, else adds it; false when the keychain refused.
  bool writeToKeychain();

 private:
  sec::KeychainQuery genericPasswordQuery;
  sec::KeychainAttributes keychainItemData;
  bool loaded_ = false;  // the item exists in the keychain as far as we know
};
