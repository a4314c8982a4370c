// How the platform SDK reads a text out of a server reply or a stored value whose type it cannot
// trust: text stays text, a number (or a bool) reads as its "%@" text, and null, containers and
// anything else count as absent. Never throws.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Describe.h"
#include "platform/foundation/Value.h"

namespace TQValueText {

inline std::optional<std::string> text(const ns::Value& value) {
  if (const std::string* s = value.asString()) return *s;
  if (value.isNumber() || value.isBool() || value.isDecimal()) return ns::describe(value);
  return std::nullopt;
}

// The same, with absent read as the empty text.
inline std::string textOrEmpty(const ns::Value& value) { return text(value).value_or(""); }

// A reply's message for the player: its text, or "服务器错误" when the reply carries none (a body
// that did not decode, an error page), so that a failure never shows an empty toast.
inline std::string said(const ns::Value& value) {
  auto t = text(value);
  return t && !t->empty() ? *t : std::string("服务器错误");
}

// An optional text as a request value: nil (its key left out) when absent.
inline ns::Value value(const std::optional<std::string>& text) {
  return text ? ns::Value(*text) : ns::Value();
}

// A reply value as a value the SDK passes on: text or a number's text; nil otherwise.
inline ns::Value textValue(const ns::Value& value) {
  auto t = text(value);
  return t ? ns::Value(*t) : ns::Value();
}

// A reply value kept as the reply carries it when it is text or a number; null and containers
// become nil (so they are never stored or sent on as a session value).
inline ns::Value scalar(const ns::Value& value) {
  if (value.isString() || value.isNumber() || value.isBool() || value.isDecimal()) return value;
  return ns::Value();
}

}  // namespace TQValueText
