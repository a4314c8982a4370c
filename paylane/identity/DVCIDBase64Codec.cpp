/*
 * Converts bytes to and from base64 with two workers, baseEncode and baseDecode, which take the
 * alphabet and the padding rule as arguments. The named methods choose those arguments and convert
 * between strings and bytes. The buffer overloads run the same workers and copy the result out
 * only when it fits. Nothing is kept between calls.
 */
#include "paylane/identity/DVCIDBase64Codec.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kWebSafe =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return,
// whatever the locale.
bool isSpace(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const std::uint8_t* bytesOf(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

std::string toString(const ns::Data& data) { return std::string(data.begin(), data.end()); }

}  // namespace

ns::Data DVCIDBase64Codec::baseEncode(const std::uint8_t* bytes, std::size_t length,
                                      std::string_view charset, bool padded) {
  ns::Data out;
  // A charset of the wrong size, or a null pointer with a length, gives the same empty result as
  // empty input.
  if (charset.size() != 64 || (!bytes && length)) return out;
  // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  // Unpadded output may end up shorter.
  out.reserve((length + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    // Cuts the 24 bits into four 6-bit indexes, highest first: "Man" is 4D 61 6E, which gives 19,
    // 22, 5, 46 and so "TWFu".
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(charset[(v >> shift) & 63]);
  }
  const std::size_t rest = length - i;
  if (rest) {
    // The missing bytes count as zero bits. "M" gives the indexes 19 and 16 and two pads, "TQ==";
    // "Ma" gives three characters and one pad, "TWE=".
    std::uint32_t v = bytes[i] << 16;
    if (rest == 2) v |= bytes[i + 1] << 8;
    out.push_back(charset[(v >> 18) & 63]);
    out.push_back(charset[(v >> 12) & 63]);
    if (rest == 2) out.push_back(charset[(v >> 6) & 63]);
    if (padded) out.insert(out.end(), 3 - rest, '=');
  }
  return out;
}

std::optional<ns::Data> DVCIDBase64Codec::baseDecode(const std::uint8_t* bytes, std::size_t length,
                                                     std::string_view charset,
                                                     bool requirePadding) {
  if (charset.size() != 64 || (!bytes && length)) return std::nullopt;
  // The inverse of the alphabet, with -1 for bytes outside it. The index is cast to unsigned
  // because char may be signed.
  std::array<int, 256> table;
  table.fill(-1);
  for (std::size_t i = 0; i < 64; ++i) table[static_cast<std::uint8_t>(charset[i])] = int(i);

  ns::Data out;
  std::uint32_t accumulator = 0;
  int bits = 0;
  std::size_t symbols = 0;
  std::size_t i = 0;
  for (; i < length; ++i) {
    const std::uint8_t c = bytes[i];
    if (isSpace(c)) continue;
    if (c == '=') break;
    const int v = table[c];
    if (v < 0) return std::nullopt;
    // At most 6 bits wait here before a new symbol, so the 24-bit mask loses nothing still needed.
    // For "TW", 19 << 6 | 22 is 1238 with 12 bits held; shifting right by 4 gives 77, "M", and 4
    // bits stay. The cast to a byte removes the bits already used.
    accumulator = (accumulator << 6 | std::uint32_t(v)) & 0xFFFFFF;
    bits += 6;
    ++symbols;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(accumulator >> bits));
    }
  }
  const std::size_t partial = symbols % 4;
  if (partial == 1) return std::nullopt;  // one symbol cannot make a byte
  std::size_t pads = 0;
  // Goes on from the first "="; when there was none, i already equals length and pads stays 0.
  for (; i < length; ++i) {
    if (isSpace(bytes[i])) continue;
    if (bytes[i] != '=' || ++pads > 2) return std::nullopt;
  }
  // Padding that is present must complete the group even where it is optional: "TQ==" has 2 + 2
  // and "TWE=" has 3 + 1, but "TQ=" is refused, and so is "TWFu=", whose group is already full.
  if (pads) {
    if (partial == 0 || partial + pads != 4) return std::nullopt;
  } else if (requirePadding && partial) {
    return std::nullopt;
  }
  return out;
}

std::size_t DVCIDBase64Codec::baseEncode(const std::uint8_t* src, std::size_t srcLen,
                                         std::uint8_t* dest, std::size_t destLen,
                                         std::string_view charset, bool padded) {
  const ns::Data out = baseEncode(src, srcLen, charset, padded);
  // The buffer is written only when the whole result fits. Empty input also returns 0, so 0 alone
  // does not prove a failure.
  if (!dest || out.size() > destLen) return 0;
  std::copy(out.begin(), out.end(), dest);
  return out.size();
}

std::size_t DVCIDBase64Codec::baseDecode(const std::uint8_t* src, std::size_t srcLen,
                                         std::uint8_t* dest, std::size_t destLen,
                                         std::string_view charset, bool requirePadding) {
  const auto out = baseDecode(src, srcLen, charset, requirePadding);
  // An input that decodes to no bytes returns 0 as well, just like a refused one.
  if (!out || !dest || out->size() > destLen) return 0;
  std::copy(out->begin(), out->end(), dest);
  return out->size();
}

ns::Data DVCIDBase64Codec::encodeData(const ns::Data& data) {
  return baseEncode(data.data(), data.size(), kStandard, true);
}
std::optional<ns::Data> DVCIDBase64Codec::decodeData(const ns::Data& data) {
  return baseDecode(data.data(), data.size(), kStandard, true);
}
ns::Data DVCIDBase64Codec::encodeBytes(const std::uint8_t* bytes, std::size_t length) {
  return baseEncode(bytes, length, kStandard, true);
}
std::optional<ns::Data> DVCIDBase64Codec::decodeBytes(const std::uint8_t* bytes,
                                                      std::size_t length) {
  return baseDecode(bytes, length, kStandard, true);
}
std::string DVCIDBase64Codec::stringByEncodingData(const ns::Data& data) {
  return toString(encodeData(data));
}
std::string DVCIDBase64Codec::stringByEncodingBytes(const std::uint8_t* bytes, std::size_t length) {
  return toString(encodeBytes(bytes, length));
}
// Padding is required on the standard alphabet, so "TQ==" decodes and "TQ" is nil.
std::optional<ns::Data> DVCIDBase64Codec::decodeString(std::string_view text) {
  return baseDecode(bytesOf(text), text.size(), kStandard, true);
}

ns::Data DVCIDBase64Codec::webSafeEncodeData(const ns::Data& data, bool padded) {
  return baseEncode(data.data(), data.size(), kWebSafe, padded);
}
std::optional<ns::Data> DVCIDBase64Codec::webSafeDecodeData(const ns::Data& data) {
  return baseDecode(data.data(), data.size(), kWebSafe, false);
}
ns::Data DVCIDBase64Codec::webSafeEncodeBytes(const std::uint8_t* bytes, std::size_t length,
                                              bool padded) {
  return baseEncode(bytes, length, kWebSafe, padded);
}
std::optional<ns::Data> DVCIDBase64Codec::webSafeDecodeBytes(const std::uint8_t* bytes,
                                                             std::size_t length) {
  return baseDecode(bytes, length, kWebSafe, false);
}
std::string DVCIDBase64Codec::stringByWebSafeEncodingData(const ns::Data& data, bool padded) {
  return toString(webSafeEncodeData(data, padded));
}
std::string DVCIDBase64Codec::stringByWebSafeEncodingBytes(const std::uint8_t* bytes,
                                                           std::size_t length, bool padded) {
  return toString(webSafeEncodeBytes(bytes, length, padded));
}
// Accepts "TQ" as well as "TQ==". "-_8" gives the indexes 62, 63, 60 and so the bytes FB FF, while
// decodeString refuses it for its "-".
std::optional<ns::Data> DVCIDBase64Codec::webSafeDecodeString(std::string_view text) {
  return baseDecode(bytesOf(text), text.size(), kWebSafe, false);
}
