/*
 * Turns a range of attributed text back into plain UTF-8. The range is clamped to the text, then
 * each attribute run that overlaps it adds either its backed string or its own characters, in run
 * order. The setter writes the attribute that the reader looks up.
 */
#include <algorithm>

#include "platformsdk/uikit/NSAttributedString+PPAddition.h"

namespace PPAddition {

ui::Range pp_rangeOfAll(const ui::AttributedString& text) { return {0, text.length()}; }

std::optional<std::string> pp_plainTextForRange(const ui::AttributedString& text, ui::Range range) {
  if (range.location >= PPNotFound || range.length >= PPNotFound) return std::nullopt;
  if (range.length == 0) return std::string();
  // Clamp to the text rather than read past it.
  std::size_t n = text.length();
  std::size_t start = std::min(range.location, n);
  // Limiting the length to n - start before adding keeps the sum from overflowing. With n = 5, a
  // range of {3, 10} gives start 3 and end 5.
  std::size_t end = std::min(n, start + std::min(range.length, n - start));
  std::string out;
  for (const auto& run : text.runs()) {
    std::size_t a = std::max(run.range.location, start);
    std::size_t b = std::min(run.range.end(), end);
    if (a >= b) continue;
    std::shared_ptr<PPTextBackedString> backed;
    auto it = run.attributes.find(PPTextBackedStringAttributeName);
    if (it != run.attributes.end()) {
      if (auto obj = std::get_if<std::shared_ptr<ns::Object>>(&it->second)) {
        // The cast gives null for an object of another class, and the run then falls back to its
        // own characters.
        backed = std::dynamic_pointer_cast<PPTextBackedString>(*obj);
      }
    }
    if (backed) {
      // The backed string goes in whole, even when the range covers just part of its run, because
      // its length has no relation to the run's.
      out += backed->string;
    } else {
      out += ui::toUtf8(text.units().substr(a, b - a));
    }
  }
  return out;
}

void pp_setTextBackedString(ui::AttributedString& text,
                            const std::shared_ptr<PPTextBackedString>& value, ui::Range range) {
  if (value) {
    // Stored as a pointer to the base class because pp_plainTextForRange asks the attribute for
    // exactly that type.
    text.addAttribute(PPTextBackedStringAttributeName, std::shared_ptr<ns::Object>(value), range);
  } else {
    text.removeAttribute(PPTextBackedStringAttributeName, range);
  }
}

}  // namespace PPAddition
