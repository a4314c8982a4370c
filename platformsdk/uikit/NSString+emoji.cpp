#include <cstdio>

#include "platform/foundation/Utf16.h"
#include "platformsdk/uikit/NSString+emoji.h"

namespace emoji {

namespace {
// Four hex digits at `i`, or -1.
int hex4(const std::string& s, std::size_t i) {
  if (i + 4 > s.size()) return -1;
  int v = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    char c = s[k];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}
}  // namespace

std::string emojiImage(const std::string& text) {
  std::u16string units;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'u') {
      int v = hex4(text, i + 2);
      // With fewer than four valid hex digits nothing is consumed here, and the backslash is
      // copied below as an ordinary character.
      if (v >= 0) {
        units.push_back(static_cast<char16_t>(v));
        i += 6;
        continue;
      }
    }
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      units.push_back(u'\\');
      i += 2;
      continue;
    }
    std::size_t start = i;
    char32_t cp = ns::utf16::decodeAt(text, i);
    // Guarantees progress: if decoding left the index where it was, the loop would never end.
    if (i == start) ++i;
    std::string one;
    ns::utf16::appendUtf8(one, cp);
    units += ns::utf16::toUtf16(one);
  }
  // fromUtf16 turns lone surrogates into U+FFFD.
  return ns::utf16::fromUtf16(units);
}

std::string emojiText(const std::string& text) {
  std::string out;
  for (char16_t u : ns::utf16::toUtf16(text)) {
    if (u == u'\\') {
      out += "\\\\";
    } else if (u >= 0x20 && u < 0x7F) {
      out.push_back(static_cast<char>(u));
    } else {
      char buf[8];
      // The longest result is six characters plus the terminating NUL, since a unit is at most
      // FFFF; that fits the eight bytes.
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(u));
      out += buf;
    }
  }
  return out;
}

}  // namespace emoji
