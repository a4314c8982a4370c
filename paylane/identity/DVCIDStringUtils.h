// Text helpers of the device identifier: the emptiness test and the 31-multiplier string hash
// that the identifier's record and its packing use. Not a general hashing facility.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class DVCIDStringUtils {
 public:
  // YES for nil and for "".
  static bool isEmpty(const std::optional<std::string>& text);
  // h = h * 31 + b over the UTF-8 bytes taken as signed values, for as many bytes as the text has
  // UTF-16 units, wrapping in signed 32 bits. "" (and nil, which callers pass as "") gives 0.
  static std::int32_t hashCode(std::string_view text);
};
