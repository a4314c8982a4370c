// Floating-point to integer conversion that saturates instead of being undefined: out-of-range
// values clamp to the type's limits and NaN gives 0, as the platform's processor does.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace ns {

template <class Int>
constexpr Int saturatingCast(double value) {
  static_assert(std::is_integral_v<Int>);
  if (value != value) return 0;
  // The limits as doubles: max()+1 is a power of two and therefore exact.
  constexpr double upper = static_cast<double>(std::numeric_limits<Int>::max() / 2 + 1) * 2.0;
  constexpr double lower = static_cast<double>(std::numeric_limits<Int>::min());
  if (value >= upper) return std::numeric_limits<Int>::max();
  if (value <= lower) return std::numeric_limits<Int>::min();
  return static_cast<Int>(value);
}

}  // namespace ns
