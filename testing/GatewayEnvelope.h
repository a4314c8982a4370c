// The payment gateway's side of the request envelope, for tests and the loopback gateway: opens a
// sealed parameter block with the gateway's private key (recovering the session key and the
// data) and enciphers a reply under that session key. Every length field is checked; bad input
// gives an error text, never a crash. Not part of the SDK.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/security/Rsa.h"

namespace testkit {

struct OpenedEnvelope {
  std::string sessionKey;  // the 24 characters the RSA block carried
  ns::Data rsaBlock;       // as sent, for layout checks
  ns::Data cipherBlock;    // as sent
  ns::Data data;           // the plain parameter block
};

struct EnvelopeResult {
  std::optional<OpenedEnvelope> envelope;
  std::string error;  // set when envelope is empty
};

// `sealed` is the block exactly: "%05d" R, R bytes, "%05d" D, D bytes, nothing after.
EnvelopeResult openSealedEnvelope(const ns::Data& sealed, const cc::RsaKey& privateKey);

// A reply's cipher block: Triple DES, ECB, PKCS#7 under the 24-character session key; nullopt
// when the key is not 24 bytes.
std::optional<ns::Data> sealReply(const ns::Data& plain, std::string_view sessionKey);

// The public key as the gateway hands it out: base64 of the DER SubjectPublicKeyInfo.
std::string publicKeyText(const cc::RsaKey& key);

}  // namespace testkit
