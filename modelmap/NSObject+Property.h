// The property list of a mapped class and the lookups behind it: where each property's value is
// found in a dictionary (its key), the class of the elements of an array property, and the
// new-value hook; with the setup functions that store such configuration with a class.
// Asked of the mapped class. Not the conversion itself (NSObject+TQKeyValue.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "modelmap/ClassInfo.h"
#include "modelmap/TQProperty.h"
#include "platform/foundation/Value.h"

namespace Property {

using NewValueCallback = std::function<ns::Value(modelmap::Model& object, const ns::Value& oldValue,
                                                 const TQProperty& property)>;

// The class's own properties in declaration order, then its superclasses' up to (not including)
// the Foundation classes. Built once per class and cached.
std::vector<TQProperty*> properties(const modelmap::ClassInfo& cls);
void vz_enumerateProperties(const modelmap::ClassInfo& cls,
                            const std::function<void(TQProperty& property, bool& stop)>& visitor);

// The key of a property: a key-path text, or an array of alternative texts; the name itself when
// no hook and no stored configuration gives one.
ns::Value propertyKey(const modelmap::ClassInfo& cls, const std::string& propertyName);
// The element class of an array property, or nullptr.
const modelmap::ClassInfo* propertyObjectClassInArray(const modelmap::ClassInfo& cls,
                                                      const std::string& propertyName);
// What to store in place of `oldValue`: the object's hook, the class's older hook, or the first
// stored callback up the class chain; else `oldValue` itself.
ns::Value vz_getNewValueFromObject(const modelmap::ClassInfo& cls, modelmap::Model& object,
                                   const ns::Value& oldValue, const TQProperty& property);

// Configuration stored with a class (an empty callback removes it). The first three empty the
// property list cache of every class.
void vz_setupReplacedKeyFromPropertyName(const modelmap::ClassInfo& cls,
                                         std::function<ns::Dictionary()> keys);
void vz_setupReplacedKeyFromPropertyName121(
    const modelmap::ClassInfo& cls, std::function<ns::Value(const std::string&)> keyForName);
void vz_setupObjectClassInArray(const modelmap::ClassInfo& cls,
                                std::function<modelmap::ClassMap()> classes);
void vz_setupNewValueFromOldValue(const modelmap::ClassInfo& cls, NewValueCallback callback);

}  // namespace Property
