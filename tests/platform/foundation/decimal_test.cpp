/*
 * Checks decimal arithmetic by its text: values are parsed from strings, computed or rounded, and
 * compared as the string they print, so no binary fraction can blur a result. The tables pin a
 * precision of 38 significant digits. Bad text, a value out of range and division by zero turn
 * into NaN, which then passes through later operations instead of throwing. The tests share only a
 * parsing helper and hold no state, so they can run in any order.
 */
#include "platform/foundation/Decimal.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using ns::Decimal;
using Mode = Decimal::RoundingMode;

Decimal d(const char* text) { return Decimal::decimalNumberWithString(text); }

// Parsing takes the longest numeric prefix after leading blanks, and text without a digit gives
// NaN. Printing drops trailing zeros, the exponent and the sign of zero. The 40-digit case keeps
// 38 digits: the tail 91 rounds the last kept digit from 8 to 9, and two zeros fill the places.
TEST(Decimal, TextInAndOut) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"12.50", "12.5"},
      {"0.1", "0.1"},
      {"100", "100"},
      {"-0.0", "0"},
      {"  3.14abc", "3.14"},
      {"+.5", "0.5"},
      {"5.", "5"},
      {"1e3", "1000"},
      {"1.5E-3", "0.0015"},
      {"0001", "1"},
      {"-0.000000000000000000000000000000000000000001",
       "-0.000000000000000000000000000000000000000001"},
      // Beyond 38 significant digits the rest is rounded.
      {"1234567890123456789012345678901234567891", "1234567890123456789012345678901234567900"},
      {"0.99999999999999999999999999999999999999999", "1"},
      {"abc", "NaN"},
      {"", "NaN"},
      {"-", "NaN"},
      {".", "NaN"},
      {"1e999", "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(d(c.in).stringValue(), c.out) << c.in;
}

// Sums and products that fit in 38 digits are exact; a quotient is rounded to 38. That is why
// 1/7*7 ends in 98: the rounded quotient ends in 14, and 14*7 is 98.
TEST(Decimal, ExactArithmetic) {
  struct Case {
    Decimal got;
    const char* want;
  } cases[] = {
      {d("0.3") - d("0.1"), "0.2"},
      {d("0.1") + d("0.2"), "0.3"},
      {d("100") - d("0.01"), "99.99"},
      {d("0.1") - d("0.3"), "-0.2"},
      {d("1.1") * d("1.1"), "1.21"},
      {d("-1.5") * Decimal(2), "-3"},
      {d("19.99") * Decimal(3), "59.97"},
      {d("100000000000000000000") + d("0.00000000000000001"),
       "100000000000000000000.00000000000000001"},
      {Decimal(10) / Decimal(4), "2.5"},
      {Decimal(1) / Decimal(3), "0.33333333333333333333333333333333333333"},
      {Decimal(2) / Decimal(3), "0.66666666666666666666666666666666666667"},
      {Decimal(-2) / Decimal(3), "-0.66666666666666666666666666666666666667"},
      {d("99999999999999999999999999999999999999") / d("0.0000001"),
       "999999999999999999999999999999999999990000000"},
      {d("1") / d("7") * Decimal(7), "0.99999999999999999999999999999999999998"},
      {Decimal(1) / Decimal(0), "NaN"},
      {Decimal::notANumber() + Decimal(1), "NaN"},
      {d("1e100") * d("1e100"), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got.stringValue(), c.want);
}

TEST(Decimal, RoundingAtAScale) {
  struct Case {
    const char* value;
    int scale;
    Mode mode;
    const char* want;
  } cases[] = {
      {"1.001", 2, Mode::Up, "1.01"},       {"0.001", 2, Mode::Up, "0.01"},
      {"12.3", 2, Mode::Up, "12.3"},        {"6.66666", 2, Mode::Up, "6.67"},
      {"-1.001", 2, Mode::Up, "-1"},        {"1.009", 2, Mode::Down, "1"},
      {"-1.001", 2, Mode::Down, "-1.01"},   {"1.005", 2, Mode::Plain, "1.01"},
      {"1.004", 2, Mode::Plain, "1"},       {"-1.005", 2, Mode::Plain, "-1.01"},
      {"1.005", 2, Mode::Bankers, "1"},     {"1.015", 2, Mode::Bankers, "1.02"},
      {"1.0051", 2, Mode::Bankers, "1.01"}, {"1.2", 0, Mode::Up, "2"},
      {"15", -1, Mode::Plain, "20"},        {"0.004", 2, Mode::Plain, "0"},
      {"9.999", 2, Mode::Up, "10"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(d(c.value).decimalNumberByRoundingAccordingToBehavior(c.scale, c.mode).stringValue(),
              c.want)
        << c.value << " at " << c.scale;
  }
  // Money: an exact product or difference, then up at scale 2.
  const Decimal::Behavior money{Mode::Up, 2};
  EXPECT_EQ(d("6553.74").decimalNumberByMultiplyingBy(Decimal(10), money).stringValue(), "65537.4");
  EXPECT_EQ(d("10").decimalNumberBySubtracting(d("3.333"), money).stringValue(), "6.67");
  EXPECT_EQ(Decimal(10).decimalNumberByDividingBy(Decimal(3), money).stringValue(), "3.34");
  EXPECT_EQ(d("1.5").decimalNumberByAdding(d("NaN"), money).stringValue(), "NaN");
  EXPECT_EQ(
      d("1.23456").decimalNumberByRoundingAccordingToBehavior(Decimal::Behavior{}).stringValue(),
      "1.23456");
}

TEST(Decimal, CompareAndViews) {
  EXPECT_LT(d("0.1"), d("0.2"));
  EXPECT_LT(d("-1"), Decimal());
  EXPECT_GT(d("1e10"), d("9.99e9"));
  EXPECT_LT(d("-1e10"), d("-9.99e9"));
  EXPECT_EQ(d("12.5"), d("12.50"));
  // The double is read as its short decimal form, not as the long binary expansion it really
  // holds.
  EXPECT_EQ(Decimal::fromDouble(0.1).stringValue(), "0.1");
  EXPECT_EQ(Decimal::fromDouble(1e300).stringValue(), "NaN");
  EXPECT_EQ(Decimal(LLONG_MIN).stringValue(), "-9223372036854775808");
  EXPECT_DOUBLE_EQ(d("12.5").doubleValue(), 12.5);
  // Integer views cut the fraction toward zero and clamp at the limits of their type; a negative
  // value seen as unsigned, like NaN, gives 0.
  EXPECT_EQ(d("12.9").intValue(), 12);
  EXPECT_EQ(d("-12.9").longLongValue(), -12);
  EXPECT_EQ(d("1e30").intValue(), INT_MAX);
  EXPECT_EQ(d("-1e30").longLongValue(), LLONG_MIN);
  EXPECT_EQ(d("-5").unsignedLongLongValue(), 0u);
  EXPECT_EQ(Decimal::notANumber().intValue(), 0);
  EXPECT_EQ(Decimal::decimalNumberWithMantissa(1250, -2, true).stringValue(), "-12.5");
}

}  // namespace
