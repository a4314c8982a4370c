/*
 * Converts dictionaries, JSON and property list files into model objects and turns models back
 * into dictionaries and JSON. Entry points that build objects first bring the input to a
 * dictionary or array, then work through the cached property list, and nested models and arrays
 * come back through the same functions. Going the other way, values are written under the property
 * name or along the first key path. Failures do not leave the conversion loops as exceptions: they
 * are stored as an error in the state of the class concerned, which callers read with vz_error.
 */
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "modelmap/MappingState.h"
#include "modelmap/NSObject+Property.h"
#include "modelmap/NSObject+TQKeyValue.h"
#include "modelmap/NSString+TQExtension.h"
#include "modelmap/TQFoundation.h"
#include "modelmap/URLObject.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/PropertyList.h"

using modelmap::ClassInfo;
using modelmap::MappedProperty;
using modelmap::Model;
using modelmap::NameList;

namespace TQKeyValue {

namespace {

// Beyond this an index in a key path would make a giant array of nulls when writing.
constexpr long long kMaxWrittenIndex = 1 << 20;

// Replaces the error the class already holds, so when several properties of one object fail, the
// last message recorded is the one that remains.
void fail(const ClassInfo& cls, const std::string& message) {
  setVz_error(cls, ns::Error::errorWithDomain(message, kErrorCode));
}

void clearError(const ClassInfo& cls) { setVz_error(cls, nullptr); }

bool contains(const NameList& names, const std::string& name) {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

// Step 1 of every entry point: text and data are read as JSON; a model gives its dictionary.
// Returns `value` itself when nothing needs reading, else `storage` holding the result.
const ns::Value& jsonInput(const ns::Value& value, ns::Value& storage) {
  // The returned reference points either at the argument or at the caller's storage, so both must
  // outlive its use. Passing containers through by reference avoids copying them.
  if (value.isDictionary() || value.isArray()) return value;
  storage = vz_JSONObject(value);
  return storage;
}

// Server text read as a number with one fixed grammar, whatever the user's locale: optional sign,
// digits with an optional fraction, an optional exponent; white space around it allowed.
// nil when the whole text is not such a number.
ns::Value numberFromText(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (begin < end && space(text[begin])) ++begin;
  while (end > begin && space(text[end - 1])) --end;
  std::size_t i = begin;
  if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  bool integral = true;
  while (i < end && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < end && text[i] == '.') {
    integral = false;
    ++i;
    while (i < end && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" are accepted while
  // "-" and "." are not.
  if (digits == 0) return {};
  if (i < end && (text[i] == 'e' || text[i] == 'E')) {
    integral = false;
    ++i;
    if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < end && text[i] >= '0' && text[i] <= '9') ++i, ++expDigits;
    // An exponent mark needs digits after it, so "1e" is refused as a whole instead of being read
    // as 1.
    if (expDigits == 0) return {};
  }
  // Anything left over makes the text no number: "12px" gives nil, not 12.
  if (i != end) return {};
  std::string number = text.substr(begin, end - begin);
  if (integral) {
    // strtoll reports overflow through errno and does not reset it on success, so an old ERANGE
    // would be mistaken for a new one.
    errno = 0;
    long long n = std::strtoll(number.c_str(), nullptr, 10);
    if (errno != ERANGE) return ns::Value(n);
    errno = 0;
    unsigned long long u = std::strtoull(number.c_str(), nullptr, 10);
    // Text such as "9223372036854775808" overflows long long but fits here. The sign test is
    // needed because strtoull accepts a minus and wraps the result, so "-9223372036854775809"
    // would come out as a large positive number; it goes on to the double instead.
    if (errno != ERANGE && number[0] != '-') return ns::Value(u);
  }
  // Not strtod: it reads the decimal point of the process locale.
  return ns::Value(ns::text::doubleValue(number));
}

std::string asciiLower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Converts one property of `object` from `input` (the guard is the caller's).
void convertProperty(Model& object, const ClassInfo& cls, const MappedProperty& mapped,
                     const ns::Value& input, const NameList& allowed, const NameList& ignored) {
  TQProperty& property = *mapped.property;
  const std::string& name = property.name();
  // Filtered properties leave before the new-value hook is asked, so a hook cannot bring back an
  // ignored name.
  if ((!allowed.empty() && !contains(allowed, name)) || contains(ignored, name)) return;

  // A shared nil that outlives this call, so value can point to it without owning anything. From
  // here on value refers to this, to a part of the input, or to the local converted.
  static const auto& nil = ns::processWide<ns::Value>();
  const ns::Value* value = &nil;
  // Key paths are alternatives, and the first that leads to something other than nil wins. With
  // paths a.b and c, and nil found at a, the value under c is taken. A null in the input is not
  // nil, so it ends the search and later alternatives are not tried.
  for (const TQKeyPath& path : mapped.keyPaths) {
    const ns::Value* step = &input;
    for (const TQPropertyKey& key : path) {
      step = &key.valueInObject(*step);
      if (step->isNil()) break;
    }
    if (!step->isNil()) {
      value = step;
      break;
    }
  }

  // A hook that answers something else than the value decides alone what is stored.
  if (std::optional<ns::Value> newValue = modelmap::newValueAnswer(cls, object, *value, property)) {
    // The hook is asked even when no value was found, so it can supply a default. Kind is compared
    // as well as equality, so an equal value of another kind counts as a change. An unchanged
    // answer falls through to the normal conversion.
    if (!(newValue->kind() == value->kind() && newValue->isEqual(*value))) {
      property.setValue(*newValue, object);
      return;
    }
  }
  // A missing or null input leaves the property as it was instead of overwriting it.
  if (value->isNil() || value->isNull()) return;

  const TQPropertyType& type = property.type();
  const ClassInfo* propertyClass = type.typeClass();
  const ClassInfo* elementClass = mapped.elementClass;
  ns::Value converted;
  // A property of a model class is built recursively, and problems inside it are recorded with its
  // own class.
  if (propertyClass && !type.fromFoundation()) {
    converted = ns::Value(vz_objectWithKeyValues(*propertyClass, *value));
    value = &converted;
  } else if (elementClass) {
    if (elementClass == &ClassInfo::NSURL() && value->isArray()) {
      ns::Array urls;
      // Elements that are not text, or whose text gives no URL, are left out, so the result can be
      // shorter than the input.
      for (const ns::Value& element : *value->asArray())
        if (const std::string* text = element.asString())
          if (auto url = TQExtension::vz_url(*text))
            urls.push_back(modelmap::URLObject::value(*url));
      converted = ns::Value(std::move(urls));
    } else {
      converted = vz_objectArrayWithKeyValuesArray(*elementClass, *value);
    }
    value = &converted;
  } else {
    if (propertyClass == &ClassInfo::NSString()) {
      if (value->isNumber()) {
        converted = ns::Value(value->stringValue());
        value = &converted;
      } else if (auto url = value->asObject<modelmap::URLObject>()) {
        converted = ns::Value(url->absoluteString());
        value = &converted;
      }
    } else if (const std::string* text = value->asString()) {
      if (propertyClass == &ClassInfo::NSURL()) {
        auto url = TQExtension::vz_url(*text);
        converted = url ? modelmap::URLObject::value(*url) : ns::Value();
        value = &converted;
      } else if (type.numberType()) {
        if (propertyClass == &ClassInfo::NSDecimalNumber()) {
          // Text that is no number is left out rather than stored as not-a-number.
          ns::Decimal decimal = ns::Decimal::decimalNumberWithString(*text);
          converted = decimal.isNaN() ? ns::Value() : ns::Value(decimal);
        } else {
          converted = numberFromText(*text);
        }
        // Words are checked after the numeric reading and override it. "YES" is not a number, so
        // converted is nil until this step makes it true, while "1" matches no word and keeps its
        // number.
        if (type.boolType()) {
          std::string lower = asciiLower(*text);
          if (lower == "yes" || lower == "true")
            converted = ns::Value(true);
          else if (lower == "no" || lower == "false")
            converted = ns::Value(false);
        }
        value = &converted;
      }
    }
    // Runs after the conversions above so that it judges their result. A value still of the wrong
    // class, such as a dictionary for a string property, is replaced by nil and does not reach the
    // setter.
    if (propertyClass && !value->isNil() && !ClassInfo::isKindOfClass(*value, *propertyClass))
      value = &nil;
  }
  property.setValue(*value, object);
}

// Stores `value` into `container` at one key-path step.
void storeAt(ns::Value& container, const TQPropertyKey& step, ns::Value value) {
  if (step.type() == TQPropertyKey::Dictionary && container.isDictionary()) {
    container.mutableDictionary()->setObject(step.name(), std::move(value));
    return;
  }
  if (step.type() == TQPropertyKey::ArrayIndex && container.isArray()) {
    ns::Array& array = *container.mutableArray();
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. An array of size 2 accepts 0 and 1 here, and 2 below as an append; larger indexes
    // throw.
    if (step.index() >= 0 && static_cast<unsigned long long>(step.index()) < array.size()) {
      array[step.index()] = std::move(value);
      return;
    }
    if (step.index() >= 0 && static_cast<unsigned long long>(step.index()) == array.size()) {
      array.push_back(std::move(value));
      return;
    }
  }
  // The loop in vz_keyValuesWithKeys catches this, records it and goes on with the next property.
  throw modelmap::PropertyError("cannot store under the key-path step " + step.name());
}

// The pointer leads into the container itself and may stop being valid when the container changes,
// so fetch it again after storing.
ns::Value* childAt(ns::Value& container, const TQPropertyKey& step) {
  if (step.type() == TQPropertyKey::Dictionary && container.isDictionary())
    return container.mutableDictionary()->findMutable(step.name());
  if (step.type() == TQPropertyKey::ArrayIndex && container.isArray()) {
    ns::Array& array = *container.mutableArray();
    if (step.index() >= 0 && static_cast<unsigned long long>(step.index()) < array.size())
      return &array[step.index()];
  }
  return nullptr;
}

// Writes `value` along the key path, making the dictionaries and arrays the path passes through.
void writeAlongPath(ns::Value& container, const TQKeyPath& path, std::size_t i, ns::Value value) {
  // Each call handles one step and recurses into the child. Writing "x" along user, names, index 1
  // into an empty dictionary makes a dictionary for user and an array for names, pads that array
  // to two nulls, then replaces the second, giving {user: {names: [null, "x"]}}.
  const TQPropertyKey& step = path[i];
  if (i + 1 == path.size()) {
    storeAt(container, step, std::move(value));
    return;
  }
  const TQPropertyKey& next = path[i + 1];
  // An existing child is reused, so properties whose paths share a beginning, such as user.name
  // and user.age, end up in the same dictionary. Nil and null children are replaced by the
  // container the next step needs.
  ns::Value* child = childAt(container, step);
  if (!child || child->isNil() || child->isNull()) {
    storeAt(container, step,
            next.type() == TQPropertyKey::ArrayIndex ? ns::Value(ns::Array{})
                                                     : ns::Value(ns::Dictionary{}));
    child = childAt(container, step);
  }
  if (child->isArray() && next.type() == TQPropertyKey::ArrayIndex) {
    // The range must be checked before the loop grows the array. Padding makes the next step's
    // slot exist, so storeAt overwrites it, and a null left there still counts as free for a
    // deeper path.
    if (next.index() < 0 || next.index() > kMaxWrittenIndex)
      throw modelmap::PropertyError("array index out of range in key path: " + next.name());
    ns::Array& array = *child->mutableArray();
    while (array.size() < static_cast<unsigned long long>(next.index()) + 1)
      array.push_back(ns::Value::null());
  }
  writeAlongPath(*child, path, i + 1, std::move(value));
}

}  // namespace

std::shared_ptr<ns::Error> vz_error(const ClassInfo& cls) {
  std::lock_guard lock(modelmap::mappingMutex());
  return cls.state().error;
}

void setVz_error(const ClassInfo& cls, std::shared_ptr<ns::Error> error) {
  std::lock_guard lock(modelmap::mappingMutex());
  cls.state().error = std::move(error);
}

void vz_referenceReplacedKeyWhenCreatingKeyValues(const ClassInfo& cls, bool reference) {
  std::lock_guard lock(modelmap::mappingMutex());
  cls.state().referenceReplacedKey = reference;
}

bool vz_isReferenceReplacedKeyWhenCreatingKeyValues(const ClassInfo& cls) {
  std::lock_guard lock(modelmap::mappingMutex());
  // The nearest class with a stored choice decides, so a stored false in a subclass overrides true
  // in its superclass.
  for (const ClassInfo* c = &cls; c; c = c->superclass())
    if (c->state().referenceReplacedKey) return *c->state().referenceReplacedKey;
  return false;
}

Model& vz_setKeyValues(Model& object, const ns::Value& keyValues) {
  const ClassInfo& cls = object.modelClass();
  ns::Value storage;
  const ns::Value& input = jsonInput(keyValues, storage);
  clearError(cls);
  if (!input.isDictionary()) {
    fail(cls, kNotADictionary);
    return object;
  }
  // The lists are fetched once and held by shared_ptr, so a hook that changes the configuration
  // during the loop does not affect this conversion.
  auto allowed = modelmap::totalNames(cls, modelmap::kAllowed);
  auto ignored = modelmap::totalNames(cls, modelmap::kIgnored);
  auto list = modelmap::mappedProperties(cls);
  for (const MappedProperty& mapped : *list) {
    // The try block covers one property, so a value that cannot be stored costs that property
    // alone and the rest are still filled.
    try {
      convertProperty(object, cls, mapped, input, *allowed, *ignored);
    } catch (const std::exception& e) {
      fail(cls, e.what());
    }
  }
  // Runs even if some properties failed, but not when the input was no dictionary.
  object.vz_keyValuesDidFinishConvertingToObject();
  return object;
}

std::shared_ptr<Model> vz_objectWithKeyValues(const ClassInfo& cls, const ns::Value& keyValues) {
  ns::Value storage;
  const ns::Value& input = jsonInput(keyValues, storage);
  clearError(cls);
  if (!input.isDictionary()) {
    fail(cls, kNotADictionary);
    return nullptr;
  }
  std::shared_ptr<Model> object = cls.makeInstance();
  if (!object) {
    fail(cls, kNotAModel);
    return nullptr;
  }
  // Passes the input already read, so JSON text is not parsed a second time.
  vz_setKeyValues(*object, input);
  return object;
}

ns::Value vz_objectArrayWithKeyValuesArray(const ClassInfo& cls, const ns::Value& keyValuesArray) {
  ns::Value storage;
  const ns::Value& input = jsonInput(keyValuesArray, storage);
  clearError(cls);
  if (!input.isArray()) {
    fail(cls, kNotAnArray);
    return {};
  }
  // Elements of a Foundation class need no model conversion, so the array is handed back
  // unchanged, without checking what it contains.
  if (TQFoundation::isClassFromFoundation(&cls)) return input;
  ns::Array objects;
  objects.reserve(input.count());
  for (const ns::Value& element : *input.asArray()) {
    // Inner arrays keep their nesting, while elements that give no object are dropped. With two
    // dictionaries and the number 5 as input, the result has two objects.
    if (element.isArray()) {
      objects.push_back(vz_objectArrayWithKeyValuesArray(cls, element));
    } else if (auto object = vz_objectWithKeyValues(cls, element)) {
      objects.push_back(ns::Value(std::move(object)));
    }
  }
  return ns::Value(std::move(objects));
}

namespace {

std::string resourcePath(const std::string& filename) {
  // A missing resource becomes an empty path, which the file functions report as kNoFile.
  return ns::Bundle::mainBundle()->pathForResource(filename, "").value_or("");
}

}  // namespace

std::shared_ptr<Model> vz_objectWithFilename(const ClassInfo& cls, const std::string& filename) {
  clearError(cls);
  if (filename.empty()) {
    fail(cls, kNoFilename);
    return nullptr;
  }
  return vz_objectWithFile(cls, resourcePath(filename));
}

ns::Value vz_objectArrayWithFilename(const ClassInfo& cls, const std::string& filename) {
  clearError(cls);
  if (filename.empty()) {
    fail(cls, kNoFilename);
    return {};
  }
  return vz_objectArrayWithFile(cls, resourcePath(filename));
}

std::shared_ptr<Model> vz_objectWithFile(const ClassInfo& cls, const std::string& path) {
  clearError(cls);
  if (path.empty()) {
    fail(cls, kNoFile);
    return nullptr;
  }
  return vz_objectWithKeyValues(cls, ns::PropertyList::dictionaryWithContentsOfFile(path));
}

ns::Value vz_objectArrayWithFile(const ClassInfo& cls, const std::string& path) {
  clearError(cls);
  if (path.empty()) {
    fail(cls, kNoFile);
    return {};
  }
  ns::Value list = ns::PropertyList::propertyListWithContentsOfFile(path);
  // Anything but an array is turned into nil first. A property list holding plain text would
  // otherwise be read as JSON by the next call.
  return vz_objectArrayWithKeyValuesArray(cls, list.isArray() ? list : ns::Value());
}

ns::Value vz_keyValues(const Model& object) { return vz_keyValuesWithKeys(object, {}, {}); }

ns::Value vz_keyValuesWithIgnoredKeys(const Model& object, const NameList& ignoredKeys) {
  return vz_keyValuesWithKeys(object, {}, ignoredKeys);
}

ns::Value vz_keyValuesWithKeys(const Model& object, const NameList& keys,
                               const NameList& ignoredKeys) {
  const ClassInfo& cls = object.modelClass();
  clearError(cls);
  auto allowed = modelmap::totalNames(cls, modelmap::kAllowed);
  auto ignored = modelmap::totalNames(cls, modelmap::kIgnored);
  auto list = modelmap::mappedProperties(cls);
  bool byKey = vz_isReferenceReplacedKeyWhenCreatingKeyValues(cls);
  ns::Value result{ns::Dictionary{}};
  for (const MappedProperty& mapped : *list) {
    try {
      const TQProperty& property = *mapped.property;
      const std::string& name = property.name();
      // A name has to pass the class's own lists and then the lists given for this call; keys
      // cannot let through a name that the class ignores.
      if ((!allowed->empty() && !contains(*allowed, name)) || contains(*ignored, name)) continue;
      if ((!keys.empty() && !contains(keys, name)) || contains(ignoredKeys, name)) continue;
      ns::Value value = property.valueForObject(object);
      if (value.isNil()) continue;
      const ClassInfo* propertyClass = property.type().typeClass();
      if (propertyClass && !property.type().fromFoundation()) {
        // The nested model gets empty lists, because keys and ignoredKeys name properties of the
        // outer object. Its class's own lists still apply.
        value = vz_keyValuesWithKeys(value, {}, {});
      } else if (value.isArray()) {
        // Elements may be of different classes, so NSObject stands in as the class that array
        // errors are recorded with. Elements that are not models pass through unchanged.
        value = vz_keyValuesArrayWithObjectArray(ClassInfo::NSObject(), value);
      } else if (propertyClass == &ClassInfo::NSURL()) {
        if (auto url = value.asObject<modelmap::URLObject>())
          value = ns::Value(url->absoluteString());
      }
      if (byKey) {
        // The first key path alone is written; the alternatives serve reading.
        if (!mapped.keyPaths.empty())
          writeAlongPath(result, mapped.keyPaths.front(), 0, std::move(value));
      } else {
        result.mutableDictionary()->setObject(name, std::move(value));
      }
    } catch (const std::exception& e) {
      fail(cls, e.what());
    }
  }
  // The hook is a non-const virtual while the object arrives as const, hence the cast. The
  // dictionary is complete by now, so changes the hook makes to the object's properties do not
  // rewrite entries already stored.
  const_cast<Model&>(object).vz_objectDidFinishConvertingToKeyValues();
  return result;
}

ns::Value vz_keyValuesWithKeys(const ns::Value& object, const NameList& keys,
                               const NameList& ignoredKeys) {
  if (auto model = object.asObject<Model>()) return vz_keyValuesWithKeys(*model, keys, ignoredKeys);
  // Something that is not a model is returned as it came, with kNotAModel recorded for its class
  // if it has one. This is how strings and numbers inside arrays survive.
  if (const ClassInfo* cls = ClassInfo::classOf(object)) {
    clearError(*cls);
    fail(*cls, kNotAModel);
  }
  return object;
}

ns::Value vz_keyValuesArrayWithObjectArray(const ClassInfo& cls, const ns::Value& objectArray,
                                           const NameList& keys, const NameList& ignoredKeys) {
  clearError(cls);
  const ns::Array* elements = objectArray.asArray();
  if (!elements) {
    fail(cls, kObjectArrayNotAnArray);
    return {};
  }
  ns::Array result;
  result.reserve(elements->size());
  // A non-empty keys list takes precedence, and ignoredKeys is then not passed on.
  for (const ns::Value& element : *elements)
    result.push_back(keys.empty() ? vz_keyValuesWithKeys(element, {}, ignoredKeys)
                                  : vz_keyValuesWithKeys(element, keys, {}));
  return ns::Value(std::move(result));
}

ns::Value vz_JSONObject(const ns::Value& value) {
  // Text and data are parsed, containers are returned as they are, and whatever remains is treated
  // as a possible model.
  if (const std::string* text = value.asString())
    return ns::JSONSerialization::JSONObjectWithData(*text);
  if (const ns::Data* data = value.asData())
    return ns::JSONSerialization::JSONObjectWithData(*data);
  if (value.isDictionary() || value.isArray()) return value;
  return vz_keyValuesWithKeys(value, {}, {});
}

std::optional<ns::Data> vz_JSONData(const ns::Value& value) {
  // Text and data are taken as JSON already and returned without parsing, so their content is not
  // checked here.
  if (const std::string* text = value.asString()) return ns::dataFromString(*text);
  if (const ns::Data* data = value.asData()) return *data;
  return ns::JSONSerialization::dataWithJSONObject(vz_JSONObject(value));
}

std::optional<std::string> vz_JSONString(const ns::Value& value) {
  if (const std::string* text = value.asString()) return *text;
  // Text has been returned above, so this handles data, containers and models. A failed
  // serialization reaches the caller as nullopt.
  std::optional<ns::Data> data = vz_JSONData(value);
  if (!data) return std::nullopt;
  return ns::stringFromData(*data);
}

}  // namespace TQKeyValue
