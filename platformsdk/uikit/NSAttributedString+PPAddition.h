// Plain text behind attributed text: runs marked with a text-backed string give that string,
// others their own characters. Ranges count UTF-16 units.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/AttributedString.h"
#include "platformsdk/uikit/PPTextBackedString.h"

namespace PPAddition {

inline constexpr std::size_t PPNotFound = std::numeric_limits<std::size_t>::max() >> 1;

ui::Range pp_rangeOfAll(const ui::AttributedString& text);
// nullopt when the location or length is not-found; empty for a zero length.
std::optional<std::string> pp_plainTextForRange(const ui::AttributedString& text, ui::Range range);
// A null value removes the attribute over the range.
void pp_setTextBackedString(ui::AttributedString& text,
                            const std::shared_ptr<PPTextBackedString>& value, ui::Range range);

}  // namespace PPAddition
