/*
 * Takes a sealed request apart and enciphers replies to it. Opening goes from the outside in: both
 * length fields are checked against the real size, then the RSA block yields the session key, and
 * that key opens the cipher block. The recovered key is what a caller passes on to seal the reply.
 * Each failed step ends the opening with its own text and no envelope.
 */
#include "testing/GatewayEnvelope.h"

#include "platform/foundation/Base64.h"
#include "platform/security/Cipher.h"

namespace testkit {

namespace {

// Exactly five ASCII digits.
std::optional<std::size_t> lengthField(const ns::Data& bytes, std::size_t at) {
  // Checked before any byte is read, so a short block gives nullopt.
  if (bytes.size() < at + 5) return std::nullopt;
  std::size_t value = 0;
  for (std::size_t i = at; i < at + 5; ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') return std::nullopt;
    value = value * 10 + (bytes[i] - '0');
  }
  return value;
}

EnvelopeResult fail(std::string why) { return {std::nullopt, std::move(why)}; }

}  // namespace

EnvelopeResult openSealedEnvelope(const ns::Data& sealed, const cc::RsaKey& privateKey) {
  auto r = lengthField(sealed, 0);
  if (!r) return fail("sealed block too short or RSA length field not five digits");
  // Must equal the key's block size before it serves as an offset below.
  if (*r != privateKey.blockSize())
    return fail("RSA length field " + std::to_string(*r) + " does not match the key");
  if (sealed.size() < 5 + *r) return fail("sealed block shorter than its RSA block");
  auto d = lengthField(sealed, 5 + *r);
  if (!d) return fail("cipher length field missing or not five digits");
  // Two five-byte fields plus R: with R = 256 the second field starts at 261 and the cipher bytes
  // at 266, so D = 16 needs exactly 282 bytes.
  const std::size_t cipherAt = 10 + *r;
  if (sealed.size() != cipherAt + *d)
    return fail("cipher length field " + std::to_string(*d) + " but " +
                std::to_string(sealed.size() >= cipherAt ? sealed.size() - cipherAt : 0) +
                " bytes follow");

  OpenedEnvelope out;
  out.rsaBlock.assign(sealed.begin() + 5, sealed.begin() + 5 + static_cast<long>(*r));
  out.cipherBlock.assign(sealed.begin() + static_cast<long>(cipherAt), sealed.end());
  auto key = cc::rsaDecrypt(privateKey, out.rsaBlock, cc::RsaPadding::pkcs1);
  if (!key.ok()) return fail("RSA block does not open");
  out.sessionKey = ns::stringFromData(key.data);
  // Triple DES takes three 8-byte keys, so another length is refused before deciphering.
  if (out.sessionKey.size() != 24) return fail("session key is not 24 bytes");
  auto plain = cc::tripleDesEcbDecrypt(out.sessionKey, out.cipherBlock);
  if (!plain.ok())
    return fail(std::string("cipher block does not open: ") + cc::describe(plain.status));
  out.data = std::move(plain.data);
  return {std::move(out), {}};
}

std::optional<ns::Data> sealReply(const ns::Data& plain, std::string_view sessionKey) {
  auto sealed = cc::tripleDesEcbEncrypt(sessionKey, plain);
  if (!sealed.ok()) return std::nullopt;
  return std::move(sealed.data);
}

std::string publicKeyText(const cc::RsaKey& key) {
  return ns::base64::encode(key.der(cc::RsaKeyFormat::subjectPublicKeyInfo));
}

}  // namespace testkit
