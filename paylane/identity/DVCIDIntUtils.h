// Integer helpers of the device identifier: big-endian bytes of a 32-bit value and an absolute
// value that wraps as the platform's does. Not a general byte-order library.
#pragma once

#include <cstdint>

#include "platform/foundation/Data.h"

class DVCIDIntUtils {
 public:
  // Four bytes, most significant first.
  static ns::Data bytes(std::uint32_t value);
  // |value|; the most negative value stays as it is (two's-complement wrap).
  static std::int32_t positive(std::int32_t value);
};
