/*
 * Provides the emptiness test and a wrapping 31-multiplier hash.
 */
#include "paylane/identity/DVCIDStringUtils.h"

#include "platform/foundation/Utf16.h"

bool DVCIDStringUtils::isEmpty(const std::optional<std::string>& text) {
  return !text || text->empty();
}

std::int32_t DVCIDStringUtils::hashCode(std::string_view text) {
  // Unsigned arithmetic gives the signed wrap-around without undefined behaviour.
  std::uint32_t h = 0;
  const std::size_t units = ns::utf16::length(text);
  // "é" is two bytes but one UTF-16 unit, so only 0xC3, signed -61, is hashed and the result is
  // -61.
  for (std::size_t i = 0; i < units && i < text.size(); ++i) {
    const auto b = static_cast<std::int8_t>(text[i]);
    h = h * 31u + static_cast<std::uint32_t>(static_cast<std::int32_t>(b));
  }
  return static_cast<std::int32_t>(h);
}
