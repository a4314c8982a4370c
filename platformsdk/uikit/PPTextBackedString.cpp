/*
 * Wraps a text as an attribute value and archives it; the class name is registered during static
 * initialisation, ahead of any unarchiving in main.
 */
#include "platformsdk/uikit/PPTextBackedString.h"

std::shared_ptr<PPTextBackedString> PPTextBackedString::stringWithString(const std::string& text) {
  auto s = std::make_shared<PPTextBackedString>();
  s->string = text;
  return s;
}

std::shared_ptr<PPTextBackedString> PPTextBackedString::initWithCoder(ns::KeyedUnarchiver& coder) {
  ns::Value value = coder.decodeObjectForKey("string");
  // A decoded value that is not a string gives an object with empty text, not null.
  return stringWithString(value.isString() ? value.stringValue() : std::string());
}

void PPTextBackedString::encodeWithCoder(ns::KeyedArchiver& coder) const {
  coder.encodeObject(ns::Value(string), "string");
}

namespace {
// Kept by the linker with stringWithString, which the input bar always uses.
const bool registered = [] {
  ns::KeyedUnarchiver::registerClass<PPTextBackedString>("PPTextBackedString");
  return true;
}();
}  // namespace
