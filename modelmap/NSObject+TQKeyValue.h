// Conversions between server data and model objects: a dictionary (or JSON text or data) fills a
// model, an array of dictionaries gives an array of models, and a model gives its dictionary
// back, written along the same key paths. Failures are never thrown: bad input gives nil (or the
// unchanged object) and leaves an error with the class (domain = the message, code 250), read
// with vz_error right after the call. Not thread-safe per class error; convert on one thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modelmap/ClassInfo.h"
#include "modelmap/Model.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace TQKeyValue {

inline constexpr long kErrorCode = 250;
inline constexpr const char* kNotADictionary = "keyValues参数不是一个字典";
inline constexpr const char* kNotAnArray = "keyValuesArray参数不是一个数组";
inline constexpr const char* kNoFilename = "filename参数为nil";
inline constexpr const char* kNoFile = "file参数为nil";
inline constexpr const char* kNotAModel = "不是自定义的模型类";
inline constexpr const char* kObjectArrayNotAnArray = "objectArray参数不是一个数组";

// The class's last error, or nullptr.
std::shared_ptr<ns::Error> vz_error(const modelmap::ClassInfo& cls);
void setVz_error(const modelmap::ClassInfo& cls, std::shared_ptr<ns::Error> error);

// Whether dictionaries made from objects of the class use the properties' keys (YES unless the
// class or a superclass stores NO) rather than their names.
void vz_referenceReplacedKeyWhenCreatingKeyValues(const modelmap::ClassInfo& cls, bool reference);
bool vz_isReferenceReplacedKeyWhenCreatingKeyValues(const modelmap::ClassInfo& cls);

// Fills the object from a dictionary, JSON text or data, or another model's dictionary.
modelmap::Model& vz_setKeyValues(modelmap::Model& object, const ns::Value& keyValues);
// A new object of the class filled from the key values, or nullptr.
std::shared_ptr<modelmap::Model> vz_objectWithKeyValues(const modelmap::ClassInfo& cls,
                                                        const ns::Value& keyValues);
// An array with one object per dictionary (a nested array gives a nested array; elements that
// give no object are left out), or nil when the input is not an array.
ns::Value vz_objectArrayWithKeyValuesArray(const modelmap::ClassInfo& cls,
                                           const ns::Value& keyValuesArray);
// The same from a property-list resource of the main bundle (the name with its extension), or
// from a property-list file, holding a dictionary or an array.
std::shared_ptr<modelmap::Model> vz_objectWithFilename(const modelmap::ClassInfo& cls,
                                                       const std::string& filename);
ns::Value vz_objectArrayWithFilename(const modelmap::ClassInfo& cls, const std::string& filename);
std::shared_ptr<modelmap::Model> vz_objectWithFile(const modelmap::ClassInfo& cls,
                                                   const std::string& path);
ns::Value vz_objectArrayWithFile(const modelmap::ClassInfo& cls, const std::string& path);

// The object's dictionary. `keys` not empty: only those names; `ignoredKeys`: leave those out.
ns::Value vz_keyValues(const modelmap::Model& object);
ns::Value vz_keyValuesWithKeys(const modelmap::Model& object, const modelmap::NameList& keys,
                               const modelmap::NameList& ignoredKeys = {});
ns::Value vz_keyValuesWithIgnoredKeys(const modelmap::Model& object,
                                      const modelmap::NameList& ignoredKeys);
// For any value: a model's dictionary; any other value gives itself (and the not-a-model error
// with its class).
ns::Value vz_keyValuesWithKeys(const ns::Value& object, const modelmap::NameList& keys,
                               const modelmap::NameList& ignoredKeys);
// One dictionary per element (kept names win over left-out names when both are given), or nil
// when the input is not an array.
ns::Value vz_keyValuesArrayWithObjectArray(const modelmap::ClassInfo& cls,
                                           const ns::Value& objectArray,
                                           const modelmap::NameList& keys = {},
                                           const modelmap::NameList& ignoredKeys = {});

// JSON text or data read into values (nil when not JSON); a model gives its dictionary; anything
// else gives itself.
ns::Value vz_JSONObject(const ns::Value& value);
// Text as UTF-8 bytes, data as itself, anything else as the JSON of vz_JSONObject; nullopt when
// JSON cannot hold it (dates, data, nested models).
std::optional<ns::Data> vz_JSONData(const ns::Value& value);
std::optional<std::string> vz_JSONString(const ns::Value& value);

// Typed forms for callers that know their model class.
template <class M>
std::shared_ptr<M> objectWithKeyValues(const ns::Value& keyValues) {
  return std::static_pointer_cast<M>(vz_objectWithKeyValues(M::classInfo(), keyValues));
}
// The objects of the top level of the array, in order; empty when the input is not an array.
template <class M>
std::vector<std::shared_ptr<M>> objectArrayWithKeyValuesArray(const ns::Value& keyValuesArray) {
  std::vector<std::shared_ptr<M>> objects;
  ns::Value array = vz_objectArrayWithKeyValuesArray(M::classInfo(), keyValuesArray);
  if (const ns::Array* elements = array.asArray())
    for (const ns::Value& element : *elements)
      if (auto object = element.asObject<M>()) objects.push_back(std::move(object));
  return objects;
}

}  // namespace TQKeyValue
