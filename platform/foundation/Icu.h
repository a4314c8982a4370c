// Unicode services the platform gets from its text system, done with ICU: regular expressions
// (ICU syntax and semantics, as the platform's predicates and regular expressions use),
// transliteration, case mapping, character sets and grapheme clusters. ICU stays inside the .cpp so
// that users of this header do not pay for its headers. Not for plain byte search (TextUtils.h) or
// UTF-16 counting (Utf16.h).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns::icu {

struct RegexOptions {
  bool caseInsensitive = false;
  bool multiline = false;  // "^" and "$" match at line ends too
  bool dotAll = false;     // "." matches line breaks too
};

// One match of a regular expression. Ranges are given both as UTF-8 byte ranges into the
// subject and as UTF-16 ranges (what the platform's ranges count).
struct RegexMatch {
  struct Range {
    std::size_t offset = 0;  // bytes
    std::size_t length = 0;
    std::size_t location16 = 0;  // UTF-16 units
    std::size_t length16 = 0;
  };
  // groups[0] is the whole match; a group that took no part is absent.
  std::vector<std::optional<Range>> groups;

  // The text of a group, empty when the group is absent or out of range.
  std::string group(std::string_view subject, std::size_t index = 0) const;
};

// A compiled pattern; safe to share between threads. A match that runs past a time limit (a
// pattern that backtracks without end on hostile input) counts as no match.
class Regex {
 public:
  // Null when the pattern does not compile; `error` then says why.
  static std::shared_ptr<const Regex> create(std::string_view pattern, RegexOptions options = {},
                                             std::string* error = nullptr);
  ~Regex();

  // The whole text matches (a predicate's MATCHES).
  bool matches(std::string_view text) const;
  // The first match at or after the byte offset `from`.
  std::optional<RegexMatch> firstMatch(std::string_view text, std::size_t from = 0) const;
  std::vector<RegexMatch> allMatches(std::string_view text) const;
  // Every match replaced by the template ("$1" for a group, "\$" for a dollar sign).
  std::string replaceAll(std::string_view text, std::string_view replacementTemplate) const;

  struct Impl;

 private:
  explicit Regex(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Whole-text match of `pattern` (compiled once and cached); false when the pattern is invalid.
bool matches(std::string_view text, std::string_view pattern);

// The text transformed by a transliterator ID or compound ID such as
// "Any-Latin; Latin-ASCII; [:^ASCII:] Remove"; nullopt when the ID is unknown.
std::optional<std::string> transliterate(std::string_view text, std::string_view id);

// Full Unicode case mapping ("ß" upper-cases to "SS"). An empty locale is the root locale.
std::string uppercase(std::string_view text, std::string_view locale = "");
std::string lowercase(std::string_view text, std::string_view locale = "");

// Text in other character sets ("GB18030", "GBK", "ISO-8859-1", "UTF-16LE"...), strictly:
// nullopt for an unknown charset, bytes that are not valid in it, or a character it cannot hold.
std::optional<std::string> decodeText(std::string_view bytes, std::string_view charset);
std::optional<std::string> encodeText(std::string_view utf8, std::string_view charset);

// Byte offsets of the extended grapheme cluster boundaries, 0 and text.size() included (for
// empty text just 0). A flag, an emoji ZWJ sequence or a letter with its accents is one cluster.
std::vector<std::size_t> graphemeBoundaries(std::string_view text);
std::size_t graphemeCount(std::string_view text);

}  // namespace ns::icu
