/*
 * Turns strings, bytes and dictionaries into the forms the SDK stores or sends. Stored strings
 * pass through AES and then Base64, and come back in the reverse order. Outgoing text passes
 * through gzip, a four-byte prefix and URL-safe Base64. In both chains a missing input or a failed
 * step gives nullopt, which the following steps hand on, so a caller needs to test only the final
 * result.
 */
#include "paylane/security/ASSCommonUtils.h"

#include <algorithm>
#include <cstring>

#include "paylane/security/ASSSecurityBase64Codec.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Gzip.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/TextUtils.h"
#include "platform/foundation/Utf16.h"
#include "platform/security/Cipher.h"
#include "platform/security/Digest.h"

// Changing any of the first 16 characters makes strings already stored unreadable; aesKey() uses
// no more than those.
const char* const ASSStorageCipherKey =
    "Tb7)kW(e2x<]mQ,vR}9#Lp$4Hd|8Ns=Yf^1Gc[Zo.Jw!Ua6}Ek(Mr>Xq3;Vi%Bzh";

namespace {

// The 16-byte AES key: the key string's first 16 UTF-8 bytes, zero-filled when shorter. A key
// longer than the conversion buffer is cut the same way, so every stored string, the shared item
// and the legacy file are all read and written under one key.
ns::Data aesKey(const std::string& key) {
  ns::Data bytes(cc::kAes128KeyLength, 0);
  // The smaller size bounds the copy on both sides: a 5-byte key gives 5 key bytes followed by 11
  // zeros.
  std::memcpy(bytes.data(), key.data(), std::min(key.size(), bytes.size()));
  return bytes;
}

const ns::Data& zeroIv() {
  // Both directions take the IV from here; a different one on either side would garble the first
  // 16-byte block.
  static const auto& iv = ns::processWide<ns::Data>(cc::kAesBlockLength, 0);
  return iv;
}

}  // namespace

std::optional<ns::Data> aesEncryptData(const ns::Data& data, const std::string& key) {
  // Tested before the key, so empty data succeeds even with an empty key. Otherwise padding always
  // adds bytes: 5 bytes encrypt to 16, and 16 bytes to 32.
  if (data.empty()) return data;
  if (key.empty()) return std::nullopt;
  auto result = cc::aes128CbcEncrypt(aesKey(key), zeroIv(), data);
  if (!result) return std::nullopt;
  return std::move(result.data);
}

std::optional<ns::Data> aesDecryptData(const ns::Data& data, const std::string& key) {
  if (data.empty()) return data;
  if (key.empty()) return std::nullopt;
  auto result = cc::aes128CbcDecrypt(aesKey(key), zeroIv(), data);
  if (!result) return std::nullopt;
  return std::move(result.data);
}

ns::Value ASSCommonUtils::getValueFromDictionary(const ns::Value& dictionary,
                                                 const std::string& key,
                                                 const ns::Value& defaultValue) {
  if (!dictionary.isDictionary()) return defaultValue;
  const ns::Value& value = dictionary.objectForKey(key);
  // A missing key and a value of another type, such as a number, both give the default; nothing is
  // converted to text.
  return value.isString() ? value : defaultValue;
}

std::string ASSCommonUtils::getValueFromProperty(const std::optional<std::string>& value) {
  return value.value_or(std::string());
}

bool ASSCommonUtils::isBlankString(const std::optional<std::string>& string) {
  if (!string) return true;
  // Only the space character counts, so a tab makes the string non-blank. An empty string is blank
  // because all_of holds for an empty range.
  return std::all_of(string->begin(), string->end(), [](char c) { return c == ' '; });
}

std::string ASSCommonUtils::stringFromSortedDictionary(const ns::Dictionary& dictionary) {
  std::vector<std::string> keys = dictionary.allKeys();
  // Keys that differ only in case compare equal and keep the order allKeys() gave them. With b=2
  // and A=1 the result is "A=1&b=2&", including the final ampersand.
  std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    return ns::text::caseInsensitiveCompare(a, b) < 0;
  });
  std::string out;
  for (const auto& key : keys) {
    out += key;
    out += '=';
    out += dictionary.objectForKey(key).stringValue();
    out += '&';
  }
  return out;
}

std::string ASSCommonUtils::sha1FromString(const std::string& string) { return cc::sha1Hex(string); }

std::optional<std::string> ASSCommonUtils::md5FromString(const std::optional<std::string>& string) {
  if (!string) return std::nullopt;
  return cc::md5Hex(*string);
}

std::optional<std::string> ASSCommonUtils::encryptWithAESandBASE64(
    const std::optional<std::string>& plain) {
  if (!plain) return std::nullopt;
  auto cipher = aesEncryptData(ns::Data(plain->begin(), plain->end()), ASSStorageCipherKey);
  if (!cipher) return std::nullopt;
  return ASSSecurityBase64Codec::stringByEncodingData(*cipher);
}

std::optional<std::string> ASSCommonUtils::decryptStringWithBASE64andAES(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto bytes = ASSSecurityBase64Codec::decodeString(*text);
  if (!bytes) return std::nullopt;
  auto plain = aesDecryptData(*bytes, ASSStorageCipherKey);
  // Empty plaintext counts as failure, so an empty string does not survive the round trip through
  // encryptWithAESandBASE64().
  if (!plain || plain->empty()) return std::nullopt;
  std::string out(plain->begin(), plain->end());
  // A wrong key can by chance leave valid padding; this check turns away most such garbage.
  if (!ns::utf16::isValidUtf8(out)) return std::nullopt;
  return out;
}

std::optional<ns::Data> ASSCommonUtils::gzipData(const ns::Data& data) {
  // Compressing nothing would still produce a gzip header and trailer. Returning nullopt makes
  // gzipAndBase64String() give nothing for an empty string.
  if (data.empty()) return std::nullopt;
  return ns::gzip(data);
}

std::optional<ns::Data> ASSCommonUtils::formatDataForServer(const std::optional<ns::Data>& data) {
  if (!data) return std::nullopt;
  // These letters stand before the gzip stream's own header, so 100 bytes become 104 and a reader
  // must remove them before decompressing.
  ns::Data out{'g', 'z', 'i', 'p'};
  out.insert(out.end(), data->begin(), data->end());
  return out;
}

std::optional<std::string> ASSCommonUtils::encodeBase64Data(const std::optional<ns::Data>& data) {
  if (!data || data->empty()) return std::nullopt;
  return ns::base64::encode(*data, {ns::base64::Alphabet::UrlSafe, true, false});
}

std::optional<std::string> ASSCommonUtils::gzipAndBase64String(const std::string& string) {
  auto zipped = gzipData(ns::Data(string.begin(), string.end()));
  if (!zipped) return std::nullopt;
  return encodeBase64Data(formatDataForServer(zipped));
}

// Uses the encoder's default options and, unlike encodeBase64Data(), also encodes empty data.
std::string ASSCommonUtils::encodeBase64(const ns::Data& data) { return ns::base64::encode(data); }

std::optional<ns::Data> ASSJsonWrapper::convertToJsonDataWithDictionary(const ns::Value& object) {
  if (!ns::JSONSerialization::isValidJSONObject(object)) return std::nullopt;
  return ns::JSONSerialization::dataWithJSONObject(object);
}

std::optional<std::string> ASSJsonWrapper::convertToJsonStringWithDictionary(
    const ns::Value& object) {
  auto data = convertToJsonDataWithDictionary(object);
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

ns::Value ASSJsonWrapper::convertoDictionaryWithJsonData(const std::optional<ns::Data>& data) {
  if (!data) return {};
  return ns::JSONSerialization::JSONObjectWithData(*data);
}

ns::Value ASSJsonWrapper::convertoDictionaryWithJsonString(const std::optional<std::string>& string) {
  if (!string) return {};
  std::string_view text(*string);
  // Parsing stops at the first NUL character, so {"a":1} followed by NUL and other bytes still
  // parses. Without a NUL, find() returns npos and substr() keeps the whole text. The variant
  // taking data makes no such cut.
  text = text.substr(0, text.find('\0'));
  return ns::JSONSerialization::JSONObjectWithData(text);
}
