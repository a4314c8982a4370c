// Seals and opens the device identifier's 18-byte record: the packed form is the hardware model's
// string hash followed by the record, enciphered (32 bytes); only packed records are stored. Also
// checks that a record carries its own HMAC check value, so an altered or spliced record is
// refused wherever it comes from. Not a store: see DVCIDMain and DVCIDPersistentConf.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

class DVCIDHelper {
 public:
  static constexpr std::size_t kRecordLength = 18;
  static constexpr std::size_t kCheckedLength = 14;  // bytes covered by the check value
  static constexpr std::size_t kIdentifierLength = 24;

  // The key is derived from the built-in key material.
  DVCIDHelper();
  // The key derived from other material (tests use a sample with known answers).
  explicit DVCIDHelper(std::string_view keyMaterial);

  // The 32-byte packed form of an 18-byte record; nil for another length or a cipher error.
  std::optional<ns::Data> pack(const ns::Data& record) const;
  // The record inside a packed value: nil unless it deciphers with good padding to 22 bytes whose
  // first four are zero or the current model's hash, and the record's check value is right.
  std::optional<ns::Data> dePack(const ns::Data& packed) const;

  const std::string& aesKey() const { return mAESKey; }

  // The check value (bytes 14-17) of the record that begins with these 14 bytes: the string hash
  // of the base64 HMAC-SHA1 over them.
  static std::uint32_t checkValue(const ns::Data& head);
  // YES for an 18-byte record whose last four bytes are the check value of the first 14.
  static bool isValidRecord(const ns::Data& record);
  // The record of an identifier text: exactly 24 characters of strict standard base64 that decode
  // to a valid record; nil for anything else.
  static std::optional<ns::Data> recordFromIdentifier(std::string_view identifier);

 private:
  std::string mAESKey;
};
