// Base of the game SDK's value objects: built from a dictionary (kept as `origin`) and written
// back as a dictionary of texts (`getPropertys`), which becomes the result of a game callback.
// Plain values without locking; not a model-mapping layer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class SEntityBase : public ns::Object {
 public:
  SEntityBase() = default;
  // initWithParams: keeps the dictionary as given.
  explicit SEntityBase(ns::Value params) : origin_(std::move(params)) {}
  std::string className() const override { return "SEntityBase"; }

  const ns::Value& origin() const { return origin_; }

  // The object as a dictionary of texts; nil for the base class.
  virtual ns::Value getPropertys() const { return ns::Value(); }
  // The "%@" text of getPropertys, or nullopt when it is nil.
  std::optional<std::string> stringValue() const;
  // copyWithZone: a new object built from the same origin.
  virtual std::shared_ptr<SEntityBase> copy() const;

 protected:
  // Readers shared by the subclasses. A string property takes a text as it is and a number as its
  // text; anything else (or a missing key) leaves it nil.
  static std::optional<std::string> stringFor(const ns::Value& params, std::string_view key);
  // Number properties take numbers and texts alike ("12abc" is 12, "(null)" is 0); unsigned
  // properties keep the platform's wrap of negative values.
  static long long integerFor(const ns::Value& params, std::string_view key);
  static std::uint64_t unsignedFor(const ns::Value& params, std::string_view key);
  static float floatFor(const ns::Value& params, std::string_view key);
  // Puts `text` under `key` unless it is nil.
  static void putText(ns::Dictionary& dictionary, const char* key,
                      const std::optional<std::string>& text);
  // The platform's text of a float number object (12.5 -> "12.5", 6.0 -> "6").
  static std::string floatText(float value);

 private:
  ns::Value origin_;
};

using SEntityBasePtr = std::shared_ptr<SEntityBase>;
