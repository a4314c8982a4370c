// The run-time description of a class that the model mapping walks: its name, its superclass, its
// own declared properties in declaration order (name, type-encoding text, typed get and set), how
// to make an instance, and the optional class hooks it answers. Model classes build theirs once
// with ClassBuilder; the platform's Foundation classes are fixed records without properties.
// Records live as long as the process. Not a general reflection system: only what the mapping
// reads.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Value.h"

class TQProperty;

namespace modelmap {

class ClassInfo;
class Model;

// One declared property, as the platform's runtime lists it.
struct PropertyDecl {
  std::string name;
  // The platform's attribute text ("T" + type code + ",&,N,V_name"). For a property holding a
  // nested model it is made on first use, so that models may refer to each other.
  std::string attributes;
  const ClassInfo& (*nestedClass)() = nullptr;
  // Reading boxes scalars into numbers of the member's kind. Writing takes a value of the
  // member's kind (any number for scalars) and throws PropertyError for anything else.
  std::function<ns::Value(const Model&)> get;
  std::function<void(Model&, const ns::Value&)> set;

  std::string attributeText() const;
};

// Thrown by a property's setter when a value does not fit it (a dictionary for an integer).
class PropertyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A class, or a class given by its name, as element-class dictionaries hold them.
struct ClassRef {
  ClassRef(const ClassInfo& c) : cls(&c) {}
  ClassRef(std::string className) : name(std::move(className)) {}
  ClassRef(const char* className) : name(className) {}
  const ClassInfo* cls = nullptr;
  std::string name;
};
using ClassMap = std::unordered_map<std::string, ClassRef>;

using NameList = std::vector<std::string>;

// The optional class hooks. A set slot means the class answers the hook; subclasses inherit
// their superclass's hooks as class methods are inherited. The legacy slots stand for the older
// hook names, which the key and element-class lookups still consult after the current ones.
struct ClassHooks {
  std::function<NameList()> allowedPropertyNames;
  std::function<NameList()> ignoredPropertyNames;
  std::function<NameList()> allowedCodingPropertyNames;
  std::function<NameList()> ignoredCodingPropertyNames;
  // A key is a key-path text, or an array of key-path texts that are alternatives.
  std::function<ns::Dictionary()> replacedKeyFromPropertyName;
  std::function<ns::Dictionary()> legacyReplacedKeyFromPropertyName;
  std::function<ns::Value(const std::string& propertyName)> replacedKeyFromPropertyName121;
  std::function<ns::Value(const std::string& propertyName)> legacyReplacedKeyFromPropertyName121;
  std::function<ClassMap()> objectClassInArray;
  std::function<ClassMap()> legacyObjectClassInArray;
  std::function<ns::Value(Model& object, const ns::Value& oldValue, const TQProperty& property)>
      legacyNewValueFromOldValue;
};

class ClassInfo {
 public:
  struct State;  // configuration, caches and last error kept with the class (mapping internals)

  ClassInfo(std::string name, const ClassInfo* superclass, std::vector<PropertyDecl> properties,
            ClassHooks hooks, std::function<std::shared_ptr<Model>()> factory);
  ClassInfo(const ClassInfo&) = delete;
  ClassInfo& operator=(const ClassInfo&) = delete;
  ~ClassInfo();

  const std::string& name() const { return name_; }
  const ClassInfo* superclass() const { return superclass_; }
  const std::vector<PropertyDecl>& declaredProperties() const { return properties_; }
  const ClassHooks& hooks() const { return hooks_; }
  // This class or one derived from `other`.
  bool isSubclassOfClass(const ClassInfo& other) const;
  // A new instance; nullptr for classes that are not models.
  std::shared_ptr<Model> makeInstance() const { return factory_ ? factory_() : nullptr; }
  State& state() const { return *state_; }

  // Adds a class to the name registry and gives the record back; the first record of a name wins.
  static const ClassInfo& registerClass(std::unique_ptr<ClassInfo> info);
  // The registered class of that name, or nullptr. Model classes register when their record is
  // first asked for, so a class named by text must have been used (or registered) before.
  static const ClassInfo* named(std::string_view name);

  // The class of a dynamic value: numbers NSNumber (decimals NSDecimalNumber), strings, data,
  // arrays and dictionaries their mutable classes (values are always mutable copies), dates
  // NSDate, null NSNull, models their own class, URL objects NSURL, errors NSError. nil has none.
  static const ClassInfo* classOf(const ns::Value& value);
  // The value is an instance of the class or of a subclass.
  static bool isKindOfClass(const ns::Value& value, const ClassInfo& cls);

  // The platform classes the mapping knows.
  static const ClassInfo& NSObject();
  static const ClassInfo& NSNull();
  static const ClassInfo& NSManagedObject();
  static const ClassInfo& NSURL();
  static const ClassInfo& NSDate();
  static const ClassInfo& NSValue();
  static const ClassInfo& NSNumber();
  static const ClassInfo& NSDecimalNumber();
  static const ClassInfo& NSData();
  static const ClassInfo& NSMutableData();
  static const ClassInfo& NSError();
  static const ClassInfo& NSArray();
  static const ClassInfo& NSMutableArray();
  static const ClassInfo& NSDictionary();
  static const ClassInfo& NSMutableDictionary();
  static const ClassInfo& NSString();
  static const ClassInfo& NSMutableString();
  static const ClassInfo& NSAttributedString();

 private:
  std::string name_;
  const ClassInfo* superclass_;
  std::vector<PropertyDecl> properties_;
  ClassHooks hooks_;
  std::function<std::shared_ptr<Model>()> factory_;
  std::unique_ptr<State> state_;
};

}  // namespace modelmap
