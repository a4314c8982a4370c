/*
 * Computes a message authentication code in one HMAC() call, the public functions choosing only
 * the hash; a library failure aborts the process, so callers have no status to check.
 */
#include "platform/security/Hmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <cstdlib>

namespace cc {
namespace {

ns::Data hmac(const EVP_MD* md, ByteView key, ByteView data) {
  // Sized for the largest digest; length cuts the result, to 32 bytes for SHA-256.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // HMAC() with an empty key needs a non-null pointer.
  static const unsigned char kEmpty = 0;
  const void* keyBytes = key.empty() ? &kEmpty : key.data();
  if (HMAC(md, keyBytes, static_cast<int>(key.size()), data.data(), data.size(), out, &length) ==
      nullptr) {
    std::fputs("cc: HMAC failed\n", stderr);
    std::abort();
  }
  return ns::Data(out, out + length);
}

}  // namespace

ns::Data hmacSha1(ByteView key, ByteView data) { return hmac(EVP_sha1(), key, data); }
ns::Data hmacSha256(ByteView key, ByteView data) { return hmac(EVP_sha256(), key, data); }

}  // namespace cc
