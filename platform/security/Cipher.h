// Symmetric block ciphers: AES-128 in ECB and CBC mode and three-key Triple DES (DES-EDE3) in
// ECB mode, with PKCS#7 padding or none. Every call is one whole message; there is no streaming.
// Keys and initialisation vectors of the wrong length are refused, never cut or padded: callers
// that derive a key from a longer buffer do that themselves.
#pragma once

#include "platform/foundation/Data.h"
#include "platform/security/ByteView.h"

namespace cc {

enum class CryptStatus {
  success,
  keySizeError,    // key of the wrong length for the algorithm, or the wrong kind of RSA key
  ivSizeError,     // initialisation vector of the wrong length
  alignmentError,  // input not a whole number of blocks where the mode needs that
  decodeError,     // bad padding after decryption, or an RSA block that does not decode
  dataTooLong,     // more data than one RSA block carries
  failure,         // the library refused for another reason
};

// What a cipher call gives: the status and, on success only, the bytes.
struct CryptResult {
  CryptStatus status = CryptStatus::failure;
  ns::Data data;

  bool ok() const { return status == CryptStatus::success; }
  explicit operator bool() const { return ok(); }
};

enum class Padding { pkcs7, none };

inline constexpr std::size_t kAes128KeyLength = 16;
inline constexpr std::size_t kAesBlockLength = 16;
inline constexpr std::size_t kTripleDesKeyLength = 24;
inline constexpr std::size_t kDesBlockLength = 8;

CryptResult aes128EcbEncrypt(ByteView key, ByteView input, Padding padding = Padding::pkcs7);
CryptResult aes128EcbDecrypt(ByteView key, ByteView input, Padding padding = Padding::pkcs7);
CryptResult aes128CbcEncrypt(ByteView key, ByteView iv, ByteView input,
                             Padding padding = Padding::pkcs7);
CryptResult aes128CbcDecrypt(ByteView key, ByteView iv, ByteView input,
                             Padding padding = Padding::pkcs7);

// Three-key Triple DES: bytes 0-7, 8-15 and 16-23 of the key are the three DES keys. Parity bits
// are not checked.
CryptResult tripleDesEcbEncrypt(ByteView key, ByteView input, Padding padding = Padding::pkcs7);
CryptResult tripleDesEcbDecrypt(ByteView key, ByteView input, Padding padding = Padding::pkcs7);

const char* describe(CryptStatus status);

}  // namespace cc
