/*
 * Turns hexadecimal texts and numbers into colours. The text form is reduced to a number, and all
 * the forms end in the one function that splits it into channels.
 */
#include <cctype>

#include "platformsdk/uikit/UIColor+PPAdditions.h"

namespace PPAdditions {

std::optional<ui::Color> pp_colorWithRGBString(const std::optional<std::string>& text,
                                               double alpha) {
  if (!text || text->size() <= 5) return std::nullopt;
  // "#FF8000" has 7 characters and loses its first, while "FF8000" has 6 and is kept whole.
  std::string digits = text->size() > 6 ? text->substr(1) : *text;
  // Read as a hexadecimal scanner does: leading digits only, stopping at the first other character.
  std::uint32_t value = 0;
  std::size_t i = 0;
  if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) i = 2;
  for (; i < digits.size() && std::isxdigit(static_cast<unsigned char>(digits[i])); ++i) {
    int d = std::isdigit(static_cast<unsigned char>(digits[i]))
                ? digits[i] - '0'
                : std::tolower(static_cast<unsigned char>(digits[i])) - 'a' + 10;
    // Extra digits push the earlier ones out of the 32 bits, and only the low 24 bits are used
    // later: "#FF112233" gives the colour 112233.
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return pp_colorWithRGBHex(value, alpha);
}

std::optional<ui::Color> pp_colorWithRGBString(const std::optional<std::string>& text) {
  return pp_colorWithRGBString(text, 1);
}

ui::Color pp_colorWithRGBHex(std::uint32_t hex, double alpha) {
  return ui::Color::colorWithRed(((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0,
                                 (hex & 0xFF) / 255.0, alpha);
}

ui::Color pp_colorWithRGBHex(std::uint32_t hex) { return pp_colorWithRGBHex(hex, 1); }

}  // namespace PPAdditions
