/*
 * Turns bytes into base64 text and back. Both encode overloads pass a raw pointer and a size to
 * one shared routine, which works in 24-bit groups: three bytes in, four six-bit values out, each
 * looked up in a 64-character alphabet. The decoder runs the other way through reverse tables
 * built from the same two alphabets at compile time, so the directions cannot drift apart. Nothing
 * is kept between calls.
 */
#include "platform/foundation/Base64.h"

#include <array>
#include <cstdint>

namespace ns::base64 {
namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Gives each byte value its position in the alphabet, or -1 when it has none: for the standard
// alphabet '+' gives 62 and '-' gives -1. Indexing through unsigned char keeps bytes of 128 and
// above from becoming negative indexes.
constexpr std::array<std::int8_t, 256> reverseTable(const char* alphabet) {
  std::array<std::int8_t, 256> table{};
  for (auto& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto kStandardReverse = reverseTable(kStandard);
constexpr auto kUrlSafeReverse = reverseTable(kUrlSafe);

bool isWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string encodeBytes(const std::uint8_t* in, std::size_t size, const EncodeOptions& options) {
  const char* table = options.alphabet == Alphabet::Standard ? kStandard : kUrlSafe;
  std::string out;
  // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8. A
  // 64-character line holds 48 bytes, hence two more characters for each 48.
  out.reserve((size + 2) / 3 * 4 + (options.lineBreaks ? size / 48 * 2 : 0));
  std::size_t column = 0;
  auto put = [&](char c) {
    // The test runs before the append, so a text of exactly 64 characters gets no break. Padding
    // also goes through here and counts towards the column.
    if (options.lineBreaks && column == 64) {
      out += "\r\n";
      column = 0;
    }
    out += c;
    ++column;
  };
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    std::uint32_t group = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    put(table[(group >> 18) & 63]);
    put(table[(group >> 12) & 63]);
    put(table[(group >> 6) & 63]);
    put(table[group & 63]);
  }
  std::size_t rest = size - i;
  if (rest > 0) {
    // The missing low bits stay zero. The single byte 0x4D gives the values 19 and 16, so "TQ==".
    std::uint32_t group = in[i] << 16;
    if (rest == 2) group |= in[i + 1] << 8;
    put(table[(group >> 18) & 63]);
    put(table[(group >> 12) & 63]);
    if (rest == 2) put(table[(group >> 6) & 63]);
    if (options.padded) {
      put('=');
      if (rest == 1) put('=');
    }
  }
  return out;
}

}  // namespace

std::string encode(const Data& bytes, const EncodeOptions& options) {
  return encodeBytes(bytes.data(), bytes.size(), options);
}

std::string encode(std::string_view bytes, const EncodeOptions& options) {
  return encodeBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), options);
}

std::optional<Data> decode(std::string_view text, const DecodeOptions& options) {
  const auto& table = options.alphabet == Alphabet::Standard ? kStandardReverse : kUrlSafeReverse;
  Data out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t group = 0;
  int count = 0;  // sextets in the current group
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '=') break;
    if (options.ignoreWhitespace && isWhitespace(c)) continue;
    std::int8_t value = table[static_cast<unsigned char>(c)];
    if (value < 0) return std::nullopt;
    group = (group << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      out.push_back(static_cast<std::uint8_t>(group >> 16));
      out.push_back(static_cast<std::uint8_t>(group >> 8));
      out.push_back(static_cast<std::uint8_t>(group));
      group = 0;
      count = 0;
    }
  }

  // Padding: count the "=" signs, whitespace between them allowed only when whitespace is skipped.
  int pads = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '=') {
      ++pads;
    } else if (!(options.ignoreWhitespace && isWhitespace(c))) {
      return std::nullopt;  // data after the padding
    }
  }

  if (count == 1) return std::nullopt;  // six bits cannot make a byte
  int needed = count == 0 ? 0 : 4 - count;
  // Incomplete padding fails even where it is optional: "TQ=" has two characters, needs two signs
  // and has one.
  if (pads > 0 && pads != needed) return std::nullopt;
  if (pads == 0 && needed > 0 && options.padding == Padding::Required) return std::nullopt;

  if (count == 2) {
    // Two characters carry 12 bits, of which a byte uses 8. "TR==" would decode to the same byte
    // as "TQ==", but its spare bits are 0001, so it is refused.
    if (group & 0xF) return std::nullopt;  // bits beyond the last byte must be zero
    out.push_back(static_cast<std::uint8_t>(group >> 4));
  } else if (count == 3) {
    if (group & 0x3) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(group >> 10));
    out.push_back(static_cast<std::uint8_t>(group >> 2));
  }
  return out;
}

}  // namespace ns::base64
