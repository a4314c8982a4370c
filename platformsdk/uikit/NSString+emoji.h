// Emoji catalogue texts: "\uD83D\uDE20"-style escapes to the emoji character and back.
#pragma once

#include <string>

namespace emoji {
// The text's "\uXXXX" escapes decoded (surrogate pairs joined); other characters stay as they are.
// A lone or broken surrogate escape becomes U+FFFD.
std::string emojiImage(const std::string& text);
// Every character outside printable ASCII written as "\uXXXX" escapes of its UTF-16 units.
std::string emojiText(const std::string& text);
}  // namespace emoji
