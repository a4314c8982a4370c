// Colours from hexadecimal texts and numbers, as platform screens write them ("#f0f0f0").
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/uikit/Color.h"

namespace XTExtention {

// Six hex digits, optionally after "#" or "0X" (any case, white space and line breaks trimmed);
// anything else is the clear colour. A pair that is not wholly hexadecimal reads as 0.
ui::Color colorWithHexString(std::string_view text);
// 0xRRGGBB with the given alpha.
ui::Color fromHexValue(std::uint32_t value, double alpha);
// 0xAARRGGBB; opaque when the top byte is 0.
ui::Color fromHexValue(std::uint32_t value);
// 0xRGB (4 bits a channel).
ui::Color fromShortHexValue(std::uint32_t value, double alpha);
ui::Color fromShortHexValue(std::uint32_t value);

}  // namespace XTExtention
