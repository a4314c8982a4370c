// Builds and registers the class record of a model class once: its properties in declaration
// order, each with the platform's type code derived from the C++ member type, and its class hooks.
//
//   const modelmap::ClassInfo& TQPingModel::classInfo() {
//     static const modelmap::ClassInfo& c = modelmap::ClassBuilder<TQPingModel>("TQPingModel")
//         .prop("content", &TQPingModel::content)
//         .prop("Id", &TQPingModel::Id, "NSNumber")
//         .replacedKeyFromPropertyName([] { return ns::Dictionary{{"Id", "id"}}; })
//         .build();
//     return c;
//   }
//
// Member types and their codes: bool "B"; char and signed char "c", unsigned char "C"; short "s",
// unsigned short "S"; int "i", unsigned "I"; long and long long "q", their unsigned forms "Q";
// float "f", double "d"; std::string and std::optional<std::string> NSString;
// std::optional<ns::Url> NSURL; std::optional<ns::Decimal> NSDecimalNumber;
// std::shared_ptr<M> the model class M; ns::Value "@" (any object) or the class named at
// registration. Not for classes filled by hand.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "modelmap/ClassInfo.h"
#include "modelmap/Model.h"
#include "modelmap/URLObject.h"
#include "platform/foundation/Decimal.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"

namespace modelmap {

namespace detail {

// Throws PropertyError in all cases. The setters that prop() makes call it when a member's set
// returns false, so a refused value reaches the caller as an exception and not as a silent skip.
[[noreturn]] void throwUnfit(const Model& object, const std::string& property,
                             const ns::Value& value);
std::string objectCode(std::string_view className);

// Left without a definition, so a member type that no specialization below covers fails to compile
// in prop(). A specialization boxes with get and unboxes with set, which returns false and leaves
// the member alone when the value does not fit.
template <class M>
struct MemberCode;

template <class M>
requires std::is_arithmetic_v<M>
struct MemberCode<M> {
  // The order of the tests matters. bool counts as an unsigned arithmetic type and would otherwise
  // fall to the size tests at the end. Plain char is a type of its own beside signed char, and its
  // signedness depends on the platform, so it is named outright. The rest go by size: an unsigned
  // short has 2 bytes and gives "S", a long of 8 bytes gives "q".
  static std::string code() {
    if constexpr (std::is_same_v<M, bool>)
      return "B";
    else if constexpr (std::is_same_v<M, char> || std::is_same_v<M, signed char>)
      return "c";
    else if constexpr (std::is_same_v<M, unsigned char>)
      return "C";
    else if constexpr (std::is_same_v<M, float>)
      return "f";
    else if constexpr (std::is_same_v<M, double>)
      return "d";
    else if constexpr (std::is_signed_v<M>)
      return sizeof(M) == 2 ? "s" : sizeof(M) == 4 ? "i" : "q";
    else
      return sizeof(M) == 2 ? "S" : sizeof(M) == 4 ? "I" : "Q";
  }
  // Integers are widened to one signed or one unsigned type first, so a char holding 'A' is boxed
  // as the number 65 and not as a text.
  static ns::Value get(const M& m) {
    if constexpr (std::is_same_v<M, bool> || std::is_floating_point_v<M>)
      return ns::Value(m);
    else if constexpr (std::is_signed_v<M>)
      return ns::Value(static_cast<long long>(m));
    else
      return ns::Value(static_cast<unsigned long long>(m));
  }
  // Numbers are taken in the member's own type, as the platform unboxes them.
  static bool set(M& m, const ns::Value& v) {
    if (!v.isNumber()) return false;
    // There is no range check: the integer casts keep only the low bits that fit the member, so
    // 300 written to an unsigned char is stored as 44.
    if constexpr (std::is_same_v<M, bool>)
      m = v.boolValue();
    else if constexpr (std::is_same_v<M, float>)
      m = v.floatValue();
    else if constexpr (std::is_same_v<M, double>)
      m = v.doubleValue();
    else if constexpr (std::is_signed_v<M>)
      m = static_cast<M>(v.longLongValue());
    else
      m = static_cast<M>(v.unsignedLongLongValue());
    return true;
  }
};

// A plain string cannot hold nil: writing nil clears it, and it then reads back as an empty text.
// Use the optional form below where the two must stay apart.
template <>
struct MemberCode<std::string> {
  static std::string code() { return objectCode("NSString"); }
  static ns::Value get(const std::string& m) { return ns::Value(m); }
  static bool set(std::string& m, const ns::Value& v) {
    if (v.isNil())
      m.clear();
    else if (auto s = v.asString())
      m = *s;
    else
      return false;
    return true;
  }
};

// Keeps nil and the empty text apart: nil resets the optional, while "" is stored as a present,
// empty string.
template <>
struct MemberCode<std::optional<std::string>> {
  static std::string code() { return objectCode("NSString"); }
  static ns::Value get(const std::optional<std::string>& m) {
    return m ? ns::Value(*m) : ns::Value();
  }
  static bool set(std::optional<std::string>& m, const ns::Value& v) {
    if (v.isNil())
      m.reset();
    else if (auto s = v.asString())
      m = *s;
    else
      return false;
    return true;
  }
};

// URLs travel inside a URLObject, because a dynamic value is given its NSURL class through that
// object. A text is refused here, so it has to be turned into a URLObject before it is written.
template <>
struct MemberCode<std::optional<ns::Url>> {
  static std::string code() { return objectCode("NSURL"); }
  static ns::Value get(const std::optional<ns::Url>& m) {
    return m ? URLObject::value(*m) : ns::Value();
  }
  static bool set(std::optional<ns::Url>& m, const ns::Value& v) {
    if (v.isNil())
      m.reset();
    else if (auto u = v.asObject<URLObject>())
      m = u->url();
    else
      return false;
    return true;
  }
};

// Takes decimals only. An integer or double value is refused even though it is a number, so it
// must be converted before the write.
template <>
struct MemberCode<std::optional<ns::Decimal>> {
  static std::string code() { return objectCode("NSDecimalNumber"); }
  static ns::Value get(const std::optional<ns::Decimal>& m) {
    return m ? ns::Value(*m) : ns::Value();
  }
  static bool set(std::optional<ns::Decimal>& m, const ns::Value& v) {
    if (v.isNil())
      m.reset();
    else if (v.isDecimal())
      m = *v.asDecimal();
    else
      return false;
    return true;
  }
};

// Takes any value and never refuses. A class named at registration for such a member therefore
// only changes the attribute text and is not enforced on writing.
template <>
struct MemberCode<ns::Value> {
  static std::string code() { return "@"; }
  static ns::Value get(const ns::Value& m) { return m; }
  static bool set(ns::Value& m, const ns::Value& v) {
    m = v;
    return true;
  }
};

// Has no code() on purpose: prop() tests for its absence to recognise a nested model. Adding one
// here would switch off the deferred class lookup.
template <class N>
struct MemberCode<std::shared_ptr<N>> {
  static ns::Value get(const std::shared_ptr<N>& m) { return ns::Value(m); }
  static bool set(std::shared_ptr<N>& m, const ns::Value& v) {
    if (v.isNil()) {
      m.reset();
      return true;
    }
    // The object must be an N; one of another class gives a null pointer, and the member keeps its
    // old model.
    auto object = v.asObject<N>();
    if (!object) return false;
    m = std::move(object);
    return true;
  }
};

}  // namespace detail

// Collects declarations and hooks through chained calls and hands them over in build(). T must
// derive from Model and be default-constructible, since the registered factory makes instances
// with make_shared<T>().
template <class T>
class ClassBuilder {
 public:
  // The superclass is kept by address, so pass a registered record, which lives as long as the
  // process. Asking for it here also means it is complete before build() copies its hooks.
  explicit ClassBuilder(std::string name, const ClassInfo& superclass = ClassInfo::NSObject())
      : name_(std::move(name)), superclass_(&superclass) {}

  template <class M>
  ClassBuilder& prop(std::string name, M T::*member) {
    using Code = detail::MemberCode<M>;
    PropertyDecl decl;
    // A nested model stores the address of its classInfo function without calling it. If models A
    // and B hold each other, a call here would re-enter A's classInfo() while its static record is
    // still being made.
    if constexpr (requires { Code::code(); })
      decl.attributes = attributes(Code::code(), name);
    else
      decl.nestedClass = &M::element_type::classInfo;
    // The cast is unchecked: the object passed must be a T or derived from it.
    decl.get = [member](const Model& object) {
      return Code::get(static_cast<const T&>(object).*member);
    };
    // The lambda keeps its own copy of the name for the error text, and the attribute text was
    // built from it too, so the move into decl.name has to come after both.
    decl.set = [member, name](Model& object, const ns::Value& value) {
      if (!Code::set(static_cast<T&>(object).*member, value))
        detail::throwUnfit(object, name, value);
    };
    decl.name = std::move(name);
    properties_.push_back(std::move(decl));
    return *this;
  }

  // An untyped member declared with a class: ns::Value holding, say, an NSNumber or an NSArray.
  ClassBuilder& prop(std::string name, ns::Value T::*member, std::string_view className) {
    // Registers the member as untyped, then replaces the "@" code of the entry just added. For
    // "Id" with "NSNumber" the text becomes T@"NSNumber",&,N,V_Id.
    prop(name, member);
    properties_.back().attributes =
        attributes(detail::objectCode(className), properties_.back().name);
    return *this;
  }

  // A property with a type code of its own and hand-written access (codes no member type gives).
  ClassBuilder& propRaw(std::string name, std::string code, std::function<ns::Value(const T&)> get,
                        std::function<void(T&, const ns::Value&)> set) {
    // Nothing checks the value on this path: the given set function has no result, so it must
    // throw PropertyError itself for a value that does not fit.
    PropertyDecl decl;
    decl.attributes = attributes(code, name);
    decl.get = [get](const Model& object) { return get(static_cast<const T&>(object)); };
    decl.set = [set](Model& object, const ns::Value& value) {
      set(static_cast<T&>(object), value);
    };
    decl.name = std::move(name);
    properties_.push_back(std::move(decl));
    return *this;
  }

  // This and the following hook methods fill one slot each. A second call replaces the first, and
  // an empty function leaves the slot unset, so build() still takes the superclass's hook.
  ClassBuilder& allowedPropertyNames(std::function<NameList()> f) {
    return hook(hooks_.allowedPropertyNames, f);
  }
  ClassBuilder& ignoredPropertyNames(std::function<NameList()> f) {
    return hook(hooks_.ignoredPropertyNames, f);
  }
  ClassBuilder& allowedCodingPropertyNames(std::function<NameList()> f) {
    return hook(hooks_.allowedCodingPropertyNames, f);
  }
  ClassBuilder& ignoredCodingPropertyNames(std::function<NameList()> f) {
    return hook(hooks_.ignoredCodingPropertyNames, f);
  }
  ClassBuilder& replacedKeyFromPropertyName(std::function<ns::Dictionary()> f) {
    return hook(hooks_.replacedKeyFromPropertyName, f);
  }
  ClassBuilder& legacyReplacedKeyFromPropertyName(std::function<ns::Dictionary()> f) {
    return hook(hooks_.legacyReplacedKeyFromPropertyName, f);
  }
  ClassBuilder& replacedKeyFromPropertyName121(std::function<ns::Value(const std::string&)> f) {
    return hook(hooks_.replacedKeyFromPropertyName121, f);
  }
  ClassBuilder& legacyReplacedKeyFromPropertyName121(
      std::function<ns::Value(const std::string&)> f) {
    return hook(hooks_.legacyReplacedKeyFromPropertyName121, f);
  }
  ClassBuilder& objectClassInArray(std::function<ClassMap()> f) {
    return hook(hooks_.objectClassInArray, f);
  }
  ClassBuilder& legacyObjectClassInArray(std::function<ClassMap()> f) {
    return hook(hooks_.legacyObjectClassInArray, f);
  }
  ClassBuilder& legacyNewValueFromOldValue(
      std::function<ns::Value(Model&, const ns::Value&, const TQProperty&)> f) {
    return hook(hooks_.legacyNewValueFromOldValue, f);
  }

  // Registers the class under its name; call once, from T::classInfo().
  const ClassInfo& build() {
    // Fills the slots this class left unset from its superclass. One level is enough, because the
    // superclass did the same in its own build() and already carries its ancestors' hooks. A new
    // slot in ClassHooks needs its line here, or subclasses will not inherit it.
    inherit(hooks_.allowedPropertyNames, &ClassHooks::allowedPropertyNames);
    inherit(hooks_.ignoredPropertyNames, &ClassHooks::ignoredPropertyNames);
    inherit(hooks_.allowedCodingPropertyNames, &ClassHooks::allowedCodingPropertyNames);
    inherit(hooks_.ignoredCodingPropertyNames, &ClassHooks::ignoredCodingPropertyNames);
    inherit(hooks_.replacedKeyFromPropertyName, &ClassHooks::replacedKeyFromPropertyName);
    inherit(hooks_.legacyReplacedKeyFromPropertyName,
            &ClassHooks::legacyReplacedKeyFromPropertyName);
    inherit(hooks_.replacedKeyFromPropertyName121, &ClassHooks::replacedKeyFromPropertyName121);
    inherit(hooks_.legacyReplacedKeyFromPropertyName121,
            &ClassHooks::legacyReplacedKeyFromPropertyName121);
    inherit(hooks_.objectClassInArray, &ClassHooks::objectClassInArray);
    inherit(hooks_.legacyObjectClassInArray, &ClassHooks::legacyObjectClassInArray);
    inherit(hooks_.legacyNewValueFromOldValue, &ClassHooks::legacyNewValueFromOldValue);
    // Moves the name, properties and hooks out, so the builder is spent afterwards. If the name is
    // already registered, the earlier record comes back and this one is dropped.
    return ClassInfo::registerClass(std::make_unique<ClassInfo>(
        std::move(name_), superclass_, std::move(properties_), std::move(hooks_),
        [] { return std::static_pointer_cast<Model>(std::make_shared<T>()); }));
  }

 private:
  // An int named age gives "Ti,&,N,V_age". PropertyDecl::attributeText() writes the same form for
  // nested models, so change both together.
  static std::string attributes(const std::string& code, const std::string& name) {
    std::string text = "T";
    text += code;
    text += ",&,N,V_";
    text += name;
    return text;
  }
  template <class F>
  ClassBuilder& hook(F& slot, F f) {
    slot = std::move(f);
    return *this;
  }
  // Copies the function and not a reference, and only into an empty slot: a hook set on the class
  // replaces the inherited one and is not merged with it.
  template <class F>
  void inherit(F& slot, F ClassHooks::*member) {
    if (!slot) slot = superclass_->hooks().*member;
  }

  std::string name_;
  const ClassInfo* superclass_;
  // In the order of the prop calls, which becomes the declaration order of the record.
  std::vector<PropertyDecl> properties_;
  ClassHooks hooks_;
};

}  // namespace modelmap
