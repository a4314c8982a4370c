// Base of the classes that the model mapping fills from dictionaries and turns back into them.
// A model class derives from ModelBase<Self> (or ModelBase<Self, ItsModelSuperclass>) and gives
// a static classInfo() built with ClassBuilder. The virtual hooks stand for the optional instance
// methods a model may answer. Not for value objects that are filled by hand.
#pragma once

#include <optional>
#include <string>

#include "modelmap/ClassInfo.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class TQProperty;

namespace modelmap {

class Model : public ns::Object {
 public:
  virtual const ClassInfo& modelClass() const = 0;
  std::string className() const override { return modelClass().name(); }

  // The value to store in place of `oldValue` while `property` is filled; nullopt when the
  // object does not answer (the default). Answering nil stores nothing.
  virtual std::optional<ns::Value> vz_newValueFromOldValue(const ns::Value& oldValue,
                                                           const TQProperty& property) {
    (void)oldValue;
    (void)property;
    return std::nullopt;
  }
  // Called after the object has been filled from a dictionary.
  virtual void vz_keyValuesDidFinishConvertingToObject() {}
  // Called after the object has been turned into a dictionary.
  virtual void vz_objectDidFinishConvertingToKeyValues() {}
};

template <class Self, class Super = Model>
class ModelBase : public Super {
 public:
  const ClassInfo& modelClass() const override { return Self::classInfo(); }
};

}  // namespace modelmap
