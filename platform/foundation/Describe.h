// The "%@" text of dynamic values, as log lines and formatted strings show them: "(null)" for nil,
// "<null>" for the null singleton, numbers in decimal (YES as 1), strings as themselves, data as
// grouped hex, dictionaries and arrays one element per line with each element in its own text.
// Not a serialisation: nothing reads this text back (use JSON for that).
#pragma once

#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace ns {

std::string describe(const Value& value);
// "{\n\tkey : value,\n...}" in the dictionary's own order, the last comma removed.
std::string describe(const Dictionary& dictionary);
// "[\n\telement,\n...]", the last comma removed.
std::string describe(const Array& array);
// "<0a1b2c3d 4e5f>": lower-case hex, a space after every four bytes.
std::string describe(const Data& data);
// "2026-01-31 08:05:09 +0000" (UTC).
std::string describe(Date date);

}  // namespace ns
