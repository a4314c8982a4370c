// Device facts and small primitives behind the device identifier: the hardware model string, a
// random 16-byte id text and the base64 HMAC-SHA1 that seals the record. Not a device profile:
// the model comes from dev::DeviceProfile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

class DVCIDBaseUtils {
 public:
  // The hardware model ("hw.machine"), e.g. "iPhone10,3".
  static std::optional<std::string> platform();
  // Base64 of four random 32-bit values, each reduced modulo 2^32 - 1 (so never 0xFFFFFFFF),
  // appended in little-endian order: 24 characters.
  static std::string uniqueID();
  // Base64 (28 characters) of HMAC-SHA1 of `data` under the key's bytes up to its first NUL.
  static std::string hmacBase64Value(const ns::Data& data, const std::string& key);
  // A random 32-bit value reduced modulo 2^32 - 1, as the record's random field takes it.
  static std::uint32_t randomValue();
};
