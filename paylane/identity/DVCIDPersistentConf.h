// The device identifier's persistent store: a small dictionary mirrored in a generic-password
// keychain item (as the bytes of an XML property list in its service attribute) and in a file of
// the app's Documents, so that it survives in either. The keychain copy wins at opening, except
// where the opener's check refuses an entry of the keychain copy that the file holds in a good
// form, and except when the keychain copy does not parse at all: then the file is used. Changes
// are written by `commit`. Not a general settings store.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "paylane/identity/DVCIDKeychainItemWrapper.h"
#include "paylane/identity/DVCIDPersistentFile.h"
#include "platform/foundation/Value.h"

class DVCIDPersistentConf {
 public:
  // Tells whether an entry is in good form; used when the keychain and file copies disagree.
  using EntryCheck = std::function<bool(const std::string& key, const ns::Value& value)>;

  static constexpr const char* kFolderName = ".DVCSystemConfig";

  // An opened store, or nil for a nil or empty identifier.
  static std::shared_ptr<DVCIDPersistentConf> initWithIdentifier(
      const std::optional<std::string>& identifier, EntryCheck check = {});

  // Ignored when the value is nil or the key empty.
  void setObject(const ns::Value& value, const std::string& key);
  ns::Value objectForKey(const std::string& key) const;
  void removeObjectForKey(const std::string& key);
  void clear();

  // Writes keychain item and file when something changed (or always, when set).
  void commit();
  void syncData();
  void syncToKC(const ns::Dictionary& dict);
  void syncToPF(const ns::Dictionary& dict);
  // Empties the dictionary and deletes the keychain item.
  void reset();

  bool alwaysSyncWhenCommit() const { return mAlwaysSyncWhenCommit; }
  void setAlwaysSyncWhenCommit(bool always) { mAlwaysSyncWhenCommit = always; }
  const std::string& identifier() const { return mIdentifier; }

  // Use initWithIdentifier; public for std::make_shared.
  explicit DVCIDPersistentConf(std::string identifier);

 private:
  void create(const EntryCheck& check);
  void initData(const EntryCheck& check);

  std::unique_ptr<DVCIDKeychainItemWrapper> mKeyChainWrapper;
  ns::Dictionary mDict;
  std::shared_ptr<DVCIDPersistentFile> mPersistentFile;
  bool mIsModified = false;
  std::string mIdentifier;
  bool mAlwaysSyncWhenCommit = false;
};
