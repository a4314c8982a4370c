// Text helpers of the model mapping: text to URL with lenient escaping, the integer test, and
// camel-case and underscore spellings. Case changes touch ASCII letters only; other bytes of
// UTF-8 text pass through unchanged. Not general Unicode case mapping.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Url.h"

namespace TQExtension {

// Percent-escapes, as UTF-8 bytes, every character except the ASCII letters and digits and
// "!$&'()*+,-./:;=?@_~%#[]" (so existing escapes stay as they are), then reads a URL.
std::optional<ns::Url> vz_url(std::string_view text);
// A decimal integer with an optional sign, white space around it aside.
bool vz_isPureInt(std::string_view text);
// "userName" -> "user_name": lower case, "_" before each letter that was upper case.
std::string vz_underlineFromCamel(std::string_view text);
// "user_name" -> "userName": later pieces between "_" start upper case.
std::string vz_camelFromUnderline(std::string_view text);
std::string vz_firstCharLower(std::string_view text);
std::string vz_firstCharUpper(std::string_view text);

}  // namespace TQExtension
