// Percent-encoding of UTF-8 text for URLs and form bodies, and strict percent-decoding.
// Sets hold ASCII characters only: a byte outside ASCII is always encoded, which is what every
// URL and form body in the system needs. Not a URL parser (see Url.h).
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

namespace ns {

// A set of ASCII characters that stay literal when percent-encoding.
class AllowedCharacters {
 public:
  AllowedCharacters() = default;
  explicit AllowedCharacters(std::string_view characters);

  bool contains(unsigned char c) const { return c < 128 && bits_.test(c); }
  AllowedCharacters adding(std::string_view characters) const;
  AllowedCharacters removing(std::string_view characters) const;

  // A-Z a-z 0-9 - . _ ~ (RFC 3986 unreserved).
  static const AllowedCharacters& unreserved();
  // ASCII letters and digits.
  static const AllowedCharacters& alphanumerics();
  // The platform's URL component sets.
  static const AllowedCharacters& urlQueryAllowed();     // unreserved ! $ & ' ( ) * + , ; = : @ / ?
  static const AllowedCharacters& urlFragmentAllowed();  // the same as the query set
  static const AllowedCharacters& urlPathAllowed();      // unreserved ! $ & ' ( ) * + , ; = : @ /
  static const AllowedCharacters& urlHostAllowed();      // unreserved ! $ & ' ( ) * + , ; = : [ ]
  // Every character that may appear in a URL text: unreserved, reserved and "%". The legacy
  // "add percent escapes" call encodes only what is outside it (space, quotes, braces, non-ASCII).
  static const AllowedCharacters& urlLegal();

 private:
  std::bitset<128> bits_;
};

// Every byte of `text` not in `allowed` becomes "%XX" with upper-case hex digits.
std::string percentEncode(std::string_view text, const AllowedCharacters& allowed);

// Decodes every "%XX". Nullopt when a "%" is not followed by two hex digits or when the decoded
// bytes are not valid UTF-8. "+" stays "+".
std::optional<std::string> percentDecode(std::string_view text);

// The same without the UTF-8 check, for binary payloads.
std::optional<Data> percentDecodeBytes(std::string_view text);

}  // namespace ns
