/*
 * Converts between text and numbers without consulting the locale. Integer reads all go through
 * longLongValue, whose clamped result intValue narrows and unsignedLongLongValue reinterprets.
 * Floating reads share parseFloat, which has scanDecimal measure the number before std::from_chars
 * converts just that stretch. CLocaleScope stands apart: it switches the calling thread's locale
 * for code that still uses the C library's conversions.
 */
#include "platform/foundation/NumberText.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ns::text {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t skipSpace(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  return i;
}

// Length of the leading decimal number (without sign) starting at `text`, and the power of ten of
// its first significant digit (used to tell overflow from underflow).
size_t scanDecimal(std::string_view text, long& magnitude) {
  size_t i = 0;
  long intDigits = 0, leadingFractionZeros = 0;
  bool seenSignificant = false, anyDigit = false;
  while (i < text.size() && isDigit(text[i])) {
    anyDigit = true;
    if (text[i] != '0' || seenSignificant) {
      seenSignificant = true;
      ++intDigits;
    }
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    size_t j = i + 1;
    while (j < text.size() && isDigit(text[j])) {
      anyDigit = true;
      if (!seenSignificant) {
        if (text[j] == '0')
          ++leadingFractionZeros;
        else
          seenSignificant = true;
      }
      ++j;
    }
    // With a digit on either side the point belongs to the number, so "5." and ".5" both count; a
    // lone "." leaves length 0.
    if (anyDigit) i = j;
  }
  if (!anyDigit) return 0;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
    if (j < text.size() && isDigit(text[j])) {
      while (j < text.size() && isDigit(text[j])) {
        // Growth stops once the value reaches 100000, so a long run of exponent digits cannot
        // overflow, yet the digits are still consumed.
        if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
        ++j;
      }
      if (negative) exponent = -exponent;
      i = j;
    }
  }
  // "1e400" gives 1 + 400 = 401 and "0.001e-400" gives -2 - 400 = -402; parseFloat needs only the
  // sign.
  magnitude = (intDigits > 0 ? intDigits : -leadingFractionZeros) + exponent;
  return i;
}

template <class Float>
Float parseFloat(std::string_view text) {
  size_t i = skipSpace(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long magnitude = 0;
  // The sign is already taken off because std::from_chars rejects a leading '+'. Requiring a digit
  // here also keeps its "inf" and "nan" spellings out.
  size_t length = scanDecimal(text.substr(i), magnitude);
  if (length == 0) return 0;
  Float value = 0;
  auto result = std::from_chars(text.data() + i, text.data() + i + length, value);
  if (result.ec == std::errc::result_out_of_range) {
    value = magnitude > 0 ? std::numeric_limits<Float>::infinity() : 0;
  }
  return negative ? -value : value;
}

}  // namespace

long long longLongValue(std::string_view text) {
  size_t i = skipSpace(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate as a negative number: its range holds the minimum.
  constexpr long long min = std::numeric_limits<long long>::min();
  long long value = 0;
  bool overflow = false;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    int digit = text[i] - '0';
    if (overflow) continue;
    // The division truncates toward zero, so this rejects just the steps that would pass the
    // minimum. At value -922337203685477580 the digit 8 still fits and gives the minimum, while 9
    // sets overflow.
    if (value < (min + digit) / 10) {
      overflow = true;
      continue;
    }
    value = value * 10 - digit;
  }
  if (overflow) return negative ? min : std::numeric_limits<long long>::max();
  if (negative) return value;
  // The minimum has no positive counterpart, so negating it would overflow: "9223372036854775808"
  // gives the maximum.
  return value == min ? std::numeric_limits<long long>::max() : -value;
}

int intValue(std::string_view text) {
  long long value = longLongValue(text);
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

unsigned long long unsignedLongLongValue(std::string_view text) {
  return static_cast<unsigned long long>(longLongValue(text));
}

double doubleValue(std::string_view text) { return parseFloat<double>(text); }
float floatValue(std::string_view text) { return parseFloat<float>(text); }

bool boolValue(std::string_view text) {
  size_t i = skipSpace(text);
  while (i < text.size() && (text[i] == '+' || text[i] == '-' || text[i] == '0')) ++i;
  if (i == text.size()) return false;
  char c = text[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::string stringFromDouble(double value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string stringFromFloat(float value) {
  char buffer[32];
  // Widening to double first would print 0.1f as 0.10000000149011612.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

namespace {

locale_t cLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

CLocaleScope::CLocaleScope() : previous_(uselocale(cLocale())) {}

// Scopes must end on the thread that opened them and in reverse order, or the wrong locale comes
// back.
CLocaleScope::~CLocaleScope() { uselocale(static_cast<locale_t>(previous_)); }

}  // namespace ns::text
