// RSA keys read from DER, PEM or base64 text, and RSA encryption with PKCS#1 v1.5 padding
// (public key) and decryption (private key), one block or many. No signatures, no OAEP.
// PKCS#1 padding bytes come from OpenSSL's own secure generator, not from the test source in
// Random.h, so sealed blocks never repeat.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/security/ByteView.h"
#include "platform/security/Cipher.h"

struct evp_pkey_st;

namespace cc {

enum class RsaKeyFormat {
  subjectPublicKeyInfo,  // X.509 SPKI ("PUBLIC KEY")
  pkcs1PublicKey,        // RSAPublicKey ("RSA PUBLIC KEY")
  pkcs8PrivateKey,       // PrivateKeyInfo, unencrypted ("PRIVATE KEY")
  pkcs1PrivateKey,       // RSAPrivateKey ("RSA PRIVATE KEY")
};

class RsaKey {
 public:
  // Public keys: SPKI or PKCS#1. Text is PEM (with either label) or bare base64 of the DER,
  // line breaks allowed. Anything else, trailing bytes after the DER included, gives nullopt.
  static std::optional<RsaKey> publicKeyFromDer(ByteView der);
  static std::optional<RsaKey> publicKeyFromPem(std::string_view pem);
  static std::optional<RsaKey> publicKeyFromBase64(std::string_view base64);
  static std::optional<RsaKey> publicKeyFromText(std::string_view text);  // PEM or base64
  // From the big-endian modulus and public exponent (leading zero bytes allowed).
  static std::optional<RsaKey> publicKeyFromComponents(ByteView modulus, ByteView exponent);

  // Private keys: PKCS#8 (unencrypted) or PKCS#1, in the same text forms.
  static std::optional<RsaKey> privateKeyFromDer(ByteView der);
  static std::optional<RsaKey> privateKeyFromPem(std::string_view pem);
  static std::optional<RsaKey> privateKeyFromBase64(std::string_view base64);
  static std::optional<RsaKey> privateKeyFromText(std::string_view text);

  // A fresh key pair (for tests and the loopback fakes); nullopt for sizes below 512 bits.
  static std::optional<RsaKey> generate(int bits);

  bool isPrivate() const { return private_; }
  int bits() const;
  std::size_t blockSize() const;  // k: the modulus length in bytes

  // The key in the given DER form; empty when the form needs a private key this one lacks.
  ns::Data der(RsaKeyFormat format) const;
  std::string pem(RsaKeyFormat format) const;
  // The public half alone.
  RsaKey publicKey() const;

  evp_pkey_st* get() const { return key_.get(); }

 private:
  RsaKey(std::shared_ptr<evp_pkey_st> key, bool isPrivate)
      : key_(std::move(key)), private_(isPrivate) {}

  std::shared_ptr<evp_pkey_st> key_;
  bool private_ = false;
};

enum class RsaPadding {
  pkcs1,  // RSAES-PKCS1-v1_5: at most k - 11 bytes per block
  none,   // raw: exactly k bytes, read as a number below the modulus
};

// One block. Encryption takes the public key (a private key's public half serves too);
// decryption needs a private key, else keySizeError. Too much data gives dataTooLong. A damaged
// PKCS#1 block gives decodeError here; OpenSSL releases with implicit rejection answer it with
// unrelated bytes instead, so callers must not take the error as their tamper check.
CryptResult rsaEncrypt(const RsaKey& key, ByteView data, RsaPadding padding = RsaPadding::pkcs1);
CryptResult rsaDecrypt(const RsaKey& key, ByteView data, RsaPadding padding = RsaPadding::pkcs1);

// Any length with PKCS#1 padding: the data is cut into pieces of k - 11 bytes and the k-byte
// blocks are concatenated; decryption takes whole blocks only. Empty data gives no blocks.
CryptResult rsaEncryptBlocks(const RsaKey& key, ByteView data);
CryptResult rsaDecryptBlocks(const RsaKey& key, ByteView data);

}  // namespace cc
