/*
 * Keeps the SDK's lasting records as enciphered strings in the keychain, one key for each record.
 * Its own records pass through saveEnciphered and loadDeciphered, while a shared keychain item and
 * a legacy file use another encoding and are read through openForeignRecord. The client id comes
 * from the first source that has one: the keychain, then the file, then a generated id. Loads
 * answer with no value when a record is missing or cannot be read, and saves do not report
 * failure.
 */
#include "paylane/security/ASSStorageAccesser.h"

#include "paylane/security/ASSCommonUtils.h"
#include "paylane/security/ASSSecurityBase64Codec.h"
#include "paylane/security/PlnSecXLocalStorage.h"
#include "platform/foundation/Utf16.h"
#include "platform/foundation/Uuid.h"

namespace {

constexpr const char* kStorageKey = "com.paylane.securesdk.storage";
constexpr const char* kLoginTimeKey = "com.paylane.asssecuritySDK.lastlogintime";
constexpr const char* kRanstrKey = "com.paylane.securesdk.ranstr";
constexpr const char* kPldidcKey = "com.paylane.asssecuresdk.pldidc";
constexpr const char* kTrustKey = "com.paylane.asssecuresdk.trust";
constexpr const char* kGidKey = "com.paylane.asssecuresdk.gid";
constexpr const char* kSharedService = "sec_sdk_shared";
constexpr const char* kSharedAccount = "password";
constexpr const char* kLegacyFileName = "SecureSdkPrivateStore.store";

// URL-safe base64 of AES cipher text of a JSON object: the form of the shared item and the
// legacy file.
ns::Value openForeignRecord(const std::optional<std::string>& text) {
  if (!text) return {};
  auto bytes = ASSSecurityBase64Codec::webSafeDecodeString(*text);
  if (!bytes) return {};
  auto plain = aesDecryptData(*bytes, ASSStorageCipherKey);
  if (!plain) return {};
  std::string json(plain->begin(), plain->end());
  // Damaged data or another key can decrypt to arbitrary bytes, so the text is checked before it
  // reaches the JSON parser.
  if (!ns::utf16::isValidUtf8(json)) return {};
  ns::Value object = ASSJsonWrapper::convertoDictionaryWithJsonString(json);
  return object.isDictionary() ? object : ns::Value();
}

// A number or other kind yields no value instead of being converted to text.
std::optional<std::string> stringOf(const ns::Value& value) {
  if (const std::string* s = value.asString()) return *s;
  return std::nullopt;
}

}  // namespace

void ASSStorageAccesser::saveEnciphered(const std::string& key,
                                        const std::optional<std::string>& plain) {
  auto cipher = ASSCommonUtils::encryptWithAESandBASE64(plain);
  // When enciphering gives nothing, the record already stored is left in place.
  if (!cipher) return;
  // The outcome of the write is not passed on, so a return from here does not prove that the value
  // was stored.
  PlnSecXError ignored;
  PlnSecXLocalStorage::saveStringToKeychain(key, cipher, &ignored);
}

std::optional<std::string> ASSStorageAccesser::loadDeciphered(const std::string& key) {
  return ASSCommonUtils::decryptStringWithBASE64andAES(
      PlnSecXLocalStorage::loadStringFromKeychain(key));
}

void ASSStorageAccesser::saveStorageModel(const std::shared_ptr<ASSStorageModel>& model) {
  if (!model) return;
  saveEnciphered(kStorageKey, model->jsonDescription());
}

std::shared_ptr<ASSStorageModel> ASSStorageAccesser::loadStorageModelFromKeychain() {
  auto plain = loadDeciphered(kStorageKey);
  if (!plain) return nullptr;
  auto model = std::make_shared<ASSStorageModel>();
  const ns::Value object = ASSJsonWrapper::convertoDictionaryWithJsonString(plain);
  // Null means there was no readable record; an empty model means the record was deciphered but
  // held no JSON object. Callers can tell the two apart.
  if (!object.isDictionary()) return model;
  // These key names have to match the ones jsonDescription writes, or saved fields come back
  // empty.
  model->pldid = stringOf(object["pldid"]);
  model->staticInfoHash = stringOf(object["statichash"]);
  model->localToken = stringOf(object["token"]);
  model->timeStamp = stringOf(object["time"]);
  return model;
}

void ASSStorageAccesser::saveCurrentLoginTime(const std::optional<std::string>& time) {
  saveEnciphered(kLoginTimeKey, time);
}

std::optional<std::string> ASSStorageAccesser::loadLastLoginTime() {
  return loadDeciphered(kLoginTimeKey);
}

std::string ASSStorageAccesser::getRandomizedID() {
  if (auto stored = loadPldidc()) return *stored;
  if (auto fromFile = getPldidcFromFile()) {
    // A non-empty id from the file is copied to the keychain, so the next call finds it there
    // without opening the file. An empty one is returned but not stored.
    if (!fromFile->empty()) savePldidc(fromFile);
    return *fromFile;
  }
  return getNewRadomizedID();
}

std::string ASSStorageAccesser::getNewRadomizedID() {
  // Generated once and then reused, so the id stays the same between launches. It has its own key,
  // apart from the pldidc record, so a pldidc saved later still takes precedence in
  // getRandomizedID.
  if (auto stored = loadDeciphered(kRanstrKey)) return *stored;
  std::string id = ns::uuidString();
  saveEnciphered(kRanstrKey, id);
  return id;
}

void ASSStorageAccesser::savePldidc(const std::optional<std::string>& pldidc) {
  saveEnciphered(kPldidcKey, pldidc);
}

std::optional<std::string> ASSStorageAccesser::loadPldidc() { return loadDeciphered(kPldidcKey); }

void ASSStorageAccesser::saveTrustData(const std::optional<std::string>& data) {
  saveEnciphered(kTrustKey, data);
}

std::optional<std::string> ASSStorageAccesser::loadTrustData() { return loadDeciphered(kTrustKey); }

void ASSStorageAccesser::saveGID(const std::optional<std::string>& gid) {
  saveEnciphered(kGidKey, gid);
}

std::optional<std::string> ASSStorageAccesser::loadGID() { return loadDeciphered(kGidKey); }

std::optional<std::string> ASSStorageAccesser::loadPreviousPldid() {
  const ns::Value object = openForeignRecord(
      PlnSecXLocalStorage::loadStringFromKeychain(kSharedAccount, std::string(kSharedService)));
  // The id sits one level down: {"pldid":{"value":"abc"}} gives "abc", and a missing level gives
  // no value.
  return stringOf(object["pldid"]["value"]);
}

std::optional<std::string> ASSStorageAccesser::getFromFile() {
  auto documents = PlnSecXFileOp::getDocumentsPath();
  if (!documents) return std::nullopt;
  auto content = PlnSecXFileOp::readFileAtPath(*documents + "/" + kLegacyFileName);
  // Content that is not valid UTF-8 is treated like a missing file, since the decoder expects
  // text.
  if (!content || !ns::utf16::isValidUtf8(*content)) return std::nullopt;
  return content;
}

std::optional<std::string> ASSStorageAccesser::getPldidcFromFile() {
  return stringOf(openForeignRecord(getFromFile())["pldidc"]);
}

void ASSStorageAccesser::clearStorage() {
  // The config and list literals repeat the keys defined in ASSSettingModel.cpp and must change
  // together with them. The trust record is not in this list and survives the call, as does the
  // legacy file, from which getRandomizedID can take its id again. Switches already in memory keep
  // their values.
  for (const char* key :
       {kStorageKey, kLoginTimeKey, kRanstrKey, "com.paylane.asssecuresdk.config",
        "com.paylane.asssecuresdk.list", "com.paylane.asssecuresdk.dfp", kGidKey, kPldidcKey}) {
    PlnSecXLocalStorage::deleteItemFromKeychain(key);
  }
  // The shared item is addressed by account and service together, so it needs a call of its own
  // outside the loop.
  PlnSecXLocalStorage::deleteItemFromKeychain(kSharedAccount, std::string(kSharedService));
}
