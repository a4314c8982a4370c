// The state of the last successful device-data report (token id, token, time, data hash) and its
// JSON form. Not the store itself (ASSStorageAccesser).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class ASSStorageModel {
 public:
  std::optional<std::string> pldid;
  std::optional<std::string> staticInfoHash;
  std::optional<std::string> localToken;
  std::optional<std::string> timeStamp;

  // Members of the reply that are not strings are taken as absent.
  static std::shared_ptr<ASSStorageModel> storageModelWithResponse(const ns::Value& response,
                                                                   const std::string& hash);
  ns::Dictionary dictionaryDescription() const;
  std::optional<std::string> jsonDescription() const;
};
