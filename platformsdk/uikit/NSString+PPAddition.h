// Measuring a text laid out from the line-fragment origin in a box, with an optional font and a
// line break mode.
#pragma once

#include <optional>
#include <string>

#include "platform/uikit/Font.h"
#include "platform/uikit/TextMetrics.h"

namespace PPAddition {
cg::Size pp_sizeWithFont(const std::string& text, const std::optional<ui::Font>& font,
                         cg::Size constrainedToSize, ui::LineBreakMode lineBreakMode);
// One line as wide as it needs, word wrapping.
cg::Size pp_sizeWithFont(const std::string& text, const std::optional<ui::Font>& font);
}  // namespace PPAddition
