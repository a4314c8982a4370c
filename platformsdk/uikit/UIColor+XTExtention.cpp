/*
 * Makes colours from strict six-digit texts and from packed numbers. A text is trimmed, uppercased
 * and turned into UTF-16 units before its length is checked, then read two digits at a time. The
 * numeric forms differ in bits per channel and in where the alpha comes from.
 */
#include <string>

#include "platform/foundation/Icu.h"
#include "platform/foundation/TextUtils.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"

namespace XTExtention {

namespace {
// Knows uppercase letters only, as the text is uppercased before it gets here.
int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}
// The caller must ensure that at + 1 is inside the text; the exact length check in
// colorWithHexString does so.
int readPair(const std::u16string& s, std::size_t at) {
  int hi = hexDigit(s[at]), lo = hexDigit(s[at + 1]);
  return hi < 0 || lo < 0 ? 0 : hi * 16 + lo;
}
std::u16string toUnits(const std::string& utf8) {
  std::u16string out;
  // Characters outside ASCII can never be hex digits; count them in UTF-16 units as the platform
  // does (a pair for characters beyond the basic plane).
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char16_t>(c);
      ++i;
      continue;
    }
    // The length comes from the lead byte alone; a stray continuation byte counts as one unit.
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    out += len == 4 ? u"\uFFFD\uFFFD" : u"\uFFFD";
    i += len;
  }
  return out;
}
}  // namespace

ui::Color colorWithHexString(std::string_view text) {
  std::u16string s = toUnits(ns::text::asciiUppercase(ns::text::trimWhitespaceAndNewlines(text)));
  if (s.size() < 6) return ui::Color::clearColor();
  if (s.starts_with(u"0X")) s.erase(0, 2);
  if (s.starts_with(u"#")) s.erase(0, 1);
  // Checked again because the prefix is gone: "#f0f0f0" has become "F0F0F0", whose pairs each read
  // as 240, while "#12345" is down to five digits and gives clear.
  if (s.size() != 6) return ui::Color::clearColor();
  return ui::Color::colorWithRed(readPair(s, 0) / 255.0, readPair(s, 2) / 255.0,
                                 readPair(s, 4) / 255.0, 1);
}

ui::Color fromHexValue(std::uint32_t value, double alpha) {
  return ui::Color::colorWithRed(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
                                 (value & 0xFF) / 255.0, alpha);
}

ui::Color fromHexValue(std::uint32_t value) {
  // 0x80FF0000 is red with alpha 128 / 255. Since a zero top byte means opaque, full transparency
  // needs the overload with an alpha.
  std::uint32_t a = (value >> 24) & 0xFF;
  return fromHexValue(value, a ? a / 255.0 : 1.0);
}

// Dividing by 15 maps a full 4-bit channel to 1: 0xF80 gives 1, 8 / 15 and 0.
ui::Color fromShortHexValue(std::uint32_t value, double alpha) {
  return ui::Color::colorWithRed(((value >> 8) & 0xF) / 15.0, ((value >> 4) & 0xF) / 15.0,
                                 (value & 0xF) / 15.0, alpha);
}

ui::Color fromShortHexValue(std::uint32_t value) { return fromShortHexValue(value, 1); }

}  // namespace XTExtention
