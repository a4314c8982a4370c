// The value of the "PPTextBackedString" text attribute: a run that carries it stands for `string`
// in plain text, whatever it shows. Copies are new objects with the same text; archives keep the
// text under the key "string".
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Object.h"

inline constexpr const char* PPTextBackedStringAttributeName = "PPTextBackedString";

class PPTextBackedString : public ns::Object, public ns::Coding {
 public:
  static std::shared_ptr<PPTextBackedString> stringWithString(const std::string& text);
  static std::shared_ptr<PPTextBackedString> initWithCoder(ns::KeyedUnarchiver& coder);
  void encodeWithCoder(ns::KeyedArchiver& coder) const override;
  std::string className() const override { return "PPTextBackedString"; }
  std::shared_ptr<PPTextBackedString> copy() const { return stringWithString(string); }
  std::string string;
};
