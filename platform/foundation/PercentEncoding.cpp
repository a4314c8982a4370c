/*
 * Writes bytes as %XX escapes and reads them back. An AllowedCharacters set names the bytes
 * percentEncode leaves alone, and the ready-made sets are built on first use, out of one another.
 * percentDecode runs percentDecodeBytes and then also requires valid UTF-8.
 */
#include "platform/foundation/PercentEncoding.h"

#include "platform/foundation/Utf16.h"

namespace ns {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::string_view kAlphanumerics =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

AllowedCharacters::AllowedCharacters(std::string_view characters) {
  for (char c : characters) {
    auto u = static_cast<unsigned char>(c);
    // Bytes from 128 up are dropped, so a set can hold ASCII only.
    if (u < 128) bits_.set(u);
  }
}

AllowedCharacters AllowedCharacters::adding(std::string_view characters) const {
  AllowedCharacters copy = *this;
  copy.bits_ |= AllowedCharacters(characters).bits_;
  return copy;
}

AllowedCharacters AllowedCharacters::removing(std::string_view characters) const {
  AllowedCharacters copy = *this;
  // urlQueryAllowed().removing("&=+") gives a set for one query value, whose separators then get
  // escaped.
  copy.bits_ &= ~AllowedCharacters(characters).bits_;
  return copy;
}

const AllowedCharacters& AllowedCharacters::alphanumerics() {
  static const AllowedCharacters set(kAlphanumerics);
  return set;
}

const AllowedCharacters& AllowedCharacters::unreserved() {
  static const AllowedCharacters set = alphanumerics().adding("-._~");
  return set;
}

const AllowedCharacters& AllowedCharacters::urlQueryAllowed() {
  static const AllowedCharacters set = unreserved().adding("!$&'()*+,;=:@/?");
  return set;
}

const AllowedCharacters& AllowedCharacters::urlFragmentAllowed() { return urlQueryAllowed(); }

const AllowedCharacters& AllowedCharacters::urlPathAllowed() {
  // Unlike the query set, this one lacks '?', which would end the path.
  static const AllowedCharacters set = unreserved().adding("!$&'()*+,;=:@/");
  return set;
}

const AllowedCharacters& AllowedCharacters::urlHostAllowed() {
  static const AllowedCharacters set = unreserved().adding("!$&'()*+,;=:[]");
  return set;
}

const AllowedCharacters& AllowedCharacters::urlLegal() {
  // Includes '%', so escapes already in the text pass through: "%20" stays as it is, where the
  // other sets here turn it into "%2520".
  static const AllowedCharacters set = unreserved().adding(":/?#[]@!$&'()*+,;=%");
  return set;
}

std::string percentEncode(std::string_view text, const AllowedCharacters& allowed) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (allowed.contains(u)) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::optional<Data> percentDecodeBytes(std::string_view text) {
  Data out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '+' is copied as it is, not turned into a space.
    if (text[i] != '%') {
      out.push_back(static_cast<std::uint8_t>(text[i]));
      continue;
    }
    // "%4" has size 2 and fails here; "%41" has size 3 and goes on to 4 * 16 + 1 = 65, 'A'.
    if (i + 2 >= text.size()) return std::nullopt;  // truncated escape
    int high = hexValue(text[i + 1]);
    int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    i += 2;
  }
  return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
  auto bytes = percentDecodeBytes(text);
  if (!bytes) return std::nullopt;
  std::string decoded(bytes->begin(), bytes->end());
  // Checked on the whole result, since one character can span several escapes: "%C3%A9" is valid,
  // "%FF" is not.
  if (!utf16::isValidUtf8(decoded)) return std::nullopt;
  return decoded;
}

}  // namespace ns
