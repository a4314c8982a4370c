// Base64 codec (RFC 4648): standard and URL-safe alphabets, optional 64-column CRLF lines, and a
// strict decoder. It is the one codec behind every base64 text in the system; it is not a
// general-purpose binary-to-text framework (no base32, no streaming).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

namespace ns::base64 {

enum class Alphabet {
  Standard,  // A-Z a-z 0-9 + /
  UrlSafe,   // A-Z a-z 0-9 - _
};

struct EncodeOptions {
  Alphabet alphabet = Alphabet::Standard;
  bool padded = true;
  // CR LF after every 64 output characters, only when more output follows (no trailing break).
  bool lineBreaks = false;
};

enum class Padding {
  Required,  // the text must be padded to a multiple of four
  Optional,  // padding may be left out; when present it must be complete
};

struct DecodeOptions {
  Alphabet alphabet = Alphabet::Standard;
  Padding padding = Padding::Required;
  // Skip space, tab, LF, VT, FF and CR anywhere; otherwise any of them makes the text invalid.
  bool ignoreWhitespace = false;
};

std::string encode(const Data& bytes, const EncodeOptions& options = {});
std::string encode(std::string_view bytes, const EncodeOptions& options = {});

// Strict: nullopt for a character outside the alphabet, a lone left-over character, wrong or
// (where required) missing padding, anything but whitespace after the padding, or non-zero bits
// beyond the last whole byte.
std::optional<Data> decode(std::string_view text, const DecodeOptions& options = {});

// The common pairs, named for readability at call sites.
inline DecodeOptions standard() { return {}; }
inline DecodeOptions urlSafe() { return {Alphabet::UrlSafe, Padding::Optional, false}; }

}  // namespace ns::base64
