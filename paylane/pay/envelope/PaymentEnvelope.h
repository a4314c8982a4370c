// The gateway envelope's routines: a request's parameter block sealed as
// "%05d" R + RSA block (PKCS#1 v1.5 of the session key) + "%05d" D + Triple DES block (ECB,
// PKCS#7, keyed by the session key), and a reply's cipher block opened with the same key. Also
// the strict reader of the gateway's public key (base64 of a DER SubjectPublicKeyInfo).
//
// Each routine writes into a buffer that may be null, with an in/out size (capacity in, needed
// or produced length out): it returns kEnvelopeBufferTooSmall when the buffer is absent or too
// small (the needed size is stored), kEnvelopeFailure on failure, else the produced length.
// The key text is passed per call, so seals on several threads share nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "paylane/pay/envelope/APTaskInfoData.h"
#include "platform/foundation/Data.h"

inline constexpr int kEnvelopeBufferTooSmall = -0x10;
inline constexpr int kEnvelopeFailure = -0x12;

// The one RSA block the envelope holds: a 1024-bit modulus.
inline constexpr int kEnvelopeRsaBlockLength = 128;
// The five-digit length field bounds the cipher block.
inline constexpr int kEnvelopeMaxCipherLength = 99992;

enum class TripleDESDirection { encrypt = 0, decrypt = 1 };

// An RSA public key as the reader leaves it: big-endian magnitudes without leading zeros.
struct RSAPublicKeyRecord {
  ns::Data modulus;
  ns::Data exponent;
  int length = 0;  // k, the modulus length in bytes

  void clear() { *this = RSAPublicKeyRecord(); }
};

int sealPaymentEnvelope(std::uint8_t* out, std::int32_t* size, const std::uint8_t* data,
                        std::int32_t length, const APTaskInfoData& info, std::string_view keyText);
int openPaymentEnvelope(std::uint8_t* out, std::int32_t* size, const std::uint8_t* data,
                        std::int32_t length, const APTaskInfoData& info);
// `key` is 24 bytes: three DES keys, parity bits not adjusted. A length of 0 is empty data.
int tripleDESCipher(std::uint8_t* out, std::int32_t* size, const std::uint8_t* data,
                    std::int32_t length, TripleDESDirection direction, const std::uint8_t* key);
// The session key's text up to its first zero byte, under the key that `keyText` holds.
int rsaSealSessionKey(std::uint8_t* out, std::int32_t* size, std::string_view sessionKey,
                      std::string_view keyText);
// 0 on success; non-zero (and a cleared record) on any failure.
int readRSAPublicKey(RSAPublicKeyRecord& key, std::string_view keyText);
