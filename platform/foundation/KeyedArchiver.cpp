/*
 * Converts a value tree to a marked property list and back by two mirrored recursive walks. A
 * Coding object is written by its own encodeWithCoder, which calls back into the archiver, and
 * rebuilt by the factory registered for its class name, which calls back into the unarchiver. In
 * both directions fields_ points at the dictionary of the object being handled and is saved and
 * restored around nested ones. The first failure is remembered, makes the remaining steps give
 * nil, and discards the whole result. Factories sit in one registry guarded by a mutex and must be
 * registered before their classes are decoded.
 */
#include "platform/foundation/KeyedArchiver.h"

#include <charconv>
#include <map>
#include <mutex>

#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/PropertyList.h"

namespace ns {
namespace {

// The archive is a property-list dictionary {"$archiver": kMarker, "$version": 1, "$top": item}.
// Items are property-list values, except:
//   null                 -> {"$null": true}
//   unsigned above 2^63  -> {"$unsigned": "<digits>"}
//   decimal              -> {"$decimal": "<text>"}
//   object               -> {"$class": "<className>", <field>: item, ...}
// and dictionary keys (and field names) starting with "$" get one more "$", so that every "$" key
// left is one of the markers above.
constexpr const char* kMarker = "H5KeyedArchive";
// Unarchiving accepts exactly this number, so raising it makes existing archives read as nil.
constexpr int kVersion = 1;
// Objects and collections nested deeper than this are refused (the property list adds its own
// levels around the top item).
constexpr int kMaxDepth = PropertyList::kMaxDepth - 4;

// "$class" becomes "$$class" and "$$x" becomes "$$$x"; decode strips one "$" again. A field or key
// named like a marker therefore cannot overwrite or imitate one.
std::string escapeKey(const std::string& key) {
  return !key.empty() && key[0] == '$' ? "$" + key : key;
}

struct Registry {
  std::mutex mutex;
  std::map<std::string, KeyedUnarchiver::Factory, std::less<>> factories;
};

Registry& registry() {
  static auto& instance = processWide<Registry>();
  return instance;
}

// Returns a copy, so the lock is free again before the factory runs. A factory that decodes nested
// objects comes back here, and the mutex is not recursive.
KeyedUnarchiver::Factory factoryFor(const std::string& className) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.factories.find(className);
  return it == r.factories.end() ? nullptr : it->second;
}

// The result has exactly one entry, which decode relies on to recognise the null, unsigned and
// decimal markers.
Dictionary marker(const char* key, Value value) {
  Dictionary d;
  d.setObject(key, std::move(value));
  return d;
}

}  // namespace

// ---- archiving ----

std::optional<Data> KeyedArchiver::archivedDataWithRootObject(const Value& root, Error* error) {
  KeyedArchiver archiver;
  Value top = root.isNil() ? Value() : archiver.encode(root);
  // Set here rather than left to encode, whose message for nil speaks of a collection.
  if (root.isNil()) archiver.failure_ = "nil root object";
  if (archiver.failure_) {
    if (error) {
      Dictionary info;
      info.setObject(LocalizedDescriptionKey,
                     Value("The object could not be archived: " + *archiver.failure_));
      *error = Error(CocoaErrorDomain, PropertyListWriteInvalidError, std::move(info));
    }
    return std::nullopt;
  }
  Dictionary archive;
  archive.setObject("$archiver", Value(kMarker));
  archive.setObject("$version", Value(kVersion));
  archive.setObject("$top", std::move(top));
  return PropertyList::dataWithPropertyList(Value(std::move(archive)), PropertyListFormat::Binary,
                                            error);
}

// Returns the property-list form of a value, or nil with failure_ set. Callers must check
// failure_, not the result, and stop there, so the first reason is the one reported.
Value KeyedArchiver::encode(const Value& value) {
  if (failure_) return {};
  // A collection or object that contains itself would recurse without end; the limit turns that
  // into an ordinary failure.
  if (depth_ >= kMaxDepth) {
    failure_ = "nesting too deep (a reference cycle?)";
    return {};
  }
  // Lowers the depth on each way out, so siblings are measured from the same level.
  struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(++d) {}
    ~DepthGuard() { --depth; }
  } guard(depth_);

  switch (value.kind()) {
    case ValueKind::Nil:
      failure_ = "nil inside a collection";
      return {};
    case ValueKind::Null:
      return Value(marker("$null", Value(true)));
    case ValueKind::Unsigned:
      return Value(marker("$unsigned", Value(value.stringValue())));
    case ValueKind::Decimal:
      return Value(marker("$decimal", Value(value.asDecimal()->stringValue())));
    case ValueKind::Array: {
      Array items;
      items.reserve(value.count());
      for (const Value& item : *value.asArray()) {
        items.push_back(encode(item));
        if (failure_) return {};
      }
      return Value(std::move(items));
    }
    case ValueKind::Dictionary: {
      Dictionary entries;
      for (const auto& [key, item] : *value.asDictionary()) {
        entries.setObject(escapeKey(key), encode(item));
        if (failure_) return {};
      }
      return Value(std::move(entries));
    }
    case ValueKind::Object: {
      ObjectPtr object = value.asObject();
      auto coding = std::dynamic_pointer_cast<Coding>(object);
      if (!coding) {
        failure_ = "object of class " + object->className() + " does not encode itself";
        return {};
      }
      Dictionary fields;
      fields.setObject("$class", Value(object->className()));
      // Encoding a nested object points fields_ at that object's own dictionary. Restoring the
      // outer one afterwards lets the parent's later fields land in the parent.
      Dictionary* outer = fields_;
      fields_ = &fields;
      coding->encodeWithCoder(*this);
      fields_ = outer;
      if (failure_) return {};
      return Value(std::move(fields));
    }
    default:
      return value;  // strings, numbers, booleans, data and dates are property-list values already
  }
}

// Outside encodeWithCoder fields_ is null and the call does nothing. An object inside the field
// re-enters encode. Since encodeWithCoder returns nothing, a failure travels through failure_,
// which the enclosing encode checks when the object is done.
void KeyedArchiver::encodeObject(const Value& object, const std::string& key) {
  if (!fields_ || object.isNil()) return;
  Dictionary* fields = fields_;
  Value encoded = encode(object);
  if (!failure_) fields->setObject(escapeKey(key), std::move(encoded));
}

void KeyedArchiver::encodeBool(bool value, const std::string& key) {
  encodeObject(Value(value), key);
}
void KeyedArchiver::encodeInt(int value, const std::string& key) {
  encodeObject(Value(value), key);
}
void KeyedArchiver::encodeInteger(long long value, const std::string& key) {
  encodeObject(Value(value), key);
}
void KeyedArchiver::encodeInt64(std::int64_t value, const std::string& key) {
  encodeObject(Value(static_cast<long long>(value)), key);
}
void KeyedArchiver::encodeFloat(float value, const std::string& key) {
  encodeObject(Value(value), key);
}
void KeyedArchiver::encodeDouble(double value, const std::string& key) {
  encodeObject(Value(value), key);
}

// ---- unarchiving ----

void KeyedUnarchiver::registerClass(const std::string& className, Factory factory) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.factories[className] = std::move(factory);
}

void KeyedUnarchiver::unregisterClass(const std::string& className) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.factories.erase(className);
}

Value KeyedUnarchiver::unarchiveObjectWithData(const Data& data) {
  Value archive = PropertyList::propertyListWithData(data);
  const std::string* archiver = archive["$archiver"].asString();
  // All three entries the archiver writes must be there and nothing else, so another program's
  // property list is turned away before any factory runs.
  if (!archiver || *archiver != kMarker || !archive["$version"].isNumber() ||
      archive["$version"].integerValue() != kVersion || archive.count() != 3)
    return {};
  KeyedUnarchiver unarchiver;
  Value root = unarchiver.decode(archive["$top"]);
  // A failure deep inside discards the parts already rebuilt instead of returning a partial tree.
  return unarchiver.failed_ ? Value() : root;
}

// Reverses encode. Nil counts as corruption here, because encode writes null as a marker and
// refuses nil; a field that may be absent has to be tested before calling this.
Value KeyedUnarchiver::decode(const Value& archived) {
  if (failed_ || archived.isNil() || depth_ >= kMaxDepth) {
    failed_ = true;
    return {};
  }
  struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(++d) {}
    ~DepthGuard() { --depth; }
  } guard(depth_);

  if (const Array* items = archived.asArray()) {
    Array out;
    out.reserve(items->size());
    for (const Value& item : *items) {
      out.push_back(decode(item));
      if (failed_) return {};
    }
    return Value(std::move(out));
  }
  const Dictionary* entries = archived.asDictionary();
  if (!entries) return archived;

  // A user's own one-entry dictionary with the key "$null" was stored under "$$null", so it is not
  // mistaken for a marker.
  if (entries->count() == 1) {
    if (entries->contains("$null")) return Value::null();
    if (const std::string* digits = (*entries)["$unsigned"].asString()) {
      unsigned long long n = 0;
      auto [end, status] = std::from_chars(digits->data(), digits->data() + digits->size(), n);
      // The whole text must be digits that fit 64 bits: "12x" stops early and fails on the end
      // pointer, while 18446744073709551616, one past the maximum, fails on the status.
      if (status == std::errc() && end == digits->data() + digits->size()) return Value(n);
      failed_ = true;
      return {};
    }
    if (const std::string* text = (*entries)["$decimal"].asString()) {
      Decimal d = Decimal::decimalNumberWithString(*text);
      // NaN is also what unreadable text yields, so it is accepted only when the text says exactly
      // "NaN".
      if (!d.isNaN() || *text == "NaN") return Value(d);
      failed_ = true;
      return {};
    }
  }
  if (const Value* className = entries->find("$class")) {
    const std::string* name = className->asString();
    Factory factory = name ? factoryFor(*name) : nullptr;
    if (!factory) {
      failed_ = true;
      return {};
    }
    // Besides "$class", names starting with a single "$" are refused before the factory runs,
    // since the archiver would have escaped them.
    for (const auto& [key, item] : *entries) {
      if (key != "$class" && key[0] == '$' && key.compare(0, 2, "$$") != 0) {
        failed_ = true;
        return {};
      }
    }
    // The factory reads its fields through fields_, and decoding a nested object repoints it;
    // restoring it lets the outer factory go on reading its own fields.
    const Dictionary* outer = fields_;
    fields_ = entries;
    ObjectPtr object = factory(*this);
    fields_ = outer;
    // failed_ is tested as well as the pointer: a factory may return an object although one of its
    // nested values failed to decode.
    if (!object || failed_) {
      failed_ = true;
      return {};
    }
    return Value(std::move(object));
  }
  Dictionary out;
  for (const auto& [key, item] : *entries) {
    // "$$x" turns back into "$x", while a lone "$x" rejects the archive.
    std::string plain = key;
    if (!plain.empty() && plain[0] == '$') {
      if (plain.compare(0, 2, "$$") != 0) {  // a marker this version does not know
        failed_ = true;
        return {};
      }
      plain.erase(0, 1);
    }
    out.setObject(std::move(plain), decode(item));
    if (failed_) return {};
  }
  return Value(std::move(out));
}

// Applies the same escaping as the archiver, so callers pass plain names. Outside a factory it
// refers to a shared nil, which lets the result be a reference in both cases.
const Value& KeyedUnarchiver::field(const std::string& key) const {
  static const auto& nil = processWide<Value>();
  return fields_ ? fields_->objectForKey(escapeKey(key)) : nil;
}

bool KeyedUnarchiver::containsValueForKey(const std::string& key) const {
  return !field(key).isNil();
}

Value KeyedUnarchiver::decodeObjectForKey(const std::string& key) {
  const Value& archived = field(key);
  // A missing key must return before decode, which would mark the whole archive as failed.
  if (archived.isNil()) return {};
  return decode(archived);
}

// This and the other number readers look at the stored value directly, without decode, so a wrong
// type gives the default and does not reject the archive.
bool KeyedUnarchiver::decodeBoolForKey(const std::string& key) const {
  const Value& v = field(key);
  return v.isNumber() && v.boolValue();
}
int KeyedUnarchiver::decodeIntForKey(const std::string& key) const {
  const Value& v = field(key);
  return v.isNumber() ? v.intValue() : 0;
}
long long KeyedUnarchiver::decodeIntegerForKey(const std::string& key) const {
  const Value& v = field(key);
  return v.isNumber() ? v.longLongValue() : 0;
}
std::int64_t KeyedUnarchiver::decodeInt64ForKey(const std::string& key) const {
  return decodeIntegerForKey(key);
}
float KeyedUnarchiver::decodeFloatForKey(const std::string& key) const {
  const Value& v = field(key);
  return v.isNumber() ? v.floatValue() : 0.0f;
}
double KeyedUnarchiver::decodeDoubleForKey(const std::string& key) const {
  const Value& v = field(key);
  return v.isNumber() ? v.doubleValue() : 0.0;
}

}  // namespace ns
