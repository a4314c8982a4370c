/*
 * Turns plain bytes into a sealed envelope and a reply's cipher bytes back into plain ones,
 * choosing the gateway key on the way. Both directions call the envelope routine twice: first with
 * a null buffer to learn the size, then with a buffer of that size, which is cut to the produced
 * length. Sealing needs the public key as well as the task info; opening needs the task info
 * alone, which must be the one its request was sealed with.
 */
#include "paylane/pay/envelope/APaySecurity.h"

#include <limits>

#include "paylane/pay/APKKeychainBindings.h"
#include "paylane/pay/APPayKeys.h"
#include "paylane/pay/envelope/PaymentEnvelope.h"

namespace {

// Deployment value: the gateway operator supplies the real key with the build. This stand-in
// is a well-formed 1024-bit key whose private half was never kept.
constexpr const char* kBuiltInPublicKey =
    "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQDOE8uD8Vp3QYS00ht6Unr5Wi7ukykb4PXi05RXllrHMAvp0rYPFU/"
    "3kLbd1kbQqTqnAwt3U62p9B+xzIZ/DeITyzBOBHPzT8VvJWWSt+55yJQldfr07AH20I2C7VNwX7W/"
    "OWgUbKhLjvgpMXniTUsvBtDQYNSKDAGkCygAUUZeuwIDAQAB";

// The envelope routines take signed 32-bit lengths, so a larger size must be refused before the
// casts below.
bool fitsLength(std::size_t size) {
  return size <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

}  // namespace

std::shared_ptr<APaySecurity> APaySecurity::sharedSecurity() {
  // The pointer is never deleted, so the instance stays usable while other statics are destroyed
  // at exit.
  static auto* instance = new std::shared_ptr<APaySecurity>(std::make_shared<APaySecurity>());
  return *instance;
}

const char* APaySecurity::builtInPublicKey() { return kBuiltInPublicKey; }

std::string APaySecurity::publicKey() const {
  if (auto stored =
          APKKeychainBindings::sharedKeychainBindings()->stringForKey(APPayKeys::kPublicKey))
    return *stored;
  return kBuiltInPublicKey;
}

void APaySecurity::savePublicKey(const std::optional<std::string>& key) {
  if (!key) return;
  APKKeychainBindings::sharedKeychainBindings()->setString(key, APPayKeys::kPublicKey);
}

std::optional<ns::Data> APaySecurity::encryptData(const ns::Data& data,
                                                  const APTaskInfoData& info) const {
  if (!fitsLength(data.size())) return std::nullopt;
  // The key text is taken once per seal and handed down, never kept in a shared buffer.
  const std::string key = publicKey();
  const auto length = static_cast<std::int32_t>(data.size());
  std::int32_t size = 0;
  int result = sealPaymentEnvelope(nullptr, &size, data.data(), length, info, key);
  if (result == kEnvelopeFailure || size < 1) return std::nullopt;
  ns::Data sealed(static_cast<std::size_t>(size), 0);
  result = sealPaymentEnvelope(sealed.data(), &size, data.data(), length, info, key);
  // A sealed block holds at least its two length fields, so zero counts as a failure too.
  if (result < 1) return std::nullopt;
  sealed.resize(static_cast<std::size_t>(result));
  return sealed;
}

std::optional<ns::Data> APaySecurity::decryptData(const ns::Data& data,
                                                  const APTaskInfoData& info) const {
  if (!fitsLength(data.size())) return std::nullopt;
  const auto length = static_cast<std::int32_t>(data.size());
  std::int32_t size = 0;
  int result = openPaymentEnvelope(nullptr, &size, data.data(), length, info);
  if (result == kEnvelopeFailure || size < 1) return std::nullopt;
  ns::Data plain(static_cast<std::size_t>(size), 0);
  result = openPaymentEnvelope(plain.data(), &size, data.data(), length, info);
  // Zero is a valid result here, unlike in sealing: a cipher block can decrypt to empty data.
  if (result < 0) return std::nullopt;
  plain.resize(static_cast<std::size_t>(result));
  return plain;
}
