/*
 * Builds new text byte by byte from ASCII-only character helpers; the functions share no state,
 * and the camel-case and underscore ones do not always undo each other.
 */
#include "modelmap/NSString+TQExtension.h"

namespace TQExtension {

namespace {

bool isAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::optional<ns::Url> vz_url(std::string_view text) {
  static constexpr std::string_view kKept = "!$&'()*+,-./:;=?@_~%#[]";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  // Bytes are read as unsigned so that c >> 4 stays within 0 to 15 for UTF-8 bytes from 0x80 up; a
  // negative char would index before kHex. The bytes C3 A9 become "%C3%A9", and a space becomes
  // "%20".
  for (unsigned char c : text) {
    if (isAsciiAlnum(c) || kKept.find(static_cast<char>(c)) != std::string_view::npos) {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    }
  }
  return ns::Url::URLWithString(escaped);
}

bool vz_isPureInt(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  // Only one sign is dropped, so "+-5" fails in the loop below and a lone "-" is rejected as
  // empty. The digits are not converted, so their count has no limit.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string vz_underlineFromCamel(std::string_view text) {
  std::string result;
  for (char c : text) {
    char l = lower(c);
    // A letter was upper case exactly when lower() changed it. A leading capital gets its
    // underscore too: "UserName" gives "_user_name".
    if (l != c) result += '_';
    result += l;
  }
  return result;
}

std::string vz_camelFromUnderline(std::string_view text) {
  std::string result;
  bool first = true;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('_', start);
    std::string_view piece =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // The first piece is copied as it is, even when empty, and later empty pieces add nothing:
    // "_user_name" gives "UserName" and "a__b" gives "aB".
    if (first) {
      result += piece;
      first = false;
    } else if (!piece.empty()) {
      result += upper(piece.front());
      result += piece.substr(1);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return result;
}

std::string vz_firstCharLower(std::string_view text) {
  std::string result(text);
  if (!result.empty()) result[0] = lower(result[0]);
  return result;
}

std::string vz_firstCharUpper(std::string_view text) {
  std::string result(text);
  if (!result.empty()) result[0] = upper(result[0]);
  return result;
}

}  // namespace TQExtension
