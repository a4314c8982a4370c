/*
 * Supplies the device model and the random and keyed-hash building blocks of the identifier. The
 * random id text is assembled from four draws of the same generator that fills a record's random
 * field.
 */
#include "paylane/identity/DVCIDBaseUtils.h"

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Base64.h"
#include "platform/security/Hmac.h"
#include "platform/security/Random.h"

std::optional<std::string> DVCIDBaseUtils::platform() {
  return dev::DeviceProfile::current()->modelCode;
}

// A draw of 4294967295 becomes 0; every other draw passes through unchanged.
std::uint32_t DVCIDBaseUtils::randomValue() { return cc::randomUInt32() % 4294967295u; }

std::string DVCIDBaseUtils::uniqueID() {
  ns::Data bytes;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t v = randomValue();
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  return ns::base64::encode(bytes);
}

std::string DVCIDBaseUtils::hmacBase64Value(const ns::Data& data, const std::string& key) {
  // With no NUL in the key, find gives npos and substr keeps the whole key.
  const std::string cKey = key.substr(0, key.find('\0'));
  return ns::base64::encode(cc::hmacSha1(cKey, data));
}
