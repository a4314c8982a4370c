// One declared property of a model class, shared by every class that inherits it: its name, its
// decoded type, and per mapped class the key paths to find its value in a dictionary and the
// class of its array elements. Reads and writes the property of an object by name.
// One instance per declaration for the life of the process. Not a value holder.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "modelmap/ClassInfo.h"
#include "modelmap/TQPropertyKey.h"
#include "modelmap/TQPropertyType.h"
#include "platform/foundation/Value.h"

using TQKeyPath = std::vector<TQPropertyKey>;

class TQProperty {
 public:
  // The shared instance of a declaration, made on first request.
  static TQProperty& cachedPropertyWithProperty(const modelmap::PropertyDecl& property);

  const modelmap::PropertyDecl& property() const { return *property_; }
  const std::string& name() const { return property_->name; }
  const TQPropertyType& type() const { return *type_; }
  // The class that declares the property, as the last property-list walk recorded it.
  const modelmap::ClassInfo* srcClass() const;
  void setSrcClass(const modelmap::ClassInfo* cls);

  // The null value for a type never read by name, else the object's value (nil when unset).
  ns::Value valueForObject(const modelmap::Model& object) const;
  // Writes unless the value is nil or the type is never written by name. Throws
  // modelmap::PropertyError when the value does not fit the property.
  void setValue(const ns::Value& value, modelmap::Model& object) const;

  // "data.list[0].name" -> data, list, index 0, name. Empty text gives no steps.
  static TQKeyPath propertyKeysWithStringKey(std::string_view key);
  // A key-path text gives one alternative, an array of texts one per non-empty path; any other
  // key stores nothing.
  void setOriginKey(const ns::Value& key, const modelmap::ClassInfo& cls);
  // Stores only a non-empty list.
  void setPorpertyKeys(std::vector<TQKeyPath> keyPaths, const modelmap::ClassInfo& cls);
  std::vector<TQKeyPath> propertyKeysForClass(const modelmap::ClassInfo& cls) const;
  // Stores only a class.
  void setObjectClassInArray(const modelmap::ClassInfo* elementClass,
                             const modelmap::ClassInfo& cls);
  const modelmap::ClassInfo* objectClassInArrayForClass(const modelmap::ClassInfo& cls) const;

  TQProperty(const TQProperty&) = delete;
  TQProperty& operator=(const TQProperty&) = delete;

 private:
  explicit TQProperty(const modelmap::PropertyDecl& property);
  void setProperty(const modelmap::PropertyDecl& property);

  const modelmap::PropertyDecl* property_ = nullptr;
  const TQPropertyType* type_ = nullptr;
  const modelmap::ClassInfo* srcClass_ = nullptr;
  std::unordered_map<std::string, std::vector<TQKeyPath>> propertyKeysDict_;
  std::unordered_map<std::string, const modelmap::ClassInfo*> objectClassInArrayDict_;
};
