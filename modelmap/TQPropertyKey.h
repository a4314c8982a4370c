// One step of a key path: a dictionary key, or an array index kept as its decimal text.
// Not a key-path parser (TQProperty::propertyKeysWithStringKey makes the steps).
#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/Value.h"

class TQPropertyKey {
 public:
  enum Type : std::int32_t { Dictionary = 0, ArrayIndex = 1 };

  TQPropertyKey(std::string name, std::int32_t type);

  const std::string& name() const { return name_; }
  std::int32_t type() const { return type_; }
  // The index as the platform reads the text (leading digits; "x" is 0); for array steps.
  long long index() const { return index_; }

  // A dictionary key applied to a dictionary gives its entry; an index applied to an array gives
  // the element when the index is below the count (a negative one never matches). Anything
  // else, and a missing entry, gives nil.
  const ns::Value& valueInObject(const ns::Value& object) const;

  bool operator==(const TQPropertyKey& other) const {
    return name_ == other.name_ && type_ == other.type_;
  }

 private:
  std::string name_;
  std::int32_t type_;
  long long index_ = 0;
};
