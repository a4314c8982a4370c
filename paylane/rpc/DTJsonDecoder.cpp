/*
 * Builds typed values from parsed JSON by following class records. A type name is resolved to a
 * record, decodeWithClass picks the conversion for that record, and model classes go through
 * decodeObjectOfClass, setupObject and setProperty, which comes back to decodeWithClass for nested
 * members. Container elements take the same path one by one. The decoder holds no state of its
 * own, so a result depends on the arguments and the registered class records.
 */
#include "paylane/rpc/DTJsonDecoder.h"

#include <cstdint>
#include <cstdlib>

#include "paylane/rpc/DTJsonHelper.h"
#include "paylane/rpc/DTNumber.h"

namespace {

// @"Name" -> Name; anything else as it is.
std::string_view classNameOfEncoding(std::string_view type) {
  // The wrapper takes three characters, so @"Name" has length 7 and yields the 4 characters from
  // offset 2. The length is tested first because size() - 3 would wrap around for shorter text.
  if (type.size() >= 3 && type.substr(0, 2) == "@\"" && type.back() == '"') return type.substr(2, type.size() - 3);
  return type;
}

bool isEncodedClass(std::string_view type) {
  return type.size() >= 3 && type.substr(0, 2) == "@\"" && type.back() == '"';
}

// The scalar number a text gives for a property type, or nil when the type has no text rule.
ns::Value scalarFromText(char type, const std::string& text) {
  // The int is cut to the width of the property type: 200 becomes -56 for c, 300 becomes 44 for C,
  // and 40000 becomes -25536 for s. The 64-bit types q and Q parse the text again, since an int is
  // too narrow for them.
  const int iv = ns::Value(text).intValue();
  switch (type) {
    case 'c': return ns::Value(static_cast<int>(static_cast<std::int8_t>(static_cast<std::uint8_t>(iv))));
    case 'C': return ns::Value(static_cast<int>(static_cast<std::uint8_t>(iv)));
    case 's': return ns::Value(static_cast<int>(static_cast<std::int16_t>(static_cast<std::uint16_t>(iv))));
    case 'S': return ns::Value(static_cast<int>(static_cast<std::uint16_t>(iv)));
    case 'i':
    case 'l': return ns::Value(iv);
    case 'I':
    case 'L': return ns::Value(static_cast<unsigned>(static_cast<std::uint32_t>(iv)));
    case 'q': return ns::Value(std::atoll(text.c_str()));
    case 'Q': return ns::Value(static_cast<unsigned long long>(std::atoll(text.c_str())));
    case 'd': return ns::Value(ns::Value(text).doubleValue());
    case 'f': return ns::Value(ns::Value(text).floatValue());
    default: return ns::Value();
  }
}

}  // namespace

const DTClass* DTJsonDecoder::classForTypeName(std::string_view typeName) {
  // Typed numbers register on first use; make sure they can be named.
  DTBoolean::classRecord(), DTByte::classRecord(), DTCharacter::classRecord(), DTShort::classRecord();
  DTInteger::classRecord(), DTLong::classRecord(), DTFloat::classRecord(), DTDouble::classRecord();
  // B is a type code rather than a class name, so it is mapped by hand before the lookup by name.
  if (typeName == "B") return &DTBoolean::classRecord();
  return DTClass::named(classNameOfEncoding(typeName));
}

ns::Value DTJsonDecoder::decodeWithClassName(std::string_view typeName, const DTClass* elementClass,
                                             const ns::Value& json) {
  return decodeWithClass(classForTypeName(typeName), elementClass, json);
}

ns::Value DTJsonDecoder::decodeWithClass(const DTClass* cls, const DTClass* elementClass, const ns::Value& json) {
  if (!cls || json.isNil()) return ns::Value();
  if (cls == &DTClass::NSDictionary()) {
    // Without an element class the value goes back untouched, even if it is not a dictionary. An
    // array in the same case loses all its elements.
    if (!elementClass) return json;
    return decodeDictionaryWithElementClass(elementClass, json);
  }
  if (cls == &DTClass::NSArray()) return decodeArrayWithElementClass(elementClass, json);
  if (cls == &DTClass::NSString()) return json;
  if (cls->isSubclassOf(DTClass::NSDate())) {
    // Milliseconds become seconds, so 1500 gives 1.5; the encoder's dateJSONString multiplies by
    // the same factor.
    if (json.isNumber()) return ns::Value(ns::Date(json.doubleValue() / 1000.0));
    if (json.isDate()) return json;
    return ns::Value();
  }
  // The typed number records are siblings under DTNumber, so the order of these tests does not
  // matter. Each factory takes a number or a text and gives a null pointer for other kinds. The
  // plain DTNumber class matches none of them and is built as a model object below.
  if (cls->isSubclassOf(DTBoolean::classRecord())) return ns::Value(DTBoolean::booleanWithObject(json));
  if (cls->isSubclassOf(DTByte::classRecord())) return ns::Value(DTByte::byteWithObject(json));
  if (cls->isSubclassOf(DTCharacter::classRecord())) return ns::Value(DTCharacter::characterWithObject(json));
  if (cls->isSubclassOf(DTShort::classRecord())) return ns::Value(DTShort::shortWithObject(json));
  if (cls->isSubclassOf(DTInteger::classRecord())) return ns::Value(DTInteger::integerWithObject(json));
  if (cls->isSubclassOf(DTDouble::classRecord())) return ns::Value(DTDouble::doubleWithObject(json));
  if (cls->isSubclassOf(DTFloat::classRecord())) return ns::Value(DTFloat::floatWithObject(json));
  if (cls->isSubclassOf(DTLong::classRecord())) return ns::Value(DTLong::longWithObject(json));
  return decodeObjectOfClass(*cls, json);
}

ns::Value DTJsonDecoder::decodeArrayWithElementClass(const DTClass* elementClass, const ns::Value& json) {
  const ns::Array* array = json.asArray();
  if (!array) return ns::Value();
  ns::Array out;
  for (const auto& element : *array) {
    ns::Value decoded = decodeWithClass(elementClass, nullptr, element);
    // A dropped element leaves no gap, so the result can be shorter than the input and positions
    // need not match.
    if (!decoded.isNil()) out.push_back(std::move(decoded));
  }
  return ns::Value(std::move(out));
}

ns::Value DTJsonDecoder::decodeDictionaryWithElementClass(const DTClass* elementClass, const ns::Value& json) {
  const ns::Dictionary* dictionary = json.asDictionary();
  if (!dictionary) {
    throw ns::Exception("NSClassCastExpcetion", "The parameter 'object' MUST be a subclass of NSDictionary.");
  }
  ns::Dictionary out;
  for (const auto& [key, value] : *dictionary) {
    ns::Value decoded = decodeWithClass(elementClass, nullptr, value);
    // Unlike in an array, one nil entry gives up the whole dictionary, including the entries
    // already decoded.
    if (decoded.isNil()) {
      throw ns::Exception("NSInvalidArgumentException",
                        "*** -[__NSDictionaryM setObject:forKey:]: object cannot be nil (key: " + key + ")");
    }
    out.setObject(key, std::move(decoded));
  }
  return ns::Value(std::move(out));
}

ns::Value DTJsonDecoder::decodeObjectOfClass(const DTClass& cls, const ns::Value& json) {
  if (json.isNil()) throw ns::Exception("NSInvalidArgumentException", "The parameter json is nil.");
  if (&cls == &DTClass::NSNumber() && json.isNumber()) return json;
  ns::ObjectPtr object = cls.createInstance();
  if (!object) {
    throw ns::Exception("NSMallocException", "The class \"" + cls.name() + "\" cannot be initialized.");
  }
  // When json is neither a dictionary nor null, setProperty changes nothing and the object is
  // returned in its initial state.
  setupObject(*object, cls, json);
  return ns::Value(object);
}

void DTJsonDecoder::setupObject(ns::Object& object, const DTClass& cls, const ns::Value& lookup) {
  // Inherited properties are filled first, from the same lookup, so if a subclass declares a name
  // again its own setter runs last. The walk up stops below NSObject.
  if (cls.superclass() && cls.superclass() != &DTClass::NSObject()) setupObject(object, *cls.superclass(), lookup);
  for (const auto& property : cls.properties()) setProperty(property, object, lookup);
}

void DTJsonDecoder::setProperty(const DTProperty& property, ns::Object& object, const ns::Value& lookup) {
  const std::string type = DTJsonHelper::typeStringForProperty(property);
  if (lookup.isNull()) {
    // Only scalars take the null object, and they refuse it; object properties stay as they are.
    if (type.size() == 1) property.set(object, lookup);
    return;
  }
  const ns::Dictionary* dictionary = lookup.asDictionary();
  if (!dictionary) return;
  const ns::Value* found = dictionary->find(property.name);
  // A missing or null member keeps what the object started with, and so does a property whose
  // attributes give no type.
  if (!found || found->isNil() || found->isNull() || type.empty()) return;
  const ns::Value& value = *found;

  if (type.size() > 1) {
    if (type == "@\"NSArray\"" || type == "@\"NSDictionary\"") {
      // The object's own class is asked for the element class. The lookup raises if nothing
      // answers, while an answer of nullptr leaves the property as it is.
      const DTClass* element = DTJsonHelper::elementClassForContainer(property.name, object);
      if (!element) return;
      property.set(object, type == "@\"NSArray\"" ? decodeArrayWithElementClass(element, value)
                                                  : decodeDictionaryWithElementClass(element, value));
      return;
    }
    if (!isEncodedClass(type)) return;
    const DTClass* cls = DTClass::named(classNameOfEncoding(type));
    // The first lookup can miss a typed number class whose record is not registered yet;
    // classForTypeName registers those records and looks again.
    if (!cls) cls = classForTypeName(type);
    if (!cls) return;
    // A text property takes only text: any other kind leaves it unset.
    if (cls == &DTClass::NSString() && !value.isString()) return;
    property.set(object, decodeWithClass(cls, nullptr, value));
    return;
  }

  // A JSON number reaches the setter without any narrowing here, while a text goes through
  // scalarFromText: "12" for type i sets 12. Other kinds, such as an array, leave the scalar
  // alone.
  if (value.isNumber()) {
    property.set(object, value);
  } else if (const std::string* text = value.asString()) {
    ns::Value number = scalarFromText(type[0], *text);
    if (!number.isNil()) property.set(object, number);
  }
}
