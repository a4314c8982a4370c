// Writes RPC parameters as JSON text by hand, with the gateway's exact byte rules: every value is
// followed by "," and the trailing one is removed before a closing bracket; keys and member names
// go out unescaped; where a value stands decides how null and typed numbers are written; model
// objects are written member by member from their class records, inherited members first.
// One encoder is meant for one value: each call appends to the same text. Not a JSON library.
#pragma once

#include <string>
#include <string_view>

#include "paylane/rpc/DTClass.h"
#include "platform/foundation/Value.h"

class DTJsonEncoder {
 public:
  static DTJsonEncoder encoder() { return DTJsonEncoder(); }

  // Appends `value` (nothing for nil or a date) and returns the whole text so far.
  const std::string& encodeObject(const ns::Value& value);
  void encodeArray(const ns::Array& array);
  void encodeDictionary(const ns::Dictionary& dictionary);
  // The members of `object` declared by `cls` and its superclasses; `nested` leaves out the braces.
  void encodeObject(const ns::Object& object, const DTClass* cls, bool nested);

  // The string literal of `text` followed by ",".
  static std::string jsonValueFrom(std::string_view text);
  // "isReady" -> "ready"; the encoder does not apply it.
  static std::string normalizePropertyName(std::string_view name);
  // The text written for a date: its milliseconds since 1970, which the decoder reads back.
  static std::string dateJSONString(ns::Date date);

  const std::string& JSONRepresentation() const { return json_; }
  void setJSONRepresentation(std::string json) { json_ = std::move(json); }

 private:
  enum class Place { ArrayElement, DictionaryValue, Property };
  void encodeValue(const ns::Value& value, Place place);
  void removeTrailingComma();

  std::string json_;
};
