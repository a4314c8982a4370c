// Class records for the RPC JSON coding: each model class names its superclass, its declared
// properties in order (name, type encoding, getter, setter) and the element classes of its
// container properties, and can make a plain instance. Records are built once per class and
// found by name. Built-in records stand for the platform's value classes (NSString, NSNumber,
// NSArray, NSDictionary, NSDate) and the typed numbers. Not a general reflection facility: only
// what the RPC encoder and decoder read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class DTClass;

// One declared property. The type uses the runtime's type encoding: a single character for a
// scalar ("c", "C", "s", "S", "i", "I", "l", "L", "q", "Q", "f", "d", "B") or @"ClassName".
struct DTProperty {
  std::string name;
  std::string type;
  std::function<ns::Value(const ns::Object&)> get;
  // Setting the null object into a scalar raises, as key-value coding does.
  std::function<void(ns::Object&, const ns::Value&)> set;
  // The property's runtime attribute text: "T<type>,N".
  std::string attributes() const { return "T" + type + ",N"; }
};

class DTClass {
 public:
  DTClass(std::string name, const DTClass* superclass, std::function<ns::ObjectPtr()> create = {})
      : name_(std::move(name)), superclass_(superclass), create_(std::move(create)) {}

  const std::string& name() const { return name_; }
  // nullptr above the root.
  const DTClass* superclass() const { return superclass_; }
  const std::vector<DTProperty>& properties() const { return properties_; }
  // A new plain instance, or nullptr when the class cannot be instantiated.
  ns::ObjectPtr createInstance() const { return create_ ? create_() : nullptr; }
  bool isSubclassOf(const DTClass& other) const;

  // The class answered by "<property>ElementClass", looked up through the superclasses;
  // nullopt when no class of the chain answers it (nullptr when it answers no class).
  std::optional<const DTClass*> elementClassFor(std::string_view property) const;

  // Records are found by name once registered (built-in ones always are).
  static const DTClass* named(std::string_view name);
  static void registerClass(const DTClass& cls);

  // Built-in records.
  static const DTClass& NSObject();
  static const DTClass& NSString();
  static const DTClass& NSNumber();
  static const DTClass& NSArray();
  static const DTClass& NSDictionary();
  static const DTClass& NSDate();

  void addProperty(DTProperty property) { properties_.push_back(std::move(property)); }
  void setElementClass(std::string property, const DTClass* cls) { elementClasses_[std::move(property)] = cls; }

 private:
  std::string name_;
  const DTClass* superclass_;
  std::function<ns::ObjectPtr()> create_;
  std::vector<DTProperty> properties_;
  std::map<std::string, const DTClass*, std::less<>> elementClasses_;
};

// Base of the model classes the RPC client sends and receives. Each model has a static
// `classRecord()` giving its record (built with DTClassBuilder) and answers it here.
class DTModel : public ns::Object {
 public:
  virtual const DTClass& modelClass() const = 0;
  std::string className() const override { return modelClass().name(); }
};

// The record of the class of an object, or nullptr when the object has none.
const DTClass* dtClassOf(const ns::Object& object);

namespace dt_detail {

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
  using element = T;
};

[[noreturn]] void raiseNullIntoScalar(const std::string& property);

template <class T>
constexpr const char* scalarEncoding() {
  if constexpr (std::is_same_v<T, bool>) return "B";
  else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char>) return "c";
  else if constexpr (std::is_same_v<T, unsigned char>) return "C";
  else if constexpr (std::is_same_v<T, short>) return "s";
  else if constexpr (std::is_same_v<T, unsigned short>) return "S";
  else if constexpr (std::is_same_v<T, int>) return "i";
  else if constexpr (std::is_same_v<T, unsigned int>) return "I";
  else if constexpr (std::is_same_v<T, long> || std::is_same_v<T, long long>) return "q";
  else if constexpr (std::is_same_v<T, unsigned long> || std::is_same_v<T, unsigned long long>) return "Q";
  else if constexpr (std::is_same_v<T, float>) return "f";
  else if constexpr (std::is_same_v<T, double>) return "d";
  else return nullptr;
}

// A number into a scalar the way the platform's number getters convert it.
template <class T>
T scalarFromNumber(const ns::Value& v) {
  if constexpr (std::is_same_v<T, bool>) return v.boolValue();
  else if constexpr (std::is_same_v<T, float>) return v.floatValue();
  else if constexpr (std::is_same_v<T, double>) return v.doubleValue();
  else if constexpr (std::is_unsigned_v<T> && sizeof(T) == 8) return static_cast<T>(v.unsignedLongLongValue());
  else return static_cast<T>(v.longLongValue());
}

}  // namespace dt_detail

// Builds the record of model class M (derived from DTModel, default-constructible).
template <class M>
class DTClassBuilder {
 public:
  DTClassBuilder(std::string name, const DTClass* superclass = &DTClass::NSObject())
      : cls_(std::make_unique<DTClass>(std::move(name), superclass,
                                       [] { return std::static_pointer_cast<ns::Object>(std::make_shared<M>()); })) {}

  // Scalars, optional strings and dates, typed numbers and nested models, by member type.
  template <class T>
  DTClassBuilder& property(std::string name, T M::*member) {
    DTProperty p;
    p.name = name;
    if constexpr (dt_detail::scalarEncoding<T>() != nullptr) {
      p.type = dt_detail::scalarEncoding<T>();
      p.get = [member](const ns::Object& o) { return ns::Value(static_cast<const M&>(o).*member); };
      p.set = [member, name](ns::Object& o, const ns::Value& v) {
        if (v.isNull() || v.isNil()) dt_detail::raiseNullIntoScalar(name);
        if (v.isNumber()) static_cast<M&>(o).*member = dt_detail::scalarFromNumber<T>(v);
      };
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
      p.type = "@\"NSString\"";
      p.get = [member](const ns::Object& o) {
        const auto& s = static_cast<const M&>(o).*member;
        return s ? ns::Value(*s) : ns::Value();
      };
      // Only text goes into a text property; any other kind leaves it as it is.
      p.set = [member](ns::Object& o, const ns::Value& v) {
        if (v.isNil()) (static_cast<M&>(o).*member).reset();
        else if (const auto* s = v.asString()) static_cast<M&>(o).*member = *s;
      };
    } else if constexpr (std::is_same_v<T, std::optional<ns::Date>>) {
      p.type = "@\"NSDate\"";
      p.get = [member](const ns::Object& o) {
        const auto& d = static_cast<const M&>(o).*member;
        return d ? ns::Value(*d) : ns::Value();
      };
      p.set = [member](ns::Object& o, const ns::Value& v) {
        if (v.isNil()) (static_cast<M&>(o).*member).reset();
        else if (auto d = v.asDate()) static_cast<M&>(o).*member = *d;
      };
    } else if constexpr (dt_detail::IsSharedPtr<T>::value) {
      using E = typename dt_detail::IsSharedPtr<T>::element;
      p.type = "@\"" + E::classRecord().name() + "\"";
      p.get = [member](const ns::Object& o) { return ns::Value(static_cast<const M&>(o).*member); };
      p.set = [member](ns::Object& o, const ns::Value& v) {
        if (v.isNil()) (static_cast<M&>(o).*member).reset();
        else if (auto e = v.template asObject<E>()) static_cast<M&>(o).*member = e;
      };
    } else {
      static_assert(sizeof(T) == 0, "use the overload with an explicit type for dynamic values");
    }
    cls_->addProperty(std::move(p));
    return *this;
  }

  // A dynamic value with a declared type (@"NSArray", @"NSDictionary", @"NSNumber", "@" ...).
  DTClassBuilder& property(std::string name, ns::Value M::*member, std::string type) {
    DTProperty p;
    p.name = std::move(name);
    p.type = std::move(type);
    p.get = [member](const ns::Object& o) { return static_cast<const M&>(o).*member; };
    p.set = [member](ns::Object& o, const ns::Value& v) { static_cast<M&>(o).*member = v; };
    cls_->addProperty(std::move(p));
    return *this;
  }

  // What "+<property>ElementClass" answers (nullptr: no class).
  DTClassBuilder& elementClass(std::string property, const DTClass* cls) {
    cls_->setElementClass(std::move(property), cls);
    return *this;
  }

  // The finished record, registered by name; it lives for the process.
  const DTClass& build() {
    const DTClass* cls = cls_.release();
    DTClass::registerClass(*cls);
    return *cls;
  }

 private:
  std::unique_ptr<DTClass> cls_;
};
