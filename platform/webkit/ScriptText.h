// Text placed into a script as a string literal: escaped so that any value (quotes, backslashes,
// line breaks, U+2028/U+2029, control characters, "</script>") arrives in the page unchanged.
// Use it wherever native text is inserted into script source; never paste text raw.
#pragma once

#include <string>
#include <string_view>

namespace wk {

// `text` (UTF-8) as a quoted literal, quotes included: quotedForScript("a'b") is 'a\'b'.
std::string quotedForScript(std::string_view text, char quote = '\'');

}  // namespace wk
