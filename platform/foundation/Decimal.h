// A base-10 number with 38 significant digits for money: exact addition, subtraction and
// multiplication (results are rounded only beyond 38 digits), division to 38 digits, and rounding
// to a scale. Not a general big-number type: the exponent stays within -128...127.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace ns {

class Decimal {
 public:
  // Down rounds toward negative infinity, Up toward positive infinity; Plain rounds halves away
  // from zero, Bankers to the even neighbour.
  enum class RoundingMode { Plain, Down, Up, Bankers };

  static constexpr int kMaxDigits = 38;
  static constexpr int kNoScale = 32767;  // keep every digit

  // How a result is rounded: to `scale` digits after the decimal point with `roundingMode`.
  struct Behavior {
    RoundingMode roundingMode = RoundingMode::Plain;
    int scale = kNoScale;
  };

  constexpr Decimal() = default;  // zero
  Decimal(int value) : Decimal(static_cast<long long>(value)) {}
  Decimal(long value) : Decimal(static_cast<long long>(value)) {}
  Decimal(long long value);
  Decimal(unsigned value) : Decimal(static_cast<unsigned long long>(value)) {}
  Decimal(unsigned long value) : Decimal(static_cast<unsigned long long>(value)) {}
  Decimal(unsigned long long value);

  // mantissa × 10^exponent.
  static Decimal decimalNumberWithMantissa(unsigned long long mantissa, int exponent,
                                           bool negative);
  // Plain text such as "12.50", "-3", ".5" or "1e3"; leading white space is skipped and the
  // number ends at the first character that cannot continue it. Text without digits is NaN.
  static Decimal decimalNumberWithString(std::string_view text);
  // The shortest decimal text that reads back as the same double; NaN and infinities give NaN.
  static Decimal fromDouble(double value);
  static Decimal notANumber();
  static Decimal zero() { return Decimal(); }
  static Decimal one() { return Decimal(1); }

  bool isNaN() const { return nan_; }
  bool isZero() const { return !nan_ && lo_ == 0 && hi_ == 0; }
  bool isNegative() const { return negative_; }

  // Results that leave the exponent range, and division by zero, are NaN; NaN in gives NaN out.
  Decimal decimalNumberByAdding(const Decimal& other) const;
  Decimal decimalNumberBySubtracting(const Decimal& other) const;
  Decimal decimalNumberByMultiplyingBy(const Decimal& other) const;
  Decimal decimalNumberByDividingBy(const Decimal& other) const;
  Decimal decimalNumberByMultiplyingByPowerOf10(int power) const;
  // The same, with the result rounded by `behavior`.
  Decimal decimalNumberByAdding(const Decimal& other, const Behavior& behavior) const;
  Decimal decimalNumberBySubtracting(const Decimal& other, const Behavior& behavior) const;
  Decimal decimalNumberByMultiplyingBy(const Decimal& other, const Behavior& behavior) const;
  Decimal decimalNumberByDividingBy(const Decimal& other, const Behavior& behavior) const;
  // Keeps `scale` digits after the decimal point (a negative scale rounds to tens, hundreds...).
  Decimal decimalNumberByRoundingAccordingToBehavior(int scale, RoundingMode mode) const;
  Decimal decimalNumberByRoundingAccordingToBehavior(const Behavior& behavior) const {
    return decimalNumberByRoundingAccordingToBehavior(behavior.scale, behavior.roundingMode);
  }

  // -1, 0 or 1. NaN orders before every number and equal to itself.
  int compare(const Decimal& other) const;

  // Plain text without exponent and without trailing zeros: "0.1", "100", "-2.5", "NaN".
  std::string stringValue() const;
  double doubleValue() const;
  // Integer views truncate toward zero and saturate at the type's limits; NaN gives 0.
  int intValue() const;
  long long longLongValue() const;
  unsigned long long unsignedLongLongValue() const;
  bool boolValue() const { return !nan_ && !isZero(); }

  Decimal operator+(const Decimal& o) const { return decimalNumberByAdding(o); }
  Decimal operator-(const Decimal& o) const { return decimalNumberBySubtracting(o); }
  Decimal operator*(const Decimal& o) const { return decimalNumberByMultiplyingBy(o); }
  Decimal operator/(const Decimal& o) const { return decimalNumberByDividingBy(o); }
  Decimal operator-() const;
  bool operator==(const Decimal& o) const { return compare(o) == 0; }
  std::strong_ordering operator<=>(const Decimal& o) const { return compare(o) <=> 0; }

 private:
  friend struct DecimalAccess;
  // The mantissa is kept in two 64-bit halves so that the type stays 8-byte aligned inside values.
  std::uint64_t lo_ = 0;
  std::uint64_t hi_ = 0;
  std::int16_t exponent_ = 0;
  bool negative_ = false;
  bool nan_ = false;
};

}  // namespace ns
