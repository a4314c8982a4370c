/*
 * Keeps one shared object per property declaration and, inside it, the mapping settings of each
 * class that uses the property. Creation decodes the declaration's type once; reads and writes of
 * model objects then consult that type before touching the property. Key texts are parsed into
 * steps and stored under the class name, to be fetched later for the same class. The instance
 * cache, the source class and both per-class tables are guarded by the one mapping mutex.
 */
#include "modelmap/TQProperty.h"

#include <map>
#include <memory>
#include <mutex>

#include "modelmap/MappingState.h"
#include "modelmap/Model.h"

using modelmap::ClassInfo;
using modelmap::mappingMutex;

TQProperty& TQProperty::cachedPropertyWithProperty(const modelmap::PropertyDecl& property) {
  static auto* cache = new std::map<const modelmap::PropertyDecl*, std::unique_ptr<TQProperty>>;
  std::lock_guard lock(mappingMutex());
  // The declaration's address is the cache key, so a declaration must stay in place while the
  // cache is used. Entries are never erased, which keeps the returned references valid.
  auto& slot = (*cache)[&property];
  if (!slot) slot.reset(new TQProperty(property));
  return *slot;
}

TQProperty::TQProperty(const modelmap::PropertyDecl& property) { setProperty(property); }

void TQProperty::setProperty(const modelmap::PropertyDecl& property) {
  property_ = &property;
  // The type code is the attribute text after its first character, up to the first ",".
  std::string attributes = property.attributeText();
  std::string_view code = attributes;
  code.remove_prefix(code.empty() ? 0 : 1);
  // For the attribute text T@"NSString",C,N the code is @"NSString". It is a view into the local
  // string, which is enough because the type cache copies it.
  if (auto comma = code.find(','); comma != std::string_view::npos) code = code.substr(0, comma);
  type_ = &TQPropertyType::cachedTypeWithCode(code);
}

const ClassInfo* TQProperty::srcClass() const {
  std::lock_guard lock(mappingMutex());
  return srcClass_;
}

void TQProperty::setSrcClass(const ClassInfo* cls) {
  std::lock_guard lock(mappingMutex());
  srcClass_ = cls;
}

ns::Value TQProperty::valueForObject(const modelmap::Model& object) const {
  if (type_->KVCDisabled()) return ns::Value::null();
  return property_->get(object);
}

void TQProperty::setValue(const ns::Value& value, modelmap::Model& object) const {
  // A nil value leaves the property's current value alone instead of clearing it.
  if (value.isNil() || type_->KVCDisabled()) return;
  property_->set(object, value);
}

TQKeyPath TQProperty::propertyKeysWithStringKey(std::string_view key) {
  TQKeyPath keys;
  std::size_t start = 0;
  while (start <= key.size() && !key.empty()) {
    std::size_t dot = key.find('.', start);
    std::string part(
        key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    std::size_t bracket = part.find('[');
    if (bracket == std::string::npos) {
      keys.emplace_back(part, TQPropertyKey::Dictionary);
    } else {
      // For "list[0]" the prefix "list" becomes a dictionary step and "[0]" is left for the index
      // steps. A part that starts with "[" has no prefix and gives index steps only.
      std::string prefix = part.substr(0, bracket);
      if (!prefix.empty()) {
        keys.emplace_back(prefix, TQPropertyKey::Dictionary);
        for (std::size_t at; (at = part.find(prefix)) != std::string::npos;)
          part.erase(at, prefix.size());
      }
      std::string rest;
      for (char c : part)
        if (c != '[') rest += c;
      // Every piece before a "]" is an index; what follows the last "]" is not.
      std::size_t from = 0;
      // With the "[" characters gone, "[1][2]" reads "1]2]" and gives the indexes 1 and 2 in
      // order.
      for (std::size_t close; (close = rest.find(']', from)) != std::string::npos; from = close + 1)
        keys.emplace_back(rest.substr(from, close - from), TQPropertyKey::ArrayIndex);
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return keys;
}

void TQProperty::setOriginKey(const ns::Value& key, const ClassInfo& cls) {
  if (const std::string* text = key.asString()) {
    TQKeyPath path = propertyKeysWithStringKey(*text);
    if (!path.empty()) setPorpertyKeys({std::move(path)}, cls);
  } else if (const ns::Array* alternatives = key.asArray()) {
    std::vector<TQKeyPath> paths;
    // Elements that are not text, or are empty text, are skipped; the remaining paths keep their
    // order.
    for (const ns::Value& alternative : *alternatives) {
      const std::string* text = alternative.asString();
      if (!text) continue;
      TQKeyPath path = propertyKeysWithStringKey(*text);
      if (!path.empty()) paths.push_back(std::move(path));
    }
    if (!paths.empty()) setPorpertyKeys(std::move(paths), cls);
  }
}

void TQProperty::setPorpertyKeys(std::vector<TQKeyPath> keyPaths, const ClassInfo& cls) {
  if (keyPaths.empty()) return;
  std::lock_guard lock(mappingMutex());
  // Replaces the whole list the class had. Keying by class name lets a subclass map an inherited
  // property differently from its superclass, though both share this object.
  propertyKeysDict_[cls.name()] = std::move(keyPaths);
}

std::vector<TQKeyPath> TQProperty::propertyKeysForClass(const ClassInfo& cls) const {
  std::lock_guard lock(mappingMutex());
  auto it = propertyKeysDict_.find(cls.name());
  // Returns a copy, so the caller can walk the paths after the lock is released while another
  // thread stores new ones.
  return it == propertyKeysDict_.end() ? std::vector<TQKeyPath>{} : it->second;
}

void TQProperty::setObjectClassInArray(const ClassInfo* elementClass, const ClassInfo& cls) {
  if (!elementClass) return;
  std::lock_guard lock(mappingMutex());
  objectClassInArrayDict_[cls.name()] = elementClass;
}

const ClassInfo* TQProperty::objectClassInArrayForClass(const ClassInfo& cls) const {
  std::lock_guard lock(mappingMutex());
  auto it = objectClassInArrayDict_.find(cls.name());
  return it == objectClassInArrayDict_.end() ? nullptr : it->second;
}
