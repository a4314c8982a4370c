/*
 * Trims, searches, splits, replaces and compares UTF-8 text without a locale. Trimming decodes
 * whole characters, because the white-space sets hold code points above ASCII; the other
 * operations work on bytes and change or fold ASCII letters alone. Results are new strings that
 * share nothing with the input views. Empty needles are handled before the standard search calls,
 * which would otherwise match them everywhere.
 */
#include "platform/foundation/TextUtils.h"

#include "platform/foundation/Utf16.h"

namespace ns::text {
namespace {

// Bytes of 0x80 and above fall outside both ranges, so multi-byte characters come through
// unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The predicate answers true for a character to be taken off, and trimming at each end stops at
// the first one for which it is false. Text made up of such characters comes back empty.
template <typename Predicate>
std::string trim(std::string_view text, Predicate keep) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  // Leading: decode forwards until a character that stays.
  while (begin < end) {
    std::size_t next = begin;
    if (!keep(utf16::decodeAt(text, next))) break;
    begin = next;
  }
  // Trailing: step back to the start of each character (continuation bytes are 10xxxxxx).
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t next = start;
    char32_t c = utf16::decodeAt(text, next);
    // Decoding from start must finish exactly at end; if it does not, the last bytes are not one
    // whole character and are left in place.
    if (next != end || !keep(c)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace

bool isWhitespace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The run from U+2000 to U+200A; the zero-width space U+200B lies just outside and is not
      // trimmed.
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool isWhitespaceOrNewline(char32_t c) {
  return isWhitespace(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string trimWhitespace(std::string_view text) {
  return trim(text, [](char32_t c) { return isWhitespace(c); });
}

std::string trimWhitespaceAndNewlines(std::string_view text) {
  return trim(text, [](char32_t c) { return isWhitespaceOrNewline(c); });
}

bool hasPrefix(std::string_view text, std::string_view prefix) {
  // starts_with() accepts an empty prefix, hence the separate test.
  return !prefix.empty() && text.starts_with(prefix);
}

bool hasSuffix(std::string_view text, std::string_view suffix) {
  return !suffix.empty() && text.ends_with(suffix);
}

bool contains(std::string_view text, std::string_view needle) {
  return !needle.empty() && text.find(needle) != std::string_view::npos;
}

std::string replaceAll(std::string_view text, std::string_view target,
                       std::string_view replacement) {
  // An empty target would be found at the same place again and again, and the loop would not end.
  if (target.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(target, from)) != std::string_view::npos;) {
    out.append(text.substr(from, at - from));
    out.append(replacement);
    // Continues after the match in the source text: replacing "aa" with "b" in "aaa" gives "ba".
    from = at + target.size();
  }
  out.append(text.substr(from));
  return out;
}

std::vector<std::string> componentsSeparatedBy(std::string_view text, std::string_view separator) {
  if (separator.empty()) return {std::string(text)};
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(separator, from)) != std::string_view::npos;) {
    pieces.emplace_back(text.substr(from, at - from));
    from = at + separator.size();
  }
  // The rest after the last separator is added even when empty, so n separators give n + 1 pieces.
  pieces.emplace_back(text.substr(from));
  return pieces;
}

std::optional<std::string> pairValue(std::string_view text, std::string_view separator,
                                     std::string_view key) {
  for (const std::string& piece : componentsSeparatedBy(text, separator)) {
    const std::size_t eq = piece.find('=');
    // The key must match exactly, spaces and case included: splitting "a=1; b=2" at ";" leaves a
    // second key of " b".
    if (eq == std::string::npos || std::string_view(piece).substr(0, eq) != key) continue;
    std::string value = piece.substr(eq + 1);
    // The length test keeps a value that is a single quote character from counting as both ends of
    // a pair.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return std::nullopt;
}

int caseInsensitiveCompare(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Unsigned, so that bytes of 0x80 and above sort after ASCII even where char is signed.
    auto x = static_cast<unsigned char>(lower(a[i]));
    auto y = static_cast<unsigned char>(lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal bytes up to the shorter length, the shorter text sorts first.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && caseInsensitiveCompare(a, b) == 0;
}

std::string asciiLowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

std::string asciiUppercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

}  // namespace ns::text
