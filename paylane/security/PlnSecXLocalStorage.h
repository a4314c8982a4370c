// The security SDK's keychain string store (its own service unless one is given) and the app's
// Documents folder. Not for the error-log folder layout, which its owner builds on top.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "paylane/security/PlnSecXKCStore.h"

inline constexpr const char* kASSKeychainService = "mwd.wrbsne.yenkdhu.ngdoraycunns.X6pgmf-dflnmfylv";

class PlnSecXLocalStorage {
 public:
  static std::optional<std::string> loadStringFromKeychain(const std::string& key,
                                                           PlnSecXError* error = nullptr);
  static std::optional<std::string> loadStringFromKeychain(const std::string& key,
                                                           const std::string& service);
  // Empty or absent values store nothing and give 0; else the value's length on success.
  static std::int64_t saveStringToKeychain(const std::string& key,
                                           const std::optional<std::string>& value);
  static bool saveStringToKeychain(const std::string& key, const std::optional<std::string>& value,
                                   PlnSecXError* error);
  static bool deleteItemFromKeychain(const std::string& key, PlnSecXError* error = nullptr);
  static bool deleteItemFromKeychain(const std::string& key, const std::string& service);
};

class PlnSecXFileOp {
 public:
  static std::optional<std::string> getDocumentsPath();
  static std::optional<std::string> readFileAtPath(const std::string& path);
};
