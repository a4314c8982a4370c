/*
 * Turns a report reply into the saved state, and that state into a dictionary and JSON text in
 * which absent members become empty strings.
 */
#include "paylane/security/ASSStorageModel.h"

#include "paylane/security/ASSCommonUtils.h"

namespace {

std::optional<std::string> stringMember(const ns::Value& dictionary, const char* key) {
  if (const std::string* s = dictionary.objectForKey(key).asString()) return *s;
  return std::nullopt;
}

}  // namespace

std::shared_ptr<ASSStorageModel> ASSStorageModel::storageModelWithResponse(
    const ns::Value& response, const std::string& hash) {
  auto model = std::make_shared<ASSStorageModel>();
  model->pldid = stringMember(response, "pldid");
  model->timeStamp = stringMember(response, "time");
  model->localToken = stringMember(response, "token");
  // The hash comes from the caller, not the reply, so it is set even when the reply holds no
  // strings.
  model->staticInfoHash = hash;
  return model;
}

ns::Dictionary ASSStorageModel::dictionaryDescription() const {
  // Absent and empty look alike here: a reply without "token" is written as "token": "".
  return ns::Dictionary{{"pldid", pldid.value_or("")},
                        {"statichash", staticInfoHash.value_or("")},
                        {"token", localToken.value_or("")},
                        {"time", timeStamp.value_or("")}};
}

std::optional<std::string> ASSStorageModel::jsonDescription() const {
  return ASSJsonWrapper::convertToJsonStringWithDictionary(dictionaryDescription());
}
