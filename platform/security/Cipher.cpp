/*
 * Encrypts or decrypts one whole message per call through OpenSSL's EVP interface. The public
 * functions choose algorithm, mode and direction and hand over to crypt(), which checks the key,
 * IV and input lengths against what the cipher itself reports before it creates a context. Calls
 * share no state, and a failed call returns its status with empty data, never partial output.
 */
#include "platform/security/Cipher.h"

#include <openssl/evp.h>

#include <memory>

namespace cc {
namespace {

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

CryptResult crypt(const EVP_CIPHER* cipher, bool encrypt, ByteView key, ByteView iv, ByteView input,
                  Padding padding) {
  const auto keyLength = static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher));
  const auto ivLength = static_cast<std::size_t>(EVP_CIPHER_get_iv_length(cipher));
  const auto blockLength = static_cast<std::size_t>(EVP_CIPHER_get_block_size(cipher));
  // EVP_CipherInit_ex2 takes bare pointers without lengths, so a short key or IV has to be stopped
  // here or it would be read past its end.
  if (key.size() != keyLength) return {CryptStatus::keySizeError, {}};
  // ECB ciphers report an IV length of 0, which the empty view from the ECB wrappers meets.
  if (iv.size() != ivLength) return {CryptStatus::ivSizeError, {}};
  // Without padding every direction needs whole blocks; with padding the cipher text does.
  if ((padding == Padding::none || !encrypt) && input.size() % blockLength != 0) {
    return {CryptStatus::alignmentError, {}};
  }
  // Zero bytes pass the block test above, but PKCS#7 adds at least one byte, so padded cipher text
  // has at least one block.
  if (!encrypt && padding == Padding::pkcs7 && input.empty()) {
    return {CryptStatus::alignmentError, {}};
  }
  // EVP counts in int; the spare block keeps written + tail in range as well.
  if (input.size() > static_cast<std::size_t>(INT32_MAX) - blockLength) {
    return {CryptStatus::failure, {}};
  }

  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return {CryptStatus::failure, {}};
  if (EVP_CipherInit_ex2(ctx.get(), cipher, key.data(), ivLength ? iv.data() : nullptr,
                         encrypt ? 1 : 0, nullptr) != 1) {
    return {CryptStatus::failure, {}};
  }
  EVP_CIPHER_CTX_set_padding(ctx.get(), padding == Padding::pkcs7 ? 1 : 0);

  // Padding adds at most one block: with AES, 20 bytes become 32, and 16 also become 32.
  ns::Data out(input.size() + blockLength);
  int written = 0;
  if (!input.empty() && EVP_CipherUpdate(ctx.get(), out.data(), &written, input.data(),
                                         static_cast<int>(input.size())) != 1) {
    return {CryptStatus::failure, {}};
  }
  int tail = 0;
  // Decryption checks the padding here, hence decodeError. Empty input skips the update: encrypted
  // with PKCS#7 it gives one block of padding, with no padding an empty success.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail) != 1) {
    return {encrypt ? CryptStatus::failure : CryptStatus::decodeError, {}};
  }
  out.resize(static_cast<std::size_t>(written + tail));
  return {CryptStatus::success, std::move(out)};
}

}  // namespace

CryptResult aes128EcbEncrypt(ByteView key, ByteView input, Padding padding) {
  return crypt(EVP_aes_128_ecb(), true, key, {}, input, padding);
}
CryptResult aes128EcbDecrypt(ByteView key, ByteView input, Padding padding) {
  return crypt(EVP_aes_128_ecb(), false, key, {}, input, padding);
}
CryptResult aes128CbcEncrypt(ByteView key, ByteView iv, ByteView input, Padding padding) {
  return crypt(EVP_aes_128_cbc(), true, key, iv, input, padding);
}
CryptResult aes128CbcDecrypt(ByteView key, ByteView iv, ByteView input, Padding padding) {
  return crypt(EVP_aes_128_cbc(), false, key, iv, input, padding);
}
CryptResult tripleDesEcbEncrypt(ByteView key, ByteView input, Padding padding) {
  return crypt(EVP_des_ede3_ecb(), true, key, {}, input, padding);
}
CryptResult tripleDesEcbDecrypt(ByteView key, ByteView input, Padding padding) {
  return crypt(EVP_des_ede3_ecb(), false, key, {}, input, padding);
}

// The switch has no default, so compilers can warn about an unhandled status; a value outside the
// enum gives "unknown".
const char* describe(CryptStatus status) {
  switch (status) {
    case CryptStatus::success:
      return "success";
    case CryptStatus::keySizeError:
      return "key size error";
    case CryptStatus::ivSizeError:
      return "iv size error";
    case CryptStatus::alignmentError:
      return "alignment error";
    case CryptStatus::decodeError:
      return "decode error";
    case CryptStatus::dataTooLong:
      return "data too long";
    case CryptStatus::failure:
      return "failure";
  }
  return "unknown";
}

}  // namespace cc
