/*
 * Splits and negates 32-bit integers by shifts and unsigned arithmetic, independent of the host's
 * byte order.
 */
#include "paylane/identity/DVCIDIntUtils.h"

ns::Data DVCIDIntUtils::bytes(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

std::int32_t DVCIDIntUtils::positive(std::int32_t value) {
  if (value >= 0) return value;
  // Unsigned subtraction wraps, so -2147483648 avoids the undefined overflow of plain negation.
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value));
}
