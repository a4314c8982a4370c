// Text helpers of the payment SDK: JSON from text, full URL escaping, random texts for device
// ids and client keys, and the key=value parameters of an order string.
#pragma once

#include <string>

#include "platform/foundation/Value.h"

namespace APEX {

// The JSON value of the text's UTF-8 bytes; nil for nil, non-text or JSON that does not read.
ns::Value objectWithString(const ns::Value& text);
// Every byte escaped except letters, digits and "-._~", upper-case hex.
std::string urlStrWithUnencode(const std::string& text);
// `count` characters drawn from "0-9a-z" by the secure random source; empty for 0 or less.
std::string randomNumWithCount(int count);
// The order's parameters: pieces split at "&" then "=", quotes removed from the value, text after
// a second "=" dropped, empty keys or values skipped, later keys winning. nil for non-text.
ns::Value parseOrder(const ns::Value& order);

}  // namespace APEX
