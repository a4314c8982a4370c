// UTF-16 views of UTF-8 text: lengths, indices, substrings and prefixes counted in UTF-16 code
// units, as the platform's strings count them. Text stays UTF-8 everywhere else; use these only
// where a rule counts or cuts "characters". Cuts never split a surrogate pair (an emoji or other
// character above U+FFFF): a cut that would fall inside one leaves the whole character out.
// Invalid UTF-8 is read lossily: each bad byte counts as one U+FFFD.
// Not for grapheme clusters (see Icu.h) or for case mapping.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ns::utf16 {

// Number of UTF-16 code units.
std::size_t length(std::string_view utf8);

// Byte offset in `utf8` of the UTF-16 index `index`. An index inside a surrogate pair gives the
// offset of that character; an index at or past the end gives utf8.size().
std::size_t offsetOfIndex(std::string_view utf8, std::size_t index);

// UTF-16 index of the byte offset `offset` (clamped to the text; an offset inside a multi-byte
// sequence counts that character as not yet reached).
std::size_t indexOfOffset(std::string_view utf8, std::size_t offset);

// The units [start, start + count), clamped to the text. A surrogate pair cut at either end is
// left out. Invalid bytes in the range come back as U+FFFD.
std::string substring(std::string_view utf8, std::size_t start, std::size_t count);

// The first `count` units (or the whole text when it is shorter).
std::string prefix(std::string_view utf8, std::size_t count);

// Negative, zero or positive: the order of the texts' UTF-16 code units, which is the
// platform's literal order. It differs from byte (code point) order only where a character
// above U+FFFF meets one in U+E000-U+FFFF: the surrogate sorts first.
int compare(std::string_view a, std::string_view b);

// Conversions. Invalid input (bad UTF-8 bytes, lone surrogates) becomes U+FFFD.
std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view text);

bool isValidUtf8(std::string_view utf8);
// The text with every invalid byte replaced by U+FFFD (for bytes read "as UTF-8" lossily).
std::string sanitized(std::string_view utf8);

// Decodes one code point at `offset`, advancing it; U+FFFD (one byte consumed) when invalid.
char32_t decodeAt(std::string_view utf8, std::size_t& offset);
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace ns::utf16
