// How the checkout reads a text out of a reply whose types it cannot trust: text stays text, a
// number or bool reads as its "%@" text, and null, containers and anything else count as absent
// (the empty text). Never throws.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Describe.h"
#include "platform/foundation/Value.h"

namespace TQReplyText {

inline std::string text(const ns::Value& value) {
  if (const std::string* s = value.asString()) return *s;
  if (value.isNumber() || value.isBool() || value.isDecimal()) return ns::describe(value);
  return {};
}

// An optional text as a value: nil when absent.
inline ns::Value value(const std::optional<std::string>& text) {
  return text ? ns::Value(*text) : ns::Value();
}

}  // namespace TQReplyText
