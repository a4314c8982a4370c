// Plain helpers on UTF-8 text: the platform's white-space sets and trimming, and byte-wise
// search, split and replace (every needle in the system is ASCII or a whole phrase, so byte
// operations on UTF-8 give the platform's results). Not for locale-aware or Unicode case work
// (see Icu.h) nor for counting characters (see Utf16.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns::text {

// Unicode general category Zs plus tab (the platform's white-space set).
bool isWhitespace(char32_t c);
// White space plus U+000A-U+000D, U+0085, U+2028 and U+2029.
bool isWhitespaceOrNewline(char32_t c);

// Text with white space (or white space and line breaks) removed at both ends.
std::string trimWhitespace(std::string_view text);
std::string trimWhitespaceAndNewlines(std::string_view text);

// As on the platform, an empty needle is found nowhere: hasPrefix("abc", "") is false.
bool hasPrefix(std::string_view text, std::string_view prefix);
bool hasSuffix(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view needle);

// Every occurrence, left to right, without rescanning replaced text. An empty target changes
// nothing.
std::string replaceAll(std::string_view text, std::string_view target,
                       std::string_view replacement);

// Pieces between separators, empty ones included ("a,,b" -> a, "", b; "" -> one empty piece).
// An empty separator gives the whole text as one piece.
std::vector<std::string> componentsSeparatedBy(std::string_view text, std::string_view separator);

// The value of the first "key=value" piece between separators whose key is `key`, one pair of
// enclosing double quotes taken off ("k=\"v\"" gives v); nullopt when no piece has that key.
std::optional<std::string> pairValue(std::string_view text, std::string_view separator,
                                     std::string_view key);

// Negative, zero or positive, comparing bytes with ASCII letters folded to lower case.
int caseInsensitiveCompare(std::string_view a, std::string_view b);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
std::string asciiLowercase(std::string_view text);
std::string asciiUppercase(std::string_view text);

}  // namespace ns::text
