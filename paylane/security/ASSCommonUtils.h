// String, hash, cipher and compression helpers of the security SDK, plus its JSON text/data
// conversions and the AES routines under the stored-string cipher. Not a general crypto layer.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

// The key every stored string of the security SDK is enciphered with.
extern const char* const ASSStorageCipherKey;

// AES-128, CBC, zero IV, PKCS#7. Empty data comes back unchanged; an empty key or a cipher
// failure gives nothing.
std::optional<ns::Data> aesEncryptData(const ns::Data& data, const std::string& key);
std::optional<ns::Data> aesDecryptData(const ns::Data& data, const std::string& key);

class ASSCommonUtils {
 public:
  static ns::Value getValueFromDictionary(const ns::Value& dictionary, const std::string& key,
                                          const ns::Value& defaultValue);
  static std::string getValueFromProperty(const std::optional<std::string>& value);
  static bool isBlankString(const std::optional<std::string>& string);
  static std::string stringFromSortedDictionary(const ns::Dictionary& dictionary);
  static std::string sha1FromString(const std::string& string);
  static std::optional<std::string> md5FromString(const std::optional<std::string>& string);
  static std::optional<std::string> encryptWithAESandBASE64(const std::optional<std::string>& plain);
  static std::optional<std::string> decryptStringWithBASE64andAES(
      const std::optional<std::string>& text);
  static std::optional<ns::Data> gzipData(const ns::Data& data);
  static std::optional<ns::Data> formatDataForServer(const std::optional<ns::Data>& data);
  static std::optional<std::string> encodeBase64Data(const std::optional<ns::Data>& data);
  static std::optional<std::string> gzipAndBase64String(const std::string& string);
  static std::string encodeBase64(const ns::Data& data);
};

class ASSJsonWrapper {
 public:
  static std::optional<ns::Data> convertToJsonDataWithDictionary(const ns::Value& object);
  static std::optional<std::string> convertToJsonStringWithDictionary(const ns::Value& object);
  static ns::Value convertoDictionaryWithJsonData(const std::optional<ns::Data>& data);
  static ns::Value convertoDictionaryWithJsonString(const std::optional<std::string>& string);
};
