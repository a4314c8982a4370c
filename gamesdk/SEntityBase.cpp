/*
 * Holds what the value objects share: typed reads from a loosely typed dictionary, and the way
 * back to text. stringValue goes through the virtual getPropertys, so a subclass that overrides
 * getPropertys gets a matching text form as well.
 */
#include "gamesdk/SEntityBase.h"

#include "platform/foundation/Describe.h"

std::optional<std::string> SEntityBase::stringValue() const {
  ns::Value properties = getPropertys();
  if (properties.isNil()) return std::nullopt;
  return ns::describe(properties);
}

std::shared_ptr<SEntityBase> SEntityBase::copy() const {
  // Builds the base type from the origin alone; a subclass with fields of its own has to override
  // this, as SError does, or the copy loses them.
  return std::make_shared<SEntityBase>(origin_);
}

std::optional<std::string> SEntityBase::stringFor(const ns::Value& params, std::string_view key) {
  const ns::Value& value = params.objectForKey(key);
  if (const std::string* text = value.asString()) return *text;
  // A number where a text belongs (a page that sends roleId as 123) keeps its digits.
  if (value.isNumber()) return value.stringValue();
  return std::nullopt;
}

long long SEntityBase::integerFor(const ns::Value& params, std::string_view key) {
  return params.objectForKey(key).integerValue();
}

std::uint64_t SEntityBase::unsignedFor(const ns::Value& params, std::string_view key) {
  // A value of -1 becomes 18446744073709551615.
  return static_cast<std::uint64_t>(params.objectForKey(key).integerValue());
}

float SEntityBase::floatFor(const ns::Value& params, std::string_view key) {
  return params.objectForKey(key).floatValue();
}

void SEntityBase::putText(ns::Dictionary& dictionary, const char* key,
                          const std::optional<std::string>& text) {
  if (text) dictionary.setObject(key, *text);
}

std::string SEntityBase::floatText(float value) { return ns::Value(value).stringValue(); }
