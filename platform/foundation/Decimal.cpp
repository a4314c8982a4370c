/*
 * Does decimal arithmetic on a sign, a mantissa of up to 38 digits and a power-of-ten exponent.
 * Operations work on U256 magnitudes and describe whatever was cut off with a Tail, so that
 * rounding needs no further digits. DecimalAccess::make then rounds to 38 digits, strips trailing
 * zeros and fits the exponent into its range. Invalid or too large results become NaN, which the
 * arithmetic passes on, while results too small to hold become zero.
 */
#include "platform/foundation/Decimal.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace ns {

namespace {

using u128 = unsigned __int128;

// Limits of the stored exponent. make() drops digits to get up to the lower one and appends zeros
// to the mantissa to get down to the upper one.
constexpr int kMinExponent = -128;
constexpr int kMaxExponent = 127;

// Unsigned 256-bit integer: wide enough for the exact product of two 38-digit mantissas and for
// a 38-digit quotient's scaled dividend (< 10^77).
struct U256 {
  std::array<std::uint64_t, 4> w{};  // little-endian words

  static U256 from(u128 v) {
    U256 r;
    r.w[0] = static_cast<std::uint64_t>(v);
    r.w[1] = static_cast<std::uint64_t>(v >> 64);
    return r;
  }
  bool fits128() const { return w[2] == 0 && w[3] == 0; }
  u128 low128() const { return (static_cast<u128>(w[1]) << 64) | w[0]; }
  bool isZero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
};

int cmp(const U256& a, const U256& b) {
  for (int i = 3; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  }
  return 0;
}

// A carry out of the top word is lost, so callers must keep sums below 2^256.
U256 add(const U256& a, const U256& b) {
  U256 r;
  u128 carry = 0;
  for (int i = 0; i < 4; ++i) {
    u128 s = static_cast<u128>(a.w[i]) + b.w[i] + carry;
    r.w[i] = static_cast<std::uint64_t>(s);
    carry = s >> 64;
  }
  return r;
}

U256 sub(const U256& a, const U256& b) {  // a >= b
  U256 r;
  std::uint64_t borrow = 0;
  for (int i = 0; i < 4; ++i) {
    // When the difference is negative it wraps in 128 bits and leaves the upper half nonzero,
    // which is how the borrow is detected.
    u128 d = static_cast<u128>(a.w[i]) - b.w[i] - borrow;
    r.w[i] = static_cast<std::uint64_t>(d);
    borrow = (d >> 64) ? 1 : 0;
  }
  return r;
}

U256 mul(const U256& a, const U256& b) {  // low 256 bits of the product
  U256 r;
  for (int i = 0; i < 4; ++i) {
    u128 carry = 0;
    for (int j = 0; i + j < 4; ++j) {
      // This cannot overflow: the largest product of two 64-bit words plus two more such words is
      // exactly 2^128 - 1.
      u128 t = static_cast<u128>(a.w[i]) * b.w[j] + r.w[i + j] + carry;
      r.w[i + j] = static_cast<std::uint64_t>(t);
      carry = t >> 64;
    }
  }
  return r;
}

U256 shl1(const U256& a) {
  U256 r;
  for (int i = 3; i >= 0; --i) r.w[i] = (a.w[i] << 1) | (i > 0 ? a.w[i - 1] >> 63 : 0);
  return r;
}

// Position of the highest set bit counted from 1, so 8 gives 4 and zero gives 0.
int bitLength(const U256& a) {
  for (int i = 3; i >= 0; --i) {
    if (a.w[i]) return i * 64 + 64 - __builtin_clzll(a.w[i]);
  }
  return 0;
}

// Sets q to the quotient and r to the remainder; d must not be zero. The long path clears q and r
// before it reads n and d, so the outputs must be separate objects from the inputs.
void divmod(const U256& n, const U256& d, U256& q, U256& r) {
  if (n.fits128() && d.fits128()) {
    q = U256::from(n.low128() / d.low128());
    r = U256::from(n.low128() % d.low128());
    return;
  }
  q = U256{};
  r = U256{};
  // Binary long division from the top bit down. r is below d before each shift, so one subtraction
  // at most is needed per bit.
  for (int i = bitLength(n) - 1; i >= 0; --i) {
    r = shl1(r);
    r.w[0] |= (n.w[i / 64] >> (i % 64)) & 1;
    if (cmp(r, d) >= 0) {
      r = sub(r, d);
      q.w[i / 64] |= std::uint64_t{1} << (i % 64);
    }
  }
}

// Powers 10^0 to 10^77. The table ends there because 10^78 no longer fits in 256 bits, so an index
// must stay within 0 to 77.
const std::array<U256, 78>& powersOf10() {
  static const std::array<U256, 78> table = [] {
    std::array<U256, 78> t{};
    t[0] = U256::from(1);
    for (size_t i = 1; i < t.size(); ++i) t[i] = mul(t[i - 1], U256::from(10));
    return t;
  }();
  return table;
}

const U256& pow10(int n) { return powersOf10()[static_cast<size_t>(n)]; }

// Zero counts as one digit. The bound of 78 ends the search before it would index past the table.
int digitCount(const U256& a) {
  int n = 1;
  while (n < 78 && cmp(a, pow10(n)) >= 0) ++n;
  return n;
}

// What was cut off below the last kept digit, in units of that digit.
enum Tail { kExact = 0, kBelowHalf = 1, kHalf = 2, kAboveHalf = 3 };

// Drops `k` low digits of `mag` and reports the dropped part, folding in an earlier tail.
U256 dropDigits(const U256& mag, int k, Tail& tail) {
  if (k <= 0) return mag;
  // The magnitude is below 2^256, about 1.16 * 10^77, which is less than half of 10^78. Any
  // nonzero value is therefore below half and needs no division.
  if (k > 77) {
    tail = mag.isZero() && tail == kExact ? kExact : kBelowHalf;
    return U256{};
  }
  U256 q, r;
  divmod(mag, pow10(k), q, r);
  // Half a unit of the last kept digit: dropping 2 digits of 12345 keeps 123 and compares the
  // remainder 45 with 50, giving kBelowHalf.
  U256 half = mul(pow10(k - 1), U256::from(5));
  int c = cmp(r, half);
  if (c > 0) {
    tail = kAboveHalf;
  } else if (c == 0) {
    // The earlier tail lies below the digits dropped now. It can push an exact half above half,
    // but cannot lift a smaller remainder up to half.
    tail = tail == kExact ? kHalf : kAboveHalf;
  } else {
    tail = (r.isZero() && tail == kExact) ? kExact : kBelowHalf;
  }
  return q;
}

bool roundsAway(Decimal::RoundingMode mode, bool negative, Tail tail, const U256& kept) {
  if (tail == kExact) return false;
  switch (mode) {
    case Decimal::RoundingMode::Plain:
      return tail >= kHalf;
    case Decimal::RoundingMode::Down:
      return negative;
    case Decimal::RoundingMode::Up:
      return !negative;
    case Decimal::RoundingMode::Bankers:
      return tail == kAboveHalf || (tail == kHalf && (kept.w[0] & 1));
  }
  return false;
}

}  // namespace

// Reads and fills the private fields of Decimal for the code here. Computed magnitudes become a
// Decimal through make(), so rounding and range rules sit in one place.
struct DecimalAccess {
  static u128 mantissa(const Decimal& d) { return (static_cast<u128>(d.hi_) << 64) | d.lo_; }

  // Builds a normalised decimal from an exact magnitude (plus what was already cut off below it),
  // rounding to 38 digits with the given mode.
  static Decimal make(bool negative, U256 mag, int exponent, Tail tail = kExact,
                      Decimal::RoundingMode mode = Decimal::RoundingMode::Plain) {
    int digits = digitCount(mag);
    if (digits > Decimal::kMaxDigits) {
      // The exponent rises by the number of digits dropped, which keeps the scale of the value.
      // The tail passed in is merged with the new one, so the value is rounded once, below.
      int k = digits - Decimal::kMaxDigits;
      mag = dropDigits(mag, k, tail);
      exponent += k;
    }
    if (roundsAway(mode, negative, tail, mag)) {
      mag = add(mag, U256::from(1));
      // Rounding up 38 nines gives 10^38, which has 39 digits. Its last digit is zero, so dropping
      // it loses nothing.
      if (cmp(mag, pow10(Decimal::kMaxDigits)) >= 0) {
        Tail ignored = kExact;
        mag = dropDigits(mag, 1, ignored);
        ++exponent;
      }
    }
    Decimal d;
    // Zero leaves as a default Decimal, without the sign or exponent of the calculation.
    if (mag.isZero()) return d;
    // Trailing zeros carry no value: "12.50" and "12.5" are one number with one text form.
    while (true) {
      U256 q, r;
      divmod(mag, U256::from(10), q, r);
      if (!r.isZero()) break;
      mag = q;
      ++exponent;
    }
    while (exponent < kMinExponent) {  // too small to hold: lose low digits, then the number
      // Digits lost here are cut, not rounded: 15 at exponent -129 becomes 1 at -128.
      Tail t = kExact;
      mag = dropDigits(mag, 1, t);
      ++exponent;
      if (mag.isZero()) return d;
    }
    if (exponent > kMaxExponent) {
      // Fold surplus exponent into the mantissa while it still fits in 38 digits.
      while (exponent > kMaxExponent && digitCount(mag) < Decimal::kMaxDigits) {
        mag = mul(mag, U256::from(10));
        --exponent;
      }
      if (exponent > kMaxExponent) return Decimal::notANumber();
    }
    // The mantissa is below 10^38 at this point, which fits in 128 bits, so the low half holds all
    // of it.
    u128 m = mag.low128();
    d.lo_ = static_cast<std::uint64_t>(m);
    d.hi_ = static_cast<std::uint64_t>(m >> 64);
    d.exponent_ = static_cast<std::int16_t>(exponent);
    d.negative_ = negative;
    return d;
  }

  static int exponent(const Decimal& d) { return d.exponent_; }

  // Exact sum of two magnitudes with signs, through a common exponent.
  static Decimal addSigned(const Decimal& a, bool negA, const Decimal& b, bool negB) {
    if (a.nan_ || b.nan_) return Decimal::notANumber();
    // A zero operand needs no alignment. The other one goes through make() because the sign passed
    // in may differ from its own: in 0 - 5 subtraction has flipped it.
    if (b.isZero()) return make(negA, U256::from(mantissa(a)), a.exponent_);
    if (a.isZero()) return make(negB, U256::from(mantissa(b)), b.exponent_);
    const Decimal* hiD = &a;  // the operand with the larger exponent
    const Decimal* loD = &b;
    bool negHi = negA, negLo = negB;
    if (a.exponent_ < b.exponent_) {
      std::swap(hiD, loD);
      std::swap(negHi, negLo);
    }
    U256 hiMag = U256::from(mantissa(*hiD));
    U256 loMag = U256::from(mantissa(*loD));
    // For 1.5 + 0.25 the operands are 15 at -1 and 25 at -2. The shift is 1, so 150 + 25 gives 175
    // at -2, which is 1.75.
    int shift = hiD->exponent_ - loD->exponent_;
    int exponent = loD->exponent_;
    Tail tail = kExact;
    // Lift the larger operand by at most 38 digits (exact in 256 bits); beyond that the smaller
    // one lies far below the 38th digit and only tells which way to round.
    int lift = std::min(shift, Decimal::kMaxDigits);
    hiMag = mul(hiMag, pow10(lift));
    // In 1e50 + 1 the shift is 50: the larger operand is lifted by 38 digits and the smaller loses
    // 12, leaving 0 with kBelowHalf. Both then stand at exponent 12.
    if (shift > lift) {
      int drop = shift - lift;
      loMag = dropDigits(loMag, drop, tail);
      exponent += drop;
    }
    if (negHi == negLo) return make(negHi, add(hiMag, loMag), exponent, tail);
    int c = cmp(hiMag, loMag);
    if (c == 0 && tail == kExact) return Decimal();
    if (c > 0) {
      // hi - (lo + tail): borrow one unit when something was cut off below lo.
      U256 diff = sub(hiMag, loMag);
      if (tail != kExact) {
        diff = sub(diff, U256::from(1));
        // With a cut-off part t between 0 and 1, hi - lo - t equals (hi - lo - 1) + (1 - t), so
        // below half and above half change places.
        tail = tail == kBelowHalf ? kAboveHalf : (tail == kAboveHalf ? kBelowHalf : kHalf);
      }
      return make(negHi, diff, exponent, tail);
    }
    // The lower-exponent operand can be larger only if it lost no digits: after a full lift of 38
    // the other one is at least 10^38. The tail is therefore kExact here.
    return make(negLo, sub(loMag, hiMag), exponent, tail);
  }
};

Decimal::Decimal(long long value) {
  // The lowest long long has no positive counterpart, so one is added before negating and again
  // afterwards in 128 bits: -5 becomes 4, then 5.
  u128 m = value < 0 ? static_cast<u128>(-(value + 1)) + 1 : static_cast<u128>(value);
  *this = DecimalAccess::make(value < 0, U256::from(m), 0);
}

Decimal::Decimal(unsigned long long value) {
  *this = DecimalAccess::make(false, U256::from(value), 0);
}

Decimal Decimal::decimalNumberWithMantissa(unsigned long long mantissa, int exponent,
                                           bool negative) {
  if (exponent < -1000 || exponent > 1000) return mantissa == 0 ? Decimal() : notANumber();
  return DecimalAccess::make(negative, U256::from(mantissa), exponent);
}

Decimal Decimal::notANumber() {
  Decimal d;
  d.nan_ = true;
  return d;
}

// Reads optional white space, a sign, digits with at most one point and an exponent, and ignores
// whatever follows: "12abc" gives 12. Text without a digit where the number should start gives
// NaN.
Decimal Decimal::decimalNumberWithString(std::string_view text) {
  size_t i = 0;
  auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  U256 mag;
  int kept = 0;      // significant digits kept in mag
  int exponent = 0;  // of the last kept digit
  bool anyDigit = false;
  Tail tail = kExact;  // how the digits beyond 38 compare with half a unit of the last kept one
  bool afterPoint = false;
  bool firstDropped = true;
  afterPoint = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !afterPoint) {
      afterPoint = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    int digit = c - '0';
    anyDigit = true;
    // Leading zeros use up none of the 38 digits, but after the point they still lower the
    // exponent: "0.05" ends with mantissa 5 and exponent -2.
    if (kept == 0 && digit == 0) {
      if (afterPoint) --exponent;
      continue;
    }
    if (kept < kMaxDigits) {
      mag = add(mul(mag, U256::from(10)), U256::from(static_cast<std::uint64_t>(digit)));
      ++kept;
      if (afterPoint) --exponent;
      continue;
    }
    // The first digit past the 38th decides the side of half, and later nonzero digits only break
    // a tie or an exact result. Dropped digits before the point raise the exponent, as their
    // places still count.
    if (firstDropped) {
      tail = digit > 5 ? kAboveHalf : digit == 5 ? kHalf : digit > 0 ? kBelowHalf : kExact;
      firstDropped = false;
    } else if (digit > 0) {
      if (tail == kHalf)
        tail = kAboveHalf;
      else if (tail == kExact)
        tail = kBelowHalf;
    }
    if (!afterPoint) ++exponent;
  }
  if (!anyDigit) return notANumber();
  // An exponent mark without digits after it is ignored, so "1e" and "1e+" both read as 1.
  if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (text[j] == '+' || text[j] == '-') expNegative = text[j++] == '-';
    if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      long long e = 0;
      for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
        // The value stops growing once it reaches 100000, so it stays below one million and fits
        // an int however many digits follow.
        if (e < 100000) e = e * 10 + (text[j] - '0');
      }
      exponent += static_cast<int>(expNegative ? -e : e);
    }
  }
  if (mag.isZero()) return Decimal();
  // These early exits settle exponents far out of range before make() would step through them one
  // at a time. Below the second limit even 38 digits would all be dropped.
  if (exponent + kept - 1 > kMaxExponent + kMaxDigits) return notANumber();
  if (exponent < kMinExponent - 2 * kMaxDigits) return Decimal();
  return DecimalAccess::make(negative, mag, exponent, tail);
}

Decimal Decimal::fromDouble(double value) {
  if (!std::isfinite(value)) return notANumber();
  char buffer[64];
  // to_chars writes the shortest text that reads back as the same double, so 0.1 becomes exactly
  // 0.1 rather than its long binary expansion.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return decimalNumberWithString(
      std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

Decimal Decimal::operator-() const {
  // Zero is returned unchanged so that it does not pick up a negative sign.
  if (nan_ || isZero()) return *this;
  Decimal d = *this;
  d.negative_ = !negative_;
  return d;
}

Decimal Decimal::decimalNumberByAdding(const Decimal& other) const {
  return DecimalAccess::addSigned(*this, negative_, other, other.negative_);
}

Decimal Decimal::decimalNumberBySubtracting(const Decimal& other) const {
  return DecimalAccess::addSigned(*this, negative_, other, !other.negative_);
}

Decimal Decimal::decimalNumberByMultiplyingBy(const Decimal& other) const {
  if (nan_ || other.nan_) return notANumber();
  // Two 38-digit mantissas multiply to less than 10^76, so the product is exact. For 1.5 * 0.2 it
  // is 30 at exponent -2, which make() reduces to 3 at -1.
  U256 product =
      mul(U256::from(DecimalAccess::mantissa(*this)), U256::from(DecimalAccess::mantissa(other)));
  if (product.isZero()) return Decimal();
  return DecimalAccess::make(negative_ != other.negative_, product, exponent_ + other.exponent_);
}

Decimal Decimal::decimalNumberByDividingBy(const Decimal& other) const {
  if (nan_ || other.nan_ || other.isZero()) return notANumber();
  if (isZero()) return Decimal();
  U256 a = U256::from(DecimalAccess::mantissa(*this));
  U256 b = U256::from(DecimalAccess::mantissa(other));
  // Scale the dividend by the least power of ten that gives a 38-digit quotient; the remainder
  // then decides the rounding of the last digit.
  int k = std::max(0, kMaxDigits - 1 + digitCount(b) - digitCount(a) - 1);
  U256 q, r;
  while (true) {
    // The first guess for k can fall short by up to two digits. For 1 / 3 it starts at 36 and ends
    // at 38, when q is 38 threes.
    divmod(mul(a, pow10(k)), b, q, r);
    if (cmp(q, pow10(kMaxDigits - 1)) >= 0) break;
    ++k;
  }
  Tail tail = kExact;
  if (!r.isZero()) {
    // Comparing twice the remainder with the divisor places the rest against half: 2 / 3 leaves 2,
    // and 4 > 3 rounds the last 6 up to 7.
    int c = cmp(shl1(r), b);
    tail = c < 0 ? kBelowHalf : c == 0 ? kHalf : kAboveHalf;
  }
  return DecimalAccess::make(negative_ != other.negative_, q, exponent_ - other.exponent_ - k,
                             tail);
}

Decimal Decimal::decimalNumberByMultiplyingByPowerOf10(int power) const {
  if (nan_) return notANumber();
  if (isZero()) return Decimal();
  // The stored exponent is within -128 to 127, so a shift beyond 1000 is sure to end as NaN or
  // zero.
  if (power > 1000 || power < -1000) return power > 0 ? notANumber() : Decimal();
  return DecimalAccess::make(negative_, U256::from(DecimalAccess::mantissa(*this)),
                             exponent_ + power);
}

// The plain operation has already rounded to 38 digits before the behavior is applied, so a longer
// result is rounded twice. The next three overloads work the same way.
Decimal Decimal::decimalNumberByAdding(const Decimal& other, const Behavior& behavior) const {
  return decimalNumberByAdding(other).decimalNumberByRoundingAccordingToBehavior(behavior);
}

Decimal Decimal::decimalNumberBySubtracting(const Decimal& other, const Behavior& behavior) const {
  return decimalNumberBySubtracting(other).decimalNumberByRoundingAccordingToBehavior(behavior);
}

Decimal Decimal::decimalNumberByMultiplyingBy(const Decimal& other,
                                              const Behavior& behavior) const {
  return decimalNumberByMultiplyingBy(other).decimalNumberByRoundingAccordingToBehavior(behavior);
}

Decimal Decimal::decimalNumberByDividingBy(const Decimal& other, const Behavior& behavior) const {
  return decimalNumberByDividingBy(other).decimalNumberByRoundingAccordingToBehavior(behavior);
}

Decimal Decimal::decimalNumberByRoundingAccordingToBehavior(int scale, RoundingMode mode) const {
  if (nan_ || isZero() || scale >= kNoScale) return *this;
  // The clamp keeps the subtraction below from overflowing for an extreme negative scale.
  scale = std::max(scale, -1000);
  int drop = -exponent_ - scale;  // digits to remove below the scale
  if (drop <= 0) return *this;
  U256 mag = U256::from(DecimalAccess::mantissa(*this));
  Tail tail = kExact;
  mag = dropDigits(mag, drop, tail);
  if (roundsAway(mode, negative_, tail, mag)) mag = add(mag, U256::from(1));
  // Tested only after rounding, because a kept part of zero can still become one: 0.7 at scale 0
  // gives 1 with Plain.
  if (mag.isZero()) return Decimal();
  return DecimalAccess::make(negative_, mag, -scale);
}

int Decimal::compare(const Decimal& other) const {
  // NaN equals NaN and sorts below all numbers, which gives a total order.
  if (nan_ || other.nan_) return nan_ == other.nan_ ? 0 : (nan_ ? -1 : 1);
  bool za = isZero(), zb = other.isZero();
  if (za && zb) return 0;
  bool na = !za && negative_, nb = !zb && other.negative_;
  if (na != nb) return na ? -1 : 1;
  if (za) return nb ? 1 : -1;
  if (zb) return na ? -1 : 1;
  // Same sign: compare magnitudes by their leading digit's position first.
  U256 ma = U256::from(DecimalAccess::mantissa(*this));
  U256 mb = U256::from(DecimalAccess::mantissa(other));
  // The place of the leading digit settles most cases without scaling: 12.5 gives 3 - 1 = 2 and 9
  // gives 1, so 12.5 is larger.
  int topA = digitCount(ma) + exponent_, topB = digitCount(mb) + other.exponent_;
  int magnitude;
  if (topA != topB) {
    magnitude = topA < topB ? -1 : 1;
  } else {
    // With leading digits level, the exponents differ by as much as the digit counts, so scaling
    // the shorter mantissa keeps it within 38 digits.
    int ea = exponent_, eb = other.exponent_;
    if (ea > eb)
      ma = mul(ma, pow10(ea - eb));
    else if (eb > ea)
      mb = mul(mb, pow10(eb - ea));
    magnitude = cmp(ma, mb);
  }
  return na ? -magnitude : magnitude;
}

// Writes plain digits, never an exponent: 12 at exponent 3 gives "12000".
std::string Decimal::stringValue() const {
  if (nan_) return "NaN";
  if (isZero()) return "0";
  u128 m = DecimalAccess::mantissa(*this);
  std::string digits;
  while (m) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  }
  std::string out = negative_ ? "-" : "";
  int e = exponent_;
  if (e >= 0) {
    out += digits;
    out.append(static_cast<size_t>(e), '0');
  } else {
    // Number of digits before the point. 125 at -1 gives 2 and "12.5"; 5 at -3 gives -2, so two
    // zeros are put in to make "0.005".
    int whole = static_cast<int>(digits.size()) + e;
    if (whole > 0) {
      out += digits.substr(0, static_cast<size_t>(whole));
      out += '.';
      out += digits.substr(static_cast<size_t>(whole));
    } else {
      out += "0.";
      out.append(static_cast<size_t>(-whole), '0');
      out += digits;
    }
  }
  return out;
}

double Decimal::doubleValue() const {
  if (nan_) return std::numeric_limits<double>::quiet_NaN();
  // Going through text lets from_chars pick the nearest double in one rounding step.
  std::string text = stringValue();
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Cuts the fraction toward zero and clamps to the range of long long; NaN gives 0.
long long Decimal::longLongValue() const {
  if (nan_ || isZero()) return 0;
  U256 mag = U256::from(DecimalAccess::mantissa(*this));
  int e = exponent_;
  if (e > 0) {
    // A number of more than 20 digits is out of range anyway, and leaving early keeps the pow10
    // index inside the table.
    if (digitCount(mag) + e > 20)
      return negative_ ? std::numeric_limits<long long>::min()
                       : std::numeric_limits<long long>::max();
    mag = mul(mag, pow10(e));
  } else if (e < 0) {
    U256 q, r;
    // Capping at 77 stays inside the table and changes nothing, as a 38-digit mantissa is already
    // zero after that division.
    divmod(mag, pow10(std::min(-e, 77)), q, r);
    mag = q;
  }
  u128 v = mag.low128();
  if (!mag.fits128() ||
      v > static_cast<u128>(std::numeric_limits<long long>::max()) + (negative_ ? 1 : 0)) {
    return negative_ ? std::numeric_limits<long long>::min()
                     : std::numeric_limits<long long>::max();
  }
  // Negated in 128 bits because the magnitude 2^63, allowed for negatives, does not fit a positive
  // long long.
  return negative_ ? static_cast<long long>(-static_cast<__int128>(v)) : static_cast<long long>(v);
}

int Decimal::intValue() const {
  long long v = longLongValue();
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Cuts the fraction like longLongValue, but negative numbers and NaN give 0 and large ones clamp
// to the unsigned maximum, which has 20 digits.
unsigned long long Decimal::unsignedLongLongValue() const {
  if (nan_ || isZero() || negative_) return 0;
  U256 mag = U256::from(DecimalAccess::mantissa(*this));
  int e = exponent_;
  if (e > 0) {
    if (digitCount(mag) + e > 20) return std::numeric_limits<unsigned long long>::max();
    mag = mul(mag, pow10(e));
  } else if (e < 0) {
    U256 q, r;
    divmod(mag, pow10(std::min(-e, 77)), q, r);
    mag = q;
  }
  if (!mag.fits128() || mag.low128() > std::numeric_limits<unsigned long long>::max()) {
    return std::numeric_limits<unsigned long long>::max();
  }
  return static_cast<unsigned long long>(mag.low128());
}

}  // namespace ns
