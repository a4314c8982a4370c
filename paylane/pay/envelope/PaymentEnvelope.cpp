/*
 * Builds the framed request envelope and decrypts reply blocks. Sealing runs the key text through
 * the base64 decoder and the DER reader, pads and encrypts the session key with RSA, encrypts the
 * data with Triple DES, and writes both blocks behind five-digit lengths. Opening is a single
 * Triple DES decryption, since a reply block arrives here without a frame. Size queries run the
 * same checks as real calls, so a bad key already shows when the size is asked for. The routines
 * keep no state between calls.
 */
#include "paylane/pay/envelope/PaymentEnvelope.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/security/Cipher.h"
#include "platform/security/Random.h"
#include "platform/security/Rsa.h"

namespace {

// Base64 as the key reader takes it: CR LF and LF skipped, anything else outside the alphabet
// refused, at most two "=" and nothing but "=" after the first, whole groups of four.
std::optional<ns::Data> decodeKeyBase64(std::string_view text) {
  auto valueOf = [](unsigned char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<int> sextets;
  int pads = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') continue;
    // CR is skipped just as part of CR LF; a lone CR falls through to the alphabet check and is
    // refused.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (c == '=') {
      if (++pads > 2) return std::nullopt;
      continue;
    }
    int v = valueOf(c);
    // Once a pad has been seen, another alphabet character makes the text invalid.
    if (v < 0 || pads > 0) return std::nullopt;
    sextets.push_back(v);
  }
  if ((sextets.size() + pads) % 4 != 0) return std::nullopt;
  // A group of four with two pads carries one byte, with one pad two bytes.
  if (pads > 0 && (sextets.size() % 4) != static_cast<std::size_t>(4 - pads)) return std::nullopt;
  ns::Data out;
  out.reserve(sextets.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (int v : sextets) {
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    // Bytes leave from the top of the accumulator as soon as eight bits are there. Two sextets
    // give 12 bits: one byte goes out and the 4 left over are dropped at the end of the text.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  return out;
}

// A cursor over DER bytes that never reads past `end`.
struct Der {
  const std::uint8_t* p;
  const std::uint8_t* end;

  // Reads a tag and a length; on success the contents run from p to *contentsEnd.
  bool element(std::uint8_t tag, const std::uint8_t** contentsEnd) {
    // On failure p may already have moved past the tag, so callers give up instead of trying
    // another tag at the same place.
    if (end - p < 2 || *p != tag) return false;
    ++p;
    std::size_t length = *p++;
    if (length == 0x81) {
      if (end - p < 1) return false;
      length = *p++;
    } else if (length == 0x82) {
      // The long form with two length bytes, high byte first: 0x82 0x01 0x0A means 266 bytes of
      // contents.
      if (end - p < 2) return false;
      length = (static_cast<std::size_t>(p[0]) << 8) | p[1];
      p += 2;
    } else if (length >= 0x80) {
      return false;
    }
    // Comparing with the bytes left, before any pointer is formed, keeps contentsEnd inside the
    // buffer.
    if (length > static_cast<std::size_t>(end - p)) return false;
    *contentsEnd = p + length;
    return true;
  }
};

// DER puts a zero byte before a magnitude whose top bit is set, so a 1024-bit modulus takes 129
// content bytes. Dropping leading zeros brings it back to 128; the value zero ends up empty.
bool readInteger(Der& der, ns::Data& out) {
  const std::uint8_t* contentsEnd = nullptr;
  if (!der.element(0x02, &contentsEnd)) return false;
  const std::uint8_t* start = der.p;
  while (start < contentsEnd && *start == 0) ++start;
  out.assign(start, contentsEnd);
  der.p = contentsEnd;
  return true;
}

int bitLength(const ns::Data& magnitude) {
  if (magnitude.empty()) return 0;
  // Whole bytes after the first count 8 bits each, then the first adds its significant bits. The
  // exponent 01 00 01 gives 2 * 8 + 1 = 17.
  int bits = static_cast<int>(magnitude.size() - 1) * 8;
  for (std::uint8_t top = magnitude.front(); top; top >>= 1) ++bits;
  return bits;
}

// Walks the nested elements with one cursor per level, each bounded by its parent's end, so an
// inner length cannot reach outside its container. The key may be partly filled when this returns
// false; readRSAPublicKey clears it then.
bool parseSubjectPublicKeyInfo(const ns::Data& bytes, RSAPublicKeyRecord& key) {
  static const std::uint8_t kRsaEncryption[] = {0x2A, 0x86, 0x48, 0x86, 0xF7,
                                                0x0D, 0x01, 0x01, 0x01};
  Der der{bytes.data(), bytes.data() + bytes.size()};
  const std::uint8_t* spkiEnd = nullptr;
  if (!der.element(0x30, &spkiEnd)) return false;
  der.end = spkiEnd;  // bytes after the outer element are ignored

  const std::uint8_t* algEnd = nullptr;
  if (!der.element(0x30, &algEnd)) return false;
  Der alg{der.p, algEnd};
  const std::uint8_t* oidEnd = nullptr;
  if (!alg.element(0x06, &oidEnd)) return false;
  if (oidEnd - alg.p != sizeof kRsaEncryption ||
      std::memcmp(alg.p, kRsaEncryption, sizeof kRsaEncryption) != 0)
    return false;
  alg.p = oidEnd;
  // The algorithm parameters may be absent; if present they must be one NULL element that ends the
  // sequence.
  if (alg.p != algEnd) {
    const std::uint8_t* nullEnd = nullptr;
    if (!alg.element(0x05, &nullEnd) || nullEnd != algEnd) return false;
  }
  der.p = algEnd;

  const std::uint8_t* bitsEnd = nullptr;
  if (!der.element(0x03, &bitsEnd)) return false;
  // The first content byte of a BIT STRING counts its unused bits, which must be 0 because whole
  // DER bytes follow.
  if (bitsEnd - der.p < 1 || *der.p != 0) return false;
  ++der.p;
  Der inner{der.p, bitsEnd};
  const std::uint8_t* rsaEnd = nullptr;
  if (!inner.element(0x30, &rsaEnd) || rsaEnd != bitsEnd) return false;
  if (!readInteger(inner, key.modulus) || !readInteger(inner, key.exponent)) return false;
  // The exponent must end exactly where the outer element ends, so nothing may follow it at any
  // level inside.
  if (inner.p != spkiEnd) return false;

  const int nBits = bitLength(key.modulus);
  const int eBits = bitLength(key.exponent);
  // This range check also rejects empty magnitudes, which have bit length 0, so back() on the next
  // line has a byte to read.
  if (nBits < 128 || nBits > 4096 || eBits < 2 || eBits > 64) return false;
  if ((key.modulus.back() & 1) == 0 || (key.exponent.back() & 1) == 0) return false;
  // Rounds up to whole bytes: moduli of 1017 to 1024 bits all give 128.
  key.length = (nBits + 7) / 8;
  return true;
}

void writeLengthField(std::uint8_t* out, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%05d", value);
  std::memcpy(out, text, 5);  // five characters, no terminating zero
}

}  // namespace

int readRSAPublicKey(RSAPublicKeyRecord& key, std::string_view keyText) {
  key.clear();
  auto bytes = decodeKeyBase64(keyText);
  if (!bytes || !parseSubjectPublicKeyInfo(*bytes, key)) {
    key.clear();
    return 1;
  }
  return 0;
}

int tripleDESCipher(std::uint8_t* out, std::int32_t* size, const std::uint8_t* data,
                    std::int32_t length, TripleDESDirection direction, const std::uint8_t* key) {
  // Null data is accepted only together with length 0.
  if (!size || !key || length < 0 || (length > 0 && !data)) return kEnvelopeFailure;
  // The length fits: (L + 8) rounded down to whole blocks, computed without overflow.
  const std::int64_t needed = (static_cast<std::int64_t>(length) + 8) & ~std::int64_t{7};
  if (needed > INT32_MAX) return kEnvelopeFailure;
  // Size is checked before the null test on out, so a null buffer with size 0 works as a size
  // query. For decryption the answer is an upper bound: 16 cipher bytes ask for 24, though the
  // plain text is shorter.
  if (*size < needed) {
    *size = static_cast<std::int32_t>(needed);
    return kEnvelopeBufferTooSmall;
  }
  if (!out) return kEnvelopeFailure;
  cc::ByteView keyView(key, 24);
  cc::ByteView input(data, static_cast<std::size_t>(length));
  auto result = direction == TripleDESDirection::encrypt ? cc::tripleDesEcbEncrypt(keyView, input)
                                                         : cc::tripleDesEcbDecrypt(keyView, input);
  // The copy below relies on this bound, since the caller's buffer is only known to hold the
  // needed size.
  if (!result.ok() || result.data.size() > static_cast<std::size_t>(needed))
    return kEnvelopeFailure;
  if (!result.data.empty()) std::memcpy(out, result.data.data(), result.data.size());
  *size = static_cast<std::int32_t>(result.data.size());
  return *size;
}

int rsaSealSessionKey(std::uint8_t* out, std::int32_t* size, std::string_view sessionKey,
                      std::string_view keyText) {
  if (!size) return kEnvelopeFailure;
  // Without a zero byte find gives npos, and substr then keeps the whole text.
  sessionKey = sessionKey.substr(0, sessionKey.find('\0'));
  RSAPublicKeyRecord record;
  if (readRSAPublicKey(record, keyText) != 0) return kEnvelopeFailure;
  const int k = record.length;
  // The envelope has room for exactly one 128-byte block: any other key size cannot be sent.
  if (k != kEnvelopeRsaBlockLength) return kEnvelopeFailure;
  const std::size_t m = sessionKey.size();
  // The 11 bytes are three fixed ones plus at least 8 of padding, so a 128-byte block carries at
  // most 117 key bytes.
  if (m > static_cast<std::size_t>(k) - 11) return kEnvelopeFailure;

  ns::Data em(static_cast<std::size_t>(k), 0);
  // The block is 00 02, padding, 00, key. The leading zero keeps its value below the modulus. A
  // 24-byte key gets 128 - 3 - 24 = 101 padding bytes at 2 to 102, a zero at 103 and the key from
  // 104.
  em[1] = 0x02;
  const std::size_t padLength = static_cast<std::size_t>(k) - 3 - m;
  for (std::size_t i = 0; i < padLength; ++i) {
    std::uint8_t byte = 0;
    // Padding from the secure source: a predictable one would let an observer find the key.
    while (byte == 0) {
      // A zero is drawn again, because the first zero after the 02 marks the end of the padding.
      if (!cc::randomBytes({&byte, 1})) return kEnvelopeFailure;
    }
    em[2 + i] = byte;
  }
  std::memcpy(em.data() + 3 + padLength, sessionKey.data(), m);

  auto key = cc::RsaKey::publicKeyFromComponents(record.modulus, record.exponent);
  if (!key) return kEnvelopeFailure;
  // The block is already padded by hand, so the library must apply the bare RSA operation.
  auto sealed = cc::rsaEncrypt(*key, em, cc::RsaPadding::none);
  if (!sealed.ok() || sealed.data.size() != static_cast<std::size_t>(k)) return kEnvelopeFailure;

  if (!out || *size < k) {
    *size = k;
    return kEnvelopeBufferTooSmall;
  }
  std::memcpy(out, sealed.data.data(), static_cast<std::size_t>(k));
  *size = k;
  return k;
}

int sealPaymentEnvelope(std::uint8_t* out, std::int32_t* size, const std::uint8_t* data,
                        std::int32_t length, const APTaskInfoData& info, std::string_view keyText) {
  if (!size) return kEnvelopeFailure;
  const std::string sessionKey = info.sessionKey();

  std::int32_t rsaSize = 0;
  int result = rsaSealSessionKey(nullptr, &rsaSize, sessionKey, keyText);
  if (result == kEnvelopeFailure) return kEnvelopeFailure;
  const std::int32_t r = rsaSize;

  std::int32_t cipherSize = 0;
  result = tripleDESCipher(nullptr, &cipherSize, data, length, TripleDESDirection::encrypt,
                           info.bytes.data());
  if (result == kEnvelopeFailure) return kEnvelopeFailure;
  const std::int32_t d = cipherSize;
  // Past this the five-digit length field would be cut and the frame corrupt.
  if (d > kEnvelopeMaxCipherLength) return kEnvelopeFailure;

  // The 10 are the two length fields. With 20 data bytes, d is 24 and r is 128, so total is 162:
  // "00128" at 0, the RSA block at 5, "00024" at 133 and the cipher block at 138.
  const std::int32_t total = r + d + 10;
  if (!out || *size < total) {
    *size = total;
    return kEnvelopeBufferTooSmall;
  }

  std::int32_t capacity = *size - 5;
  // This encrypts again with fresh padding, so the bytes differ from those made during the size
  // query while the length stays r.
  if (rsaSealSessionKey(out + 5, &capacity, sessionKey, keyText) != r) return kEnvelopeFailure;
  writeLengthField(out, r);

  capacity = *size - r - 10;
  if (tripleDESCipher(out + r + 10, &capacity, data, length, TripleDESDirection::encrypt,
                      info.bytes.data()) != d)
    return kEnvelopeFailure;
  writeLengthField(out + r + 5, d);
  *size = total;
  return total;
}

int openPaymentEnvelope(std::uint8_t* out, std::int32_t* size, const std::uint8_t* data,
                        std::int32_t length, const APTaskInfoData& info) {
  if (!size) return kEnvelopeFailure;
  std::int32_t needed = 0;
  int result = tripleDESCipher(nullptr, &needed, data, length, TripleDESDirection::decrypt,
                               info.bytes.data());
  // A size query normally ends in kEnvelopeBufferTooSmall with needed set, which is no failure
  // here.
  if (result == kEnvelopeFailure && needed <= 0) return kEnvelopeFailure;
  if (!out || *size < needed) {
    *size = needed;
    return kEnvelopeBufferTooSmall;
  }
  return tripleDESCipher(out, size, data, length, TripleDESDirection::decrypt, info.bytes.data());
}
