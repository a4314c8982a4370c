// Seals a gateway request's parameter block and opens the gateway's reply with the request's
// session key. The gateway's public key is the one the keychain holds under "public_key" (saved
// from an earlier reply), else the key built into the SDK. Encryption with the public key only:
// no signatures, no private-key operation.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "paylane/pay/envelope/APTaskInfoData.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Object.h"

class APaySecurity : public ns::Object {
 public:
  static std::shared_ptr<APaySecurity> sharedSecurity();
  std::string className() const override { return "APaySecurity"; }

  // The sealed block, or nullopt when the key cannot be read or the data does not fit the frame
  // (at most 99991 bytes).
  std::optional<ns::Data> encryptData(const ns::Data& data, const APTaskInfoData& info) const;
  // The plain bytes of a reply's cipher block, or nullopt when it does not decipher.
  std::optional<ns::Data> decryptData(const ns::Data& data, const APTaskInfoData& info) const;

  std::string publicKey() const;
  // Stored unchecked (a bad key fails every seal until another is saved); nullopt is ignored.
  void savePublicKey(const std::optional<std::string>& key);

  // The key the SDK ships with: base64 of a DER SubjectPublicKeyInfo, 1024-bit modulus.
  static const char* builtInPublicKey();
};
