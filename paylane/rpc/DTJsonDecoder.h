// Turns the parsed "result" of an RPC reply into the method's declared return type: a model
// object filled property by property from its class record (converting by each property's
// type), an array or dictionary of an element class, a date from milliseconds, a typed number,
// or the value as it is. Failures raise ns::Exception; members that are missing or of a kind
// that does not fit leave the property as it was. Not a JSON parser (see ns::JSONSerialization).
#pragma once

#include <string>
#include <string_view>

#include "paylane/rpc/DTClass.h"
#include "platform/foundation/Value.h"

class DTJsonDecoder {
 public:
  static DTJsonDecoder decoder() { return DTJsonDecoder(); }

  // The type name is "B" (a boolean), @"ClassName" or a bare class name; an unknown class gives nil.
  ns::Value decodeWithClassName(std::string_view typeName, const DTClass* elementClass, const ns::Value& json);
  ns::Value decodeWithClass(const DTClass* cls, const DTClass* elementClass, const ns::Value& json);
  // Elements decoded with the element class; ones that decode to nil are left out (so without an
  // element class the array is empty). nil when the value is not an array.
  ns::Value decodeArrayWithElementClass(const DTClass* elementClass, const ns::Value& json);
  // Raises when the value is not a dictionary or one of its values decodes to nil.
  ns::Value decodeDictionaryWithElementClass(const DTClass* elementClass, const ns::Value& json);
  ns::Value decodeObjectOfClass(const DTClass& cls, const ns::Value& json);
  void setupObject(ns::Object& object, const DTClass& cls, const ns::Value& lookup);
  void setProperty(const DTProperty& property, ns::Object& object, const ns::Value& lookup);

  // The record a type name stands for, or nullptr.
  static const DTClass* classForTypeName(std::string_view typeName);
};
