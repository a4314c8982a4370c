/*
 * Converts between a plain record and its enciphered form, which is tied to the hardware model.
 * Packing checks only the length, while opening checks size, model hash and check value, so
 * opening is the real test of a record. The check value lies inside the record itself, which lets
 * plain identifier texts be verified without the cipher.
 */
#include "paylane/identity/DVCIDHelper.h"

#include <algorithm>

#include "paylane/identity/DVCIDAES.h"
#include "paylane/identity/DVCIDBaseUtils.h"
#include "paylane/identity/DVCIDIntUtils.h"
#include "paylane/identity/DVCIDStringUtils.h"
#include "paylane/identity/DVCIDTypeConvert.h"
#include "platform/foundation/Base64.h"

namespace {

// 256 letters and digits. The cipher key is derived from this at run time and kept in memory only.
constexpr std::string_view kKeyMaterial =
    "LJTavCvPgCCMDRPM1q4Obx5p5fdj75DGMzzlmZVYYMBRcIob5AYD571jVmx948XQMyMKCzZxgugMFHSWdlqcpOhE"
    "CKilBOMwAUo6NgBfDA5OtyGISSYzEPdV8O8eaLL1vJJ0trqbrdUbenSdACa5f2loXPk9puUJxBhh8oZt7vg01143"
    "Cfs0H0BDIOxf4tulQu2kcSn4PTnU41N6yecGRiXcmYTgQj38rmck6dpDw5MmmH2sf6A46q4QrKXgJb7n";

constexpr const char* kCheckKey = "c3e9a1f07b4d62e85a0c7f1b93d4e6a28f0b5c7d1e3a";

constexpr std::size_t kHashLength = 4;

// Reverses DVCIDIntUtils::bytes: 01 02 03 04 reads as 0x01020304. The casts come before the shifts
// so that a high first byte does not reach an int's sign bit. The caller must provide four
// readable bytes.
std::uint32_t readBigEndian(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The model's hash as packed; nil when the model cannot be read (no check is then made).
std::optional<ns::Data> platformHash() {
  const auto model = DVCIDBaseUtils::platform();
  if (!model) return std::nullopt;
  return DVCIDIntUtils::bytes(static_cast<std::uint32_t>(DVCIDStringUtils::hashCode(*model)));
}

}  // namespace

DVCIDHelper::DVCIDHelper() : DVCIDHelper(kKeyMaterial) {}

DVCIDHelper::DVCIDHelper(std::string_view keyMaterial)
    : mAESKey(DVCIDTypeConvert::NSData2Base64(ns::dataFromString(keyMaterial)).value_or("")) {}

// A record with a wrong check value still packs, and dePack then refuses it; DVCIDMain relies on
// this to test a new record before saving.
std::optional<ns::Data> DVCIDHelper::pack(const ns::Data& record) const {
  if (record.size() != kRecordLength) return std::nullopt;
  // Zeros replace the hash when the model cannot be read, and dePack accepts them on any model.
  ns::Data plain = platformHash().value_or(ns::Data(kHashLength, 0));
  plain.insert(plain.end(), record.begin(), record.end());
  return DVCIDAES::AES256EncryptWithKey(plain, mAESKey);
}

std::optional<ns::Data> DVCIDHelper::dePack(const ns::Data& packed) const {
  const auto plain = DVCIDAES::AES256DecryptWithKey(packed, mAESKey);
  // The size, 4 + 18 = 22, must be settled before the iterator arithmetic below.
  if (!plain || plain->size() != kHashLength + kRecordLength) return std::nullopt;
  const bool zeroHash = std::all_of(plain->begin(), plain->begin() + kHashLength,
                                    [](std::uint8_t b) { return b == 0; });
  if (!zeroHash) {
    const auto hash = platformHash();
    if (hash && !std::equal(hash->begin(), hash->end(), plain->begin())) return std::nullopt;
  }
  ns::Data record(plain->begin() + kHashLength, plain->end());
  if (!isValidRecord(record)) return std::nullopt;
  return record;
}

std::uint32_t DVCIDHelper::checkValue(const ns::Data& head) {
  // The hash runs over the base64 text of the MAC, not its raw bytes. Changing either step would
  // make existing records fail the check.
  const std::string mac = DVCIDBaseUtils::hmacBase64Value(head, kCheckKey);
  return static_cast<std::uint32_t>(DVCIDStringUtils::hashCode(mac));
}

bool DVCIDHelper::isValidRecord(const ns::Data& record) {
  if (record.size() != kRecordLength) return false;
  const ns::Data head(record.begin(), record.begin() + kCheckedLength);
  // The length test above keeps this read of bytes 14 to 17 inside the record.
  return readBigEndian(record.data() + kCheckedLength) == checkValue(head);
}

std::optional<ns::Data> DVCIDHelper::recordFromIdentifier(std::string_view identifier) {
  // 24 base64 characters without padding carry exactly 18 bytes (24 / 4 * 3), the record length.
  if (identifier.size() != kIdentifierLength) return std::nullopt;
  auto record = ns::base64::decode(identifier);
  if (!record || !isValidRecord(*record)) return std::nullopt;
  return record;
}
