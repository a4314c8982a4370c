// Numbers read from text and written as text, the way the platform's strings and numbers do it:
// leading white space, an optional sign, the leading digits, stopping at the first character that
// cannot continue the number, clamping on overflow ("12abc" -> 12, "(null)" -> 0). Locale-free.
// Not a validating parser: text that is not a number simply reads as 0.
#pragma once

#include <string>
#include <string_view>

namespace ns::text {

int intValue(std::string_view text);             // clamped to 32 bits
long long longLongValue(std::string_view text);  // clamped to 64 bits
inline long long integerValue(std::string_view text) { return longLongValue(text); }
// The signed 64-bit value taken as unsigned, as a store into an unsigned field does: "-1" ->
// 2^64-1.
unsigned long long unsignedLongLongValue(std::string_view text);
// Decimal forms with optional fraction and exponent; out of range gives infinity or zero.
double doubleValue(std::string_view text);
float floatValue(std::string_view text);
// YES when, after white space, signs and zeros, the text starts with Y, y, T, t or a digit 1-9.
bool boolValue(std::string_view text);

// Shortest text that reads back as the same number: 12.5 -> "12.5", 6.0 -> "6", 1e20 -> "1e+20".
std::string stringFromDouble(double value);
// The same for a 32-bit float, judged by the float itself (0.1f -> "0.1").
std::string stringFromFloat(float value);

// For its lifetime, the calling thread writes and reads numbers as the C locale does, whatever
// locale the process runs under (a toolkit takes it from the environment, and a decimal comma must
// never reach a server, a screen or a parsed file). Only around calls into the C library's own
// number conversions, or into a library that makes them.
class CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  void* previous_;  // the thread's locale_t before the scope
};

}  // namespace ns::text
