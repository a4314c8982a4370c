/*
 * Builds and caches, for a mapped class, the list of properties with the key paths and element
 * class that conversions read, and answers the lookups behind it. mappedProperties walks the class
 * chain and asks propertyKey and propertyObjectClassInArray on behalf of the class the list is
 * for, so a subclass also decides about the properties it inherits. The setup functions store
 * configuration in the class state under the mapping lock. Those for keys and element classes then
 * bump the properties generation, which makes mappedProperties rebuild on its next call. New-value
 * callbacks stay out of the list and are looked up during conversion.
 */
#include <mutex>

#include "modelmap/MappingState.h"
#include "modelmap/Model.h"
#include "modelmap/NSObject+Property.h"
#include "modelmap/NSObject+TQClass.h"
#include "modelmap/TQFoundation.h"

using modelmap::ClassInfo;
using modelmap::ClassMap;
using modelmap::mappingMutex;
using modelmap::Model;

namespace {

// An array of alternative keys is not text, so it never equals the name and counts as a real
// replacement.
bool equalsName(const ns::Value& key, const std::string& name) {
  const std::string* text = key.asString();
  return text && *text == name;
}

// A reference without a class pointer is looked up by name here, when the answer is needed, not
// when the configuration was stored.
const ClassInfo* resolve(const modelmap::ClassRef& ref) {
  return ref.cls ? ref.cls : ClassInfo::named(ref.name);
}

}  // namespace

namespace modelmap {

std::shared_ptr<const MappedList> mappedProperties(const ClassInfo& cls) {
  std::lock_guard lock(mappingMutex());
  ClassInfo::State& state = cls.state();
  if (state.properties && state.propertiesGeneration == propertiesGeneration())
    return state.properties;
  auto list = std::make_shared<MappedList>();
  TQClass::vz_enumerateClasses(cls, [&](const ClassInfo& visited, bool&) {
    for (const PropertyDecl& decl : visited.declaredProperties()) {
      // The TQProperty is shared between mapped classes, so keys and element class are stored in
      // it per class. Both setters must run before the push_back below, which reads back what they
      // stored for cls.
      TQProperty& property = TQProperty::cachedPropertyWithProperty(decl);
      // Properties that a Foundation class declares are never mapped.
      if (TQFoundation::isClassFromFoundation(property.srcClass())) continue;
      property.setSrcClass(&visited);
      property.setOriginKey(Property::propertyKey(cls, decl.name), cls);
      property.setObjectClassInArray(Property::propertyObjectClassInArray(cls, decl.name), cls);
      list->push_back({&property, property.propertyKeysForClass(cls),
                       property.objectClassInArrayForClass(cls)});
    }
  });
  // A rebuild replaces the pointer and leaves the old list unchanged, so a caller still holding
  // the earlier shared_ptr keeps a consistent list.
  state.properties = list;
  state.propertiesGeneration = propertiesGeneration();
  return list;
}

std::optional<ns::Value> newValueAnswer(const ClassInfo& cls, Model& object,
                                        const ns::Value& oldValue, const TQProperty& property) {
  // An answer that holds nil still counts as an answer and ends the search; nullopt alone passes
  // the question on.
  if (std::optional<ns::Value> answer = object.vz_newValueFromOldValue(oldValue, property))
    return answer;
  // Once this hook is set its result is final, and stored callbacks are not consulted.
  if (cls.hooks().legacyNewValueFromOldValue)
    return cls.hooks().legacyNewValueFromOldValue(object, oldValue, property);
  if (!anyNewValueCallback().load(std::memory_order_relaxed)) return std::nullopt;
  // The callback is copied out under the lock and called after it is released, so this function
  // does not hold the mutex while user code runs. The nearest class with a callback wins.
  Property::NewValueCallback callback;
  {
    std::lock_guard lock(mappingMutex());
    TQClass::vz_enumerateAllClasses(cls, [&](const ClassInfo& c, bool& stop) {
      if (c.state().newValueFromOldValue) callback = c.state().newValueFromOldValue;
      stop = static_cast<bool>(callback);
    });
  }
  if (callback) return callback(object, oldValue, property);
  return std::nullopt;
}

}  // namespace modelmap

namespace Property {

std::vector<TQProperty*> properties(const ClassInfo& cls) {
  std::vector<TQProperty*> result;
  for (const modelmap::MappedProperty& p : *modelmap::mappedProperties(cls))
    result.push_back(p.property);
  return result;
}

void vz_enumerateProperties(const ClassInfo& cls,
                            const std::function<void(TQProperty&, bool&)>& visitor) {
  if (!visitor) return;
  auto list = modelmap::mappedProperties(cls);
  bool stop = false;
  for (const modelmap::MappedProperty& p : *list) {
    visitor(*p.property, stop);
    if (stop) break;
  }
}

ns::Value propertyKey(const ClassInfo& cls, const std::string& name) {
  std::lock_guard lock(mappingMutex());
  const modelmap::ClassHooks& hooks = cls.hooks();
  ns::Value key;
  // Sources are tried from the most specific to the stored ones. If both per-name hooks are set,
  // the second result replaces the first, even when it is nil.
  if (hooks.replacedKeyFromPropertyName121) key = hooks.replacedKeyFromPropertyName121(name);
  if (hooks.legacyReplacedKeyFromPropertyName121)
    key = hooks.legacyReplacedKeyFromPropertyName121(name);
  if (key.isNil()) {
    TQClass::vz_enumerateAllClasses(cls, [&](const ClassInfo& c, bool& stop) {
      if (c.state().replacedKey121) key = c.state().replacedKey121(name);
      stop = !key.isNil();
    });
  }
  // A key equal to the property name counts as no replacement, so later sources still get a turn.
  // For example, if the per-name hook gives "userId" for "userId" and this dictionary maps it to
  // "user_id", the key becomes "user_id". A dictionary without the name sets the key back to nil,
  // and the last step restores the name.
  if ((key.isNil() || equalsName(key, name)) && hooks.replacedKeyFromPropertyName)
    key = hooks.replacedKeyFromPropertyName().objectForKey(name);
  if ((key.isNil() || equalsName(key, name)) && hooks.legacyReplacedKeyFromPropertyName)
    key = hooks.legacyReplacedKeyFromPropertyName().objectForKey(name);
  if (key.isNil() || equalsName(key, name)) {
    TQClass::vz_enumerateAllClasses(cls, [&](const ClassInfo& c, bool& stop) {
      if (!c.state().replacedKeys) return;
      key = c.state().replacedKeys->objectForKey(name);
      stop = !key.isNil() && !equalsName(key, name);
    });
  }
  if (key.isNil()) key = ns::Value(name);
  return key;
}

const ClassInfo* propertyObjectClassInArray(const ClassInfo& cls, const std::string& name) {
  std::lock_guard lock(mappingMutex());
  const modelmap::ClassHooks& hooks = cls.hooks();
  std::optional<modelmap::ClassRef> value;
  auto entry = [&](const ClassMap& map) -> std::optional<modelmap::ClassRef> {
    auto it = map.find(name);
    if (it == map.end()) return std::nullopt;
    return it->second;
  };
  // The second hook overrides the first even when its map lacks the name. Stored maps are then
  // searched from cls upwards until one has an entry.
  if (hooks.objectClassInArray) value = entry(hooks.objectClassInArray());
  if (hooks.legacyObjectClassInArray) value = entry(hooks.legacyObjectClassInArray());
  if (!value) {
    TQClass::vz_enumerateAllClasses(cls, [&](const ClassInfo& c, bool& stop) {
      if (c.state().objectClassInArray) value = entry(*c.state().objectClassInArray);
      stop = value.has_value();
    });
  }
  return value ? resolve(*value) : nullptr;
}

ns::Value vz_getNewValueFromObject(const ClassInfo& cls, modelmap::Model& object,
                                   const ns::Value& oldValue, const TQProperty& property) {
  std::optional<ns::Value> answer = modelmap::newValueAnswer(cls, object, oldValue, property);
  return answer ? *answer : oldValue;
}

void vz_setupReplacedKeyFromPropertyName(const ClassInfo& cls,
                                         std::function<ns::Dictionary()> keys) {
  std::optional<ns::Dictionary> stored;
  // The callback runs once, before the lock is taken, and its dictionary is kept. Later changes in
  // what it would return have no effect until setup is called again.
  if (keys) stored = keys();
  std::lock_guard lock(mappingMutex());
  cls.state().replacedKeys = std::move(stored);
  ++modelmap::propertiesGeneration();
}

void vz_setupReplacedKeyFromPropertyName121(
    const ClassInfo& cls, std::function<ns::Value(const std::string&)> keyForName) {
  std::lock_guard lock(mappingMutex());
  // Here the callback itself is kept. It runs under the mapping lock while a list is built, and
  // its answers stay cached in that list.
  cls.state().replacedKey121 = std::move(keyForName);
  ++modelmap::propertiesGeneration();
}

void vz_setupObjectClassInArray(const ClassInfo& cls, std::function<ClassMap()> classes) {
  std::optional<ClassMap> stored;
  if (classes) stored = classes();
  std::lock_guard lock(mappingMutex());
  cls.state().objectClassInArray = std::move(stored);
  ++modelmap::propertiesGeneration();
}

void vz_setupNewValueFromOldValue(const ClassInfo& cls, NewValueCallback callback) {
  std::lock_guard lock(mappingMutex());
  // Without this flag newValueAnswer would return before looking at the class chain. No generation
  // is bumped, because the property list does not hold callbacks.
  if (callback) modelmap::anyNewValueCallback() = true;
  cls.state().newValueFromOldValue = std::move(callback);
}

}  // namespace Property
