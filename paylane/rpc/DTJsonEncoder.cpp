/*
 * Walks a value and appends its JSON text to json_, the one buffer that the instance methods
 * share. The public encodeObject starts the walk, containers and model objects send their children
 * to encodeValue, and encodeValue returns to encodeObject for nested ones. Each child that is
 * written ends with a comma, so whoever closes a bracket must first call removeTrailingComma.
 */
#include "paylane/rpc/DTJsonEncoder.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "paylane/rpc/DTNumber.h"
#include "platform/foundation/TextUtils.h"

const std::string& DTJsonEncoder::encodeObject(const ns::Value& value) {
  switch (value.kind()) {
    case ns::ValueKind::Nil:
    case ns::ValueKind::Date:
      break;
    case ns::ValueKind::Array:
      encodeArray(*value.asArray());
      break;
    case ns::ValueKind::Dictionary:
      encodeDictionary(*value.asDictionary());
      break;
    case ns::ValueKind::Object: {
      auto object = value.asObject();
      // Without a class record this writes just {}. A typed number that arrives here is written as
      // a model object, so a DTInteger holding 5 gives {"number":5}.
      encodeObject(*object, dtClassOf(*object), false);
      break;
    }
    default:
      // A text, number, null or data on its own has no declared members.
      json_ += "{}";
      break;
  }
  return json_;
}

void DTJsonEncoder::encodeArray(const ns::Array& array) {
  json_ += '[';
  for (const auto& element : array) encodeValue(element, Place::ArrayElement);
  // After the elements 1 and 2 the text ends in [1,2, and loses its last comma. In an empty array
  // the last character is the bracket, so a comma that belongs to the enclosing container is not
  // removed.
  removeTrailingComma();
  json_ += ']';
}

void DTJsonEncoder::encodeDictionary(const ns::Dictionary& dictionary) {
  json_ += '{';
  for (const auto& [key, value] : dictionary) {
    json_ += '"';
    json_ += key;
    json_ += "\":";
    encodeValue(value, Place::DictionaryValue);
  }
  removeTrailingComma();
  json_ += '}';
}

void DTJsonEncoder::encodeObject(const ns::Object& object, const DTClass* cls, bool nested) {
  if (!nested) json_ += '{';
  if (cls) {
    const DTClass* super = cls->superclass();
    // The nested call adds no braces and keeps its trailing comma, so the members of this class
    // follow the inherited ones directly.
    if (super && super != &DTClass::NSObject() && super != &DTClass::NSDate()) encodeObject(object, super, true);
    for (const auto& property : cls->properties()) {
      ns::Value value;
      try {
        value = property.get(object);
      } catch (...) {
        continue;  // an unreadable member is left out
      }
      // The test comes before the key is written, so an unset member leaves no trace and
      // encodeValue never meets a null in the Property place.
      if (value.isNil() || value.isNull()) continue;
      json_ += '"';
      json_ += property.name;
      json_ += "\":";
      encodeValue(value, Place::Property);
    }
  }
  if (!nested) {
    removeTrailingComma();
    json_ += '}';
  }
}

void DTJsonEncoder::encodeValue(const ns::Value& value, Place place) {
  switch (value.kind()) {
    case ns::ValueKind::Nil:
      return;
    case ns::ValueKind::String:
      json_ += jsonValueFrom(*value.asString());
      return;
    case ns::ValueKind::Null:
      if (place == Place::ArrayElement) json_ += "null,";
      else if (place == Place::DictionaryValue) json_ += "{},";
      return;
    case ns::ValueKind::Date:
      json_ += dateJSONString(*value.asDate()) + ",";
      return;
    default:
      break;
  }
  if (value.isNumber()) {
    json_ += value.stringValue() + ",";
    return;
  }
  // In arrays and properties a typed number is written bare; as a dictionary value it falls
  // through and becomes an object with a number member.
  if (auto number = value.asObject<DTNumber>(); number && place != Place::DictionaryValue) {
    json_ += number->number().stringValue() + ",";
    return;
  }
  encodeObject(value);
  json_ += ',';
}

void DTJsonEncoder::removeTrailingComma() {
  if (!json_.empty() && json_.back() == ',') json_.pop_back();
}

std::string DTJsonEncoder::jsonValueFrom(std::string_view text) {
  bool plain = true;
  // The bytes must be unsigned: with a signed char, UTF-8 bytes from 0x80 up would be negative and
  // pass for control characters.
  for (unsigned char c : text) {
    if (c < 0x20 || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  }
  std::string out;
  // The 3 extra bytes hold two quotes and the comma; escapes may still make the string grow.
  out.reserve(text.size() + 3);
  out += '"';
  if (plain) {
    out += text;
  } else {
    // Only ASCII is escaped, so walking bytes gives what walking UTF-16 units would.
    for (unsigned char c : text) {
      switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
          if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
          } else {
            out += static_cast<char>(c);
          }
      }
    }
  }
  out += "\",";
  return out;
}

std::string DTJsonEncoder::normalizePropertyName(std::string_view name) {
  // The capital after "is" is required, so "issue" stays as it is, and only that one letter is
  // lowered: "isURL" gives "uRL".
  if (name.size() > 2 && name.substr(0, 2) == "is" && std::isupper(static_cast<unsigned char>(name[2]))) {
    // Field names are ASCII: under a Turkish locale tolower would leave an "I" as it is.
    return ns::text::asciiLowercase(name.substr(2, 1)) + std::string(name.substr(3));
  }
  return std::string(name);
}

std::string DTJsonEncoder::dateJSONString(ns::Date date) {
  // Rounding down comes first because %.0f alone would round to nearest: 1234.7 ms must give 1234,
  // not 1235.
  double ms = std::floor(date.timeIntervalSince1970() * 1000.0);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", ms);
  return buf;
}
