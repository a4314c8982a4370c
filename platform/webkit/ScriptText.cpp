/*
 * Builds a quoted script literal in one pass over the bytes, escaping what could end or alter it
 * and copying other UTF-8 bytes as they are.
 */
#include "platform/webkit/ScriptText.h"

#include <cstdio>

namespace wk {

std::string quotedForScript(std::string_view text, char quote) {
  std::string out;
  out.reserve(text.size() + 2);
  out += quote;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed, bytes from 0x80 up would be negative and land in the
    // control character branch.
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '<': out += "\\x3C"; continue;  // keeps "</script>" inert inside inline scripts
      default: break;
    }
    if (c == static_cast<unsigned char>(quote) || c == '"' || c == '\'' || c == '`') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      // The escape has exactly two hex digits: byte 0x01 becomes \x01, and a digit after it stays
      // text.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // U+2028 and U+2029 end a line in older script grammars.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // U+2028 is E2 80 A8: two bytes are skipped here, the first by the loop's own step.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += quote;
  return out;
}

}  // namespace wk
