// Colours from "#RRGGBB" texts and 0xRRGGBB numbers, as the emoji keyboard and input bar write
// them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/uikit/Color.h"

namespace PPAdditions {
// nullopt for a missing text or one of 5 characters or fewer; a leading character is dropped
// when the text is longer than 6 (the "#"); the rest is read as a base-16 number.
std::optional<ui::Color> pp_colorWithRGBString(const std::optional<std::string>& text,
                                               double alpha);
std::optional<ui::Color> pp_colorWithRGBString(const std::optional<std::string>& text);
ui::Color pp_colorWithRGBHex(std::uint32_t hex, double alpha);
ui::Color pp_colorWithRGBHex(std::uint32_t hex);
}  // namespace PPAdditions
