/*
 * Measures, cuts, compares and converts UTF-8 text in terms of UTF-16 units. Reading UTF-8 rests
 * on decodeAt, which takes one character and moves the caller's index past it, and appendUtf8 does
 * the writing. Each byte that cannot be decoded counts as one U+FFFD, so lengths, offsets and
 * converted text agree even for malformed input.
 */
#include "platform/foundation/Utf16.h"

#include <cstdint>

namespace ns::utf16 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::size_t unitsOf(char32_t c) { return c >= 0x10000 ? 2 : 1; }

}  // namespace

// The index must be below s.size() on entry, and it moves by at least one byte, which is what ends
// the callers' loops. For E2 82 AC the lead byte gives 0x2, the next 0x82 and the last 0x20AC, and
// the index moves by three.
char32_t decodeAt(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra;
  char32_t c;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3, c = b0 & 0x07, min = 0x10000;
  } else {
    // Stray continuation bytes land here, as do C0 and C1, which could only start overlong forms,
    // and F5 to FF, which would pass U+10FFFF.
    ++i;
    return kReplacement;
  }
  if (i + extra >= s.size()) {  // truncated sequence
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is used up, so the byte that broke the sequence is decoded on its own:
      // C3 41 gives U+FFFD and then "A".
      ++i;
      return kReplacement;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
  if (c < min || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    ++i;
    return kReplacement;
  }
  i += extra + 1;
  return c;
}

// Surrogates are replaced before the length is chosen, and a value past U+10FFFF recurses just
// once, as U+FFFD fits the three-byte branch. U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    appendUtf8(out, kReplacement);
  }
}

std::size_t length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {  // fast path for ASCII
      ++units;
      ++i;
      continue;
    }
    units += unitsOf(decodeAt(utf8, i));
  }
  return units;
}

// An index inside a surrogate pair gives the start of that character. With a one-byte, a four-byte
// and a one-byte character, indexes 1 and 2 both give offset 1, and 3 gives 5. An index past the
// end gives the byte size.
std::size_t offsetOfIndex(std::string_view utf8, std::size_t index) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t start = i;
    std::size_t next = units + unitsOf(decodeAt(utf8, i));
    if (next > index) return start;
    units = next;
  }
  return utf8.size();
}

// An offset inside a character rounds down to the units before it: for a single two-byte
// character, offset 1 gives 0.
std::size_t indexOfOffset(std::string_view utf8, std::size_t offset) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = decodeAt(utf8, i);
    if (i > offset) break;
    units += unitsOf(c);
  }
  return units;
}

std::string substring(std::string_view utf8, std::size_t start, std::size_t count) {
  std::string out;
  std::size_t units = 0;
  // Saturates instead of wrapping, so a huge count means "to the end".
  std::size_t end = count > SIZE_MAX - start ? SIZE_MAX : start + count;
  for (std::size_t i = 0; i < utf8.size() && units < end;) {
    char32_t c = decodeAt(utf8, i);
    std::size_t first = units;
    units += unitsOf(c);
    // Keep a character only when all of its units fall inside [start, end).
    if (first >= start && units <= end) appendUtf8(out, c);
  }
  return out;
}

std::string prefix(std::string_view utf8, std::size_t count) { return substring(utf8, 0, count); }

// The order is that of UTF-16 units, not of bytes or code points: U+10000 starts with unit D800
// and so sorts before U+FF5E.
int compare(std::string_view a, std::string_view b) {
  // The first UTF-16 unit decides between two different characters (a lead surrogate is never
  // equal to a character of its own).
  auto firstUnit = [](char32_t c) { return c >= 0x10000 ? 0xD800 + ((c - 0x10000) >> 10) : c; };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t x = decodeAt(a, i);
    char32_t y = decodeAt(b, j);
    if (x == y) continue;
    char32_t ux = firstUnit(x);
    char32_t uy = firstUnit(y);
    if (ux == uy) return x < y ? -1 : 1;  // two characters above U+FFFF: same order as pairs
    return ux < uy ? -1 : 1;
  }
  // Everything up to here was equal, so the text with characters left over is the greater.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input, since no character has more UTF-16 units than UTF-8 bytes.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = decodeAt(utf8, i);
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits give D83D and lower ten bits DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string fromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // Steps over the trail surrogate already merged into c.
      ++i;
    }
    appendUtf8(out, c);  // a lone surrogate becomes U+FFFD
  }
  return out;
}

bool isValidUtf8(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t start = i;
    char32_t c = decodeAt(utf8, i);
    // A genuine U+FFFD takes three bytes; a one-byte step to U+FFFD marks an invalid byte.
    if (c == kReplacement && i - start == 1) return false;
  }
  return true;
}

std::string sanitized(std::string_view utf8) {
  if (isValidUtf8(utf8)) return std::string(utf8);
  std::string out;
  // Each bad byte grows to three, so the extra eight bytes cover four of them before the string
  // must grow.
  out.reserve(utf8.size() + 8);
  for (std::size_t i = 0; i < utf8.size();) appendUtf8(out, decodeAt(utf8, i));
  return out;
}

}  // namespace ns::utf16
