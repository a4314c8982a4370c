// The security SDK's persistent items: report state, last report time, client random id, trust
// data and group id, each an enciphered keychain string; plus the read-only previous token id and
// legacy file. Loads give nothing rather than errors.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "paylane/security/ASSStorageModel.h"

class ASSStorageAccesser {
 public:
  static void saveStorageModel(const std::shared_ptr<ASSStorageModel>& model);
  static std::shared_ptr<ASSStorageModel> loadStorageModelFromKeychain();
  static void saveCurrentLoginTime(const std::optional<std::string>& time);
  static std::optional<std::string> loadLastLoginTime();
  static std::string getRandomizedID();
  static std::string getNewRadomizedID();
  static void savePldidc(const std::optional<std::string>& pldidc);
  static std::optional<std::string> loadPldidc();
  static void saveTrustData(const std::optional<std::string>& data);
  static std::optional<std::string> loadTrustData();
  static void saveGID(const std::optional<std::string>& gid);
  static std::optional<std::string> loadGID();
  // Only string values count; anything else is treated as absent.
  static std::optional<std::string> loadPreviousPldid();
  static std::optional<std::string> getFromFile();
  static std::optional<std::string> getPldidcFromFile();
  static void clearStorage();

  // Stores `plain` enciphered under `key`; nothing for an absent or empty string.
  static void saveEnciphered(const std::string& key, const std::optional<std::string>& plain);
  static std::optional<std::string> loadDeciphered(const std::string& key);
};
