/*
 * Hashes a whole input in one EVP call and optionally writes the result as hex. The public
 * functions only choose the algorithm; the shared helper aborts the process on failure, so callers
 * get a complete digest and have no status to check.
 */
#include "platform/security/Digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace cc {
namespace {

ns::Data digest(const EVP_MD* md, ByteView input) {
  // Sized for the largest digest; length then gives the part used, 20 bytes for SHA-1.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // EVP_Digest only fails when the library cannot allocate; a wrong digest would be worse
  // than stopping.
  if (EVP_Digest(input.data(), input.size(), out, &length, md, nullptr) != 1) {
    std::fputs("cc: digest failed\n", stderr);
    std::abort();
  }
  return ns::Data(out, out + length);
}

}  // namespace

ns::Data md5(ByteView input) { return digest(EVP_md5(), input); }
ns::Data sha1(ByteView input) { return digest(EVP_sha1(), input); }
ns::Data sha256(ByteView input) { return digest(EVP_sha256(), input); }

std::string md5Hex(ByteView input) { return hexString(md5(input)); }
std::string sha1Hex(ByteView input) { return hexString(sha1(input)); }
std::string sha256Hex(ByteView input) { return hexString(sha256(input)); }

std::string hexString(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // High half first: 0x3a gives "3", then "a".
    text.push_back(kDigits[bytes.data()[i] >> 4]);
    text.push_back(kDigits[bytes.data()[i] & 0x0f]);
  }
  return text;
}

}  // namespace cc
