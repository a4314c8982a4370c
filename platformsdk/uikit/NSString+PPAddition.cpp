/*
 * Measures text by building a font and paragraph-style attribute set and asking for its bounding
 * rectangle. The short overload passes its own box and word wrapping to the full one.
 */
#include <limits>

#include "platform/uikit/AttributedString.h"
#include "platformsdk/uikit/NSString+PPAddition.h"

namespace PPAddition {

cg::Size pp_sizeWithFont(const std::string& text, const std::optional<ui::Font>& font,
                         cg::Size size, ui::LineBreakMode mode) {
  ui::TextAttributes attrs;
  // Without a font the attribute is left out, so the layout's own default applies.
  if (font) attrs[ui::FontAttributeName] = *font;
  ui::ParagraphStyle style;
  style.lineBreakMode = mode;
  attrs[ui::ParagraphStyleAttributeName] = style;
  return ui::boundingRectWithSize(text, size, attrs).size;
}

cg::Size pp_sizeWithFont(const std::string& text, const std::optional<ui::Font>& font) {
  // The width is practically unlimited, so no line wraps for lack of room.
  return pp_sizeWithFont(text, font, {std::numeric_limits<double>::max(), 1},
                         ui::LineBreakMode::ByWordWrapping);
}

}  // namespace PPAddition
