// Parameter setter of the platform requests that send a missing value as an empty string.
#pragma once

#include <string>

#include "platform/foundation/Value.h"

namespace HTTP {

// Stores the value under the key, or "" when the value is nil.
void setObject(ns::Dictionary& dictionary, const ns::Value& value, const std::string& field);

}  // namespace HTTP
