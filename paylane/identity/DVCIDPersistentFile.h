// A dictionary kept as a property-list file in a folder of the app's Documents, written
// atomically. Half of the device identifier's store (the other half is a keychain item). A file
// that exists but cannot be read leaves no dictionary, so nothing overwrites it unseen.
// Not shared between apps: each app home has its own.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class DVCIDPersistentFile {
 public:
  // nil when either name is empty or holds "/" or "..".
  static std::shared_ptr<DVCIDPersistentFile> createWithFile(const std::string& folderName,
                                                             const std::string& fileName);

  // nil when the file could not be read; an absent file reads as an empty dictionary.
  std::optional<ns::Dictionary> dataDict() const;
  // Replaces the dictionary by a copy.
  void setDataDict(const ns::Dictionary& dict);
  // These do nothing (or give nil) while there is no dictionary.
  void setObject(const ns::Value& value, const std::string& key);
  ns::Value objectForKey(const std::string& key) const;
  void removeObjectForKey(const std::string& key);
  std::vector<std::string> allKeys() const;

  // Writes the dictionary atomically; false when there is none or the write failed.
  bool save();
  bool commit() { return save(); }
  // Empties the dictionary and saves.
  bool clear();
  // Reads the file again.
  void reload();

  const std::string& filePath() const { return mFilePath; }

  // Use createWithFile; public for std::make_shared.
  DVCIDPersistentFile(std::string folderPath, std::string filePath);

 private:
  void checkPath();
  void initData();

  mutable std::recursive_mutex mutex_;
  std::string mOurDocumentPath;
  std::string mFilePath;
  std::optional<ns::Dictionary> mData;
};
