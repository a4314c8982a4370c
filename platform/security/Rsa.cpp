/*
 * Reads, writes, generates and applies RSA keys through OpenSSL's EVP interface. The text readers
 * reduce PEM or Base64 to DER and end in `publicKeyFromDer` or `privateKeyFromDer`, which accept a
 * structure only if OpenSSL consumes all of it and finds an RSA key. Each key carries a flag
 * saying whether it was made as a private key, and exporting and decrypting go by that flag.
 * Encryption and decryption meet in `rsaCrypt`, which checks sizes before OpenSSL sees the data,
 * and the block functions cut longer input into pieces for it. Failures come back as an empty
 * optional, empty output or a status.
 */
#include "platform/security/Rsa.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>

#include "platform/foundation/Base64.h"

namespace cc {
namespace {

// Takes over the caller's reference. `EVP_PKEY_free` accepts null, so a failed read may be wrapped
// too.
std::shared_ptr<evp_pkey_st> own(EVP_PKEY* key) {
  return std::shared_ptr<evp_pkey_st>(key, EVP_PKEY_free);
}

// Standard alphabet; white space (PEM line breaks, CR LF) skipped; padding may be left out.
std::optional<ns::Data> decodeBase64(std::string_view text) {
  return ns::base64::decode(text, {ns::base64::Alphabet::Standard, ns::base64::Padding::Optional,
                                   /*ignoreWhitespace=*/true});
}

// `body` points into the text that was searched and must not outlive it; `label` is a copy.
struct PemBlock {
  std::string label;
  std::string_view body;
};

// The first "-----BEGIN X-----" ... "-----END X-----" block of the text.
std::optional<PemBlock> firstPemBlock(std::string_view text) {
  constexpr std::string_view kBegin = "-----BEGIN ";
  constexpr std::string_view kDashes = "-----";
  // Only the first block counts. If a certificate precedes the key, its label comes back and the
  // callers refuse it instead of searching on.
  const auto begin = text.find(kBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  const auto labelStart = begin + kBegin.size();
  const auto labelEnd = text.find(kDashes, labelStart);
  if (labelEnd == std::string_view::npos) return std::nullopt;
  PemBlock block;
  block.label = std::string(text.substr(labelStart, labelEnd - labelStart));
  const auto bodyStart = labelEnd + kDashes.size();
  // The closing line must repeat the label, so a block opened as one kind and closed as another is
  // not accepted.
  const std::string end = "-----END " + block.label + "-----";
  const auto bodyEnd = text.find(end, bodyStart);
  if (bodyEnd == std::string_view::npos) return std::nullopt;
  block.body = text.substr(bodyStart, bodyEnd - bodyStart);
  // Encrypted PEM carries headers ("Proc-Type: ...") that we do not support.
  if (block.body.find(':') != std::string_view::npos) return std::nullopt;
  return block;
}

bool isRsa(const EVP_PKEY* key) { return key && EVP_PKEY_is_a(key, "RSA"); }

// Runs a d2i reader that must consume the whole input.
template <typename Reader>
std::shared_ptr<evp_pkey_st> readAll(ByteView der, Reader reader) {
  if (der.empty()) return nullptr;
  const unsigned char* p = der.data();
  EVP_PKEY* key = reader(&p, static_cast<long>(der.size()));
  // Owned before the checks, so a key that is then refused is still freed on return.
  auto owned = own(key);
  // The reader moves `p` past what it consumed; stopping short of the end means trailing bytes,
  // and those make the input invalid.
  if (!key || p != der.data() + der.size() || !isRsa(key)) {
    ERR_clear_error();  // leave no stale errors for the next OpenSSL user on this thread
    return nullptr;
  }
  return owned;
}

// The PEM readers accept these same labels, so what `pem` writes can be read back.
std::string pemLabel(RsaKeyFormat format) {
  switch (format) {
    case RsaKeyFormat::subjectPublicKeyInfo:
      return "PUBLIC KEY";
    case RsaKeyFormat::pkcs1PublicKey:
      return "RSA PUBLIC KEY";
    case RsaKeyFormat::pkcs8PrivateKey:
      return "PRIVATE KEY";
    case RsaKeyFormat::pkcs1PrivateKey:
      return "RSA PRIVATE KEY";
  }
  return {};
}

// Both numbers are unsigned and big-endian, so leading zero bytes make no difference.
std::shared_ptr<evp_pkey_st> bigNumberKey(ByteView modulus, ByteView exponent) {
  BIGNUM* n = BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr);
  BIGNUM* e = BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr);
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = nullptr;
  EVP_PKEY* key = nullptr;
  // The chain stops at the first step that fails and leaves the later pointers null. `n` and `e`
  // must live until the builder has been turned into `params`, so they are freed only at the end.
  if (n && e && builder && !BN_is_zero(n) && !BN_is_zero(e) &&
      OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n) == 1 &&
      OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e) == 1 &&
      (params = OSSL_PARAM_BLD_to_param(builder)) != nullptr &&
      (ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) != nullptr &&
      EVP_PKEY_fromdata_init(ctx) == 1) {
    if (EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) != 1) key = nullptr;
  }
  // These functions accept null, so one cleanup serves success and every failed step.
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(builder);
  BN_free(n);
  BN_free(e);
  if (!key) ERR_clear_error();
  return key ? own(key) : nullptr;
}

}  // namespace

// The content decides between the two structures, not the PEM label: a SubjectPublicKeyInfo inside
// an "RSA PUBLIC KEY" block is read as well.
std::optional<RsaKey> RsaKey::publicKeyFromDer(ByteView der) {
  auto key =
      readAll(der, [](const unsigned char** p, long n) { return d2i_PUBKEY(nullptr, p, n); });
  if (!key) {
    // PKCS#1 RSAPublicKey, through the provider decoder so the key is a provider key like
    // the others (and encodes back to every form).
    key = readAll(der, [](const unsigned char** p, long n) -> EVP_PKEY* {
      EVP_PKEY* decoded = nullptr;
      OSSL_DECODER_CTX* ctx = OSSL_DECODER_CTX_new_for_pkey(&decoded, "DER", "type-specific", "RSA",
                                                            EVP_PKEY_PUBLIC_KEY, nullptr, nullptr);
      // The decoder lowers `left` as it advances `p`; `readAll` needs only `p` to detect trailing
      // bytes.
      size_t left = static_cast<size_t>(n);
      if (!ctx || OSSL_DECODER_from_data(ctx, p, &left) != 1) {
        EVP_PKEY_free(decoded);
        decoded = nullptr;
      }
      OSSL_DECODER_CTX_free(ctx);
      return decoded;
    });
  }
  if (!key) return std::nullopt;
  return RsaKey(std::move(key), false);
}

std::optional<RsaKey> RsaKey::publicKeyFromPem(std::string_view pem) {
  auto block = firstPemBlock(pem);
  // A private key block is refused here, although it contains the public numbers too.
  if (!block || (block->label != "PUBLIC KEY" && block->label != "RSA PUBLIC KEY")) {
    return std::nullopt;
  }
  auto der = decodeBase64(block->body);
  return der ? publicKeyFromDer(*der) : std::nullopt;
}

std::optional<RsaKey> RsaKey::publicKeyFromBase64(std::string_view base64) {
  auto der = decodeBase64(base64);
  return der ? publicKeyFromDer(*der) : std::nullopt;
}

// The marker alone picks the route: text that has it but fails as PEM is not tried again as bare
// Base64.
std::optional<RsaKey> RsaKey::publicKeyFromText(std::string_view text) {
  return text.find("-----BEGIN ") != std::string_view::npos ? publicKeyFromPem(text)
                                                            : publicKeyFromBase64(text);
}

std::optional<RsaKey> RsaKey::publicKeyFromComponents(ByteView modulus, ByteView exponent) {
  auto key = bigNumberKey(modulus, exponent);
  if (!key) return std::nullopt;
  return RsaKey(std::move(key), false);
}

std::optional<RsaKey> RsaKey::privateKeyFromDer(ByteView der) {
  // Detects PKCS#8 PrivateKeyInfo and the PKCS#1 RSAPrivateKey structure.
  auto key = readAll(
      der, [](const unsigned char** p, long n) { return d2i_AutoPrivateKey(nullptr, p, n); });
  // Other kinds of key that `d2i_AutoPrivateKey` can read, such as EC, have already become null in
  // `readAll`.
  if (!key) return std::nullopt;
  return RsaKey(std::move(key), true);
}

std::optional<RsaKey> RsaKey::privateKeyFromPem(std::string_view pem) {
  auto block = firstPemBlock(pem);
  // An "ENCRYPTED PRIVATE KEY" block has no headers for `firstPemBlock` to notice; its label is
  // what gets it refused.
  if (!block || (block->label != "PRIVATE KEY" && block->label != "RSA PRIVATE KEY")) {
    return std::nullopt;
  }
  auto der = decodeBase64(block->body);
  return der ? privateKeyFromDer(*der) : std::nullopt;
}

std::optional<RsaKey> RsaKey::privateKeyFromBase64(std::string_view base64) {
  auto der = decodeBase64(base64);
  return der ? privateKeyFromDer(*der) : std::nullopt;
}

std::optional<RsaKey> RsaKey::privateKeyFromText(std::string_view text) {
  return text.find("-----BEGIN ") != std::string_view::npos ? privateKeyFromPem(text)
                                                            : privateKeyFromBase64(text);
}

std::optional<RsaKey> RsaKey::generate(int bits) {
  // The lower bound also stops a negative count from becoming a huge unsigned one in the cast.
  if (bits < 512 || bits > 16384) return std::nullopt;
  EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned int>(bits));
  if (!key) return std::nullopt;
  return RsaKey(own(key), true);
}

int RsaKey::bits() const { return EVP_PKEY_get_bits(key_.get()); }

// The modulus length in whole bytes, rounded up: 256 for 2048 bits, 129 for 1025.
std::size_t RsaKey::blockSize() const {
  return static_cast<std::size_t>(EVP_PKEY_get_size(key_.get()));
}

ns::Data RsaKey::der(RsaKeyFormat format) const {
  const bool wantsPrivate =
      format == RsaKeyFormat::pkcs8PrivateKey || format == RsaKeyFormat::pkcs1PrivateKey;
  // Empty bytes stand for every failure here, including a private format asked of a public key;
  // `pem` passes that on as empty text.
  if (wantsPrivate && !private_) return {};
  const char* structure = nullptr;
  switch (format) {
    case RsaKeyFormat::subjectPublicKeyInfo:
      structure = "SubjectPublicKeyInfo";
      break;
    case RsaKeyFormat::pkcs1PublicKey:
      structure = "type-specific";
      break;
    case RsaKeyFormat::pkcs8PrivateKey:
      structure = "PrivateKeyInfo";
      break;
    case RsaKeyFormat::pkcs1PrivateKey:
      structure = "type-specific";
      break;
  }
  // Both PKCS#1 forms use the structure name "type-specific", so this selection is what tells the
  // public one from the private one.
  const int selection = wantsPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY;
  OSSL_ENCODER_CTX* ctx =
      OSSL_ENCODER_CTX_new_for_pkey(key_.get(), selection, "DER", structure, nullptr);
  unsigned char* bytes = nullptr;
  size_t length = 0;
  ns::Data out;
  // OpenSSL can return a context that has no encoder for the requested structure, hence the count
  // besides the null test.
  if (ctx && OSSL_ENCODER_CTX_get_num_encoders(ctx) > 0 &&
      OSSL_ENCODER_to_data(ctx, &bytes, &length) == 1) {
    out.assign(bytes, bytes + length);
  }
  OPENSSL_free(bytes);
  OSSL_ENCODER_CTX_free(ctx);
  if (out.empty()) ERR_clear_error();
  return out;
}

std::string RsaKey::pem(RsaKeyFormat format) const {
  const ns::Data bytes = der(format);
  if (bytes.empty()) return {};
  // Four characters for each started group of three bytes, plus the NUL that `EVP_EncodeBlock`
  // appends: 294 bytes need 4 * 98 + 1 = 393. The returned length, 392, leaves the NUL out, and
  // the resize drops it.
  std::string base64(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), bytes.data(),
                                     static_cast<int>(bytes.size()));
  base64.resize(static_cast<std::size_t>(length));
  const std::string label = pemLabel(format);
  std::string text = "-----BEGIN " + label + "-----\n";
  // 392 characters make six lines of 64 and a last one of 8.
  for (std::size_t i = 0; i < base64.size(); i += 64) {
    text += base64.substr(i, 64);
    text += '\n';
  }
  text += "-----END " + label + "-----\n";
  return text;
}

RsaKey RsaKey::publicKey() const {
  if (!private_) return *this;
  auto copy = publicKeyFromDer(der(RsaKeyFormat::subjectPublicKeyInfo));
  return copy ? *copy : *this;
}

namespace {

CryptResult rsaCrypt(const RsaKey& key, ByteView data, RsaPadding padding, bool encrypt) {
  if (!key.get()) return {CryptStatus::keySizeError, {}};
  if (!encrypt && !key.isPrivate()) return {CryptStatus::keySizeError, {}};
  const std::size_t k = key.blockSize();
  // Unpadded input and any ciphertext must fill the block exactly: with k = 256, 257 bytes are
  // dataTooLong and 255 an alignmentError.
  if (padding == RsaPadding::none || !encrypt) {
    if (data.size() != k) {
      return {data.size() > k ? CryptStatus::dataTooLong : CryptStatus::alignmentError, {}};
    }
  } else if (k < 11 || data.size() > k - 11) {
    // PKCS#1 padding takes at least 11 bytes, so a 256-byte block holds up to 245. `k < 11` is
    // tested first because the subtraction would wrap around.
    return {CryptStatus::dataTooLong, {}};
  }
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr);
  if (!ctx) return {CryptStatus::failure, {}};
  CryptResult result{CryptStatus::failure, {}};
  const int pad = padding == RsaPadding::pkcs1 ? RSA_PKCS1_PADDING : RSA_NO_PADDING;
  const int init = encrypt ? EVP_PKEY_encrypt_init(ctx) : EVP_PKEY_decrypt_init(ctx);
  if (init == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, pad) == 1) {
    ns::Data out(k);
    size_t length = out.size();
    // An empty message is valid with PKCS#1 padding, but an empty view may have a null pointer;
    // this byte supplies a valid address while the length stays 0.
    static const unsigned char kNothing = 0;
    const unsigned char* in = data.empty() ? &kNothing : data.data();
    const int rc = encrypt ? EVP_PKEY_encrypt(ctx, out.data(), &length, in, data.size())
                           : EVP_PKEY_decrypt(ctx, out.data(), &length, in, data.size());
    if (rc == 1) {
      // `length` went in as the buffer size and came back as the bytes written, which is less than
      // k once padding has been removed.
      out.resize(length);
      result = {CryptStatus::success, std::move(out)};
    } else if (!encrypt) {
      result.status = CryptStatus::decodeError;
    } else if (padding == RsaPadding::none) {
      result.status = CryptStatus::dataTooLong;  // a number not below the modulus
    }
  }
  EVP_PKEY_CTX_free(ctx);
  if (!result.ok()) ERR_clear_error();
  return result;
}

}  // namespace

CryptResult rsaEncrypt(const RsaKey& key, ByteView data, RsaPadding padding) {
  return rsaCrypt(key, data, padding, true);
}

CryptResult rsaDecrypt(const RsaKey& key, ByteView data, RsaPadding padding) {
  return rsaCrypt(key, data, padding, false);
}

CryptResult rsaEncryptBlocks(const RsaKey& key, ByteView data) {
  if (!key.get()) return {CryptStatus::keySizeError, {}};
  const std::size_t k = key.blockSize();
  // With k equal to 11 a piece would be 0 bytes long and the loop below would not advance.
  if (k <= 11) return {CryptStatus::failure, {}};
  const std::size_t piece = k - 11;
  ns::Data out;
  // One block of k bytes per started piece: with k = 256, 600 bytes split into 245, 245 and 110,
  // and (600 + 244) / 245 * 256 reserves 768. Empty input gives success with empty output.
  out.reserve((data.size() + piece - 1) / piece * k);
  for (std::size_t offset = 0; offset < data.size(); offset += piece) {
    const std::size_t n = std::min(piece, data.size() - offset);
    auto block = rsaEncrypt(key, ByteView(data.data() + offset, n));
    // The first block that fails ends the call with its status, and the blocks already encrypted
    // are dropped.
    if (!block) return block;
    out.insert(out.end(), block.data.begin(), block.data.end());
  }
  return {CryptStatus::success, std::move(out)};
}

CryptResult rsaDecryptBlocks(const RsaKey& key, ByteView data) {
  if (!key.get() || !key.isPrivate()) return {CryptStatus::keySizeError, {}};
  const std::size_t k = key.blockSize();
  // Ciphertext comes in whole blocks: with k = 256, 768 bytes are three rounds, while 700 leave a
  // remainder of 188 and are refused before any decryption.
  if (data.size() % k != 0) return {CryptStatus::alignmentError, {}};
  ns::Data out;
  for (std::size_t offset = 0; offset < data.size(); offset += k) {
    auto block = rsaDecrypt(key, ByteView(data.data() + offset, k));
    if (!block) return block;
    // Blocks may decrypt to different lengths, as the last piece is usually shorter, so the
    // results are appended as they come.
    out.insert(out.end(), block.data.begin(), block.data.end());
  }
  return {CryptStatus::success, std::move(out)};
}

}  // namespace cc
