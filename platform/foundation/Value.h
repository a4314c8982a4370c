// The one dynamic value type of the system: what the platform keeps as an untyped object
// (nil, the null singleton, numbers, decimals, strings, data, dates, arrays, dictionaries, and
// shared references to objects). Collections have value semantics: a copy is independent, and
// copies are cheap because contents are shared until one side changes them.
// Conversions (intValue, boolValue...) follow the platform's rules for numbers and strings; a
// value of the wrong type reads as absent. Not for typed models: those are classes of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Decimal.h"
#include "platform/foundation/Object.h"

namespace ns {

class Value;
class Dictionary;

using Array = std::vector<Value>;

// The platform's null singleton, distinct from nil (absent).
struct Null {
  bool operator==(const Null&) const = default;
};

enum class ValueKind {
  Nil,
  Null,
  Bool,
  Integer,   // signed 64-bit
  Unsigned,  // unsigned 64-bit (only values above the signed range need it)
  Double,
  Float,  // a number stored from a 32-bit float; its text is the float's own
  Decimal,
  String,
  Data,
  Date,
  Array,
  Dictionary,
  Object,
};

class Value {
 public:
  Value() noexcept = default;  // nil
  Value(std::nullptr_t) noexcept {}
  Value(Null) noexcept : v_(Null{}) {}
  Value(bool b) noexcept : v_(b) {}
  Value(int n) noexcept : v_(static_cast<std::int64_t>(n)) {}
  Value(long n) noexcept : v_(static_cast<std::int64_t>(n)) {}
  Value(long long n) noexcept : v_(static_cast<std::int64_t>(n)) {}
  Value(unsigned n) noexcept : v_(static_cast<std::int64_t>(n)) {}
  Value(unsigned long n) noexcept { setUnsigned(n); }
  Value(unsigned long long n) noexcept { setUnsigned(n); }
  Value(double d) noexcept : v_(d) {}
  Value(float f) noexcept : v_(f) {}
  Value(Decimal d) noexcept : v_(d) {}
  Value(const char* s) {
    if (s) v_ = std::string(s);
  }
  Value(std::string s) noexcept : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Data d) : v_(std::make_shared<const Data>(std::move(d))) {}
  Value(Date d) noexcept : v_(d) {}
  Value(Array a);
  Value(Dictionary d);
  // Out of line: the variant's copy, move and destruction are compiled once, not in every user.
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();
  // A null pointer gives nil.
  template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
  Value(std::shared_ptr<T> object) noexcept : Value(ObjectTag{}, std::move(object)) {}

  static Value null() { return Value(Null{}); }

  ValueKind kind() const { return static_cast<ValueKind>(v_.index()); }
  bool isNil() const { return kind() == ValueKind::Nil; }
  bool isNull() const { return kind() == ValueKind::Null; }
  // Booleans, integers, floating-point numbers and decimals all count as numbers.
  bool isNumber() const;
  bool isBool() const { return kind() == ValueKind::Bool; }
  bool isDecimal() const { return kind() == ValueKind::Decimal; }
  bool isString() const { return kind() == ValueKind::String; }
  bool isData() const { return kind() == ValueKind::Data; }
  bool isDate() const { return kind() == ValueKind::Date; }
  bool isArray() const { return kind() == ValueKind::Array; }
  bool isDictionary() const { return kind() == ValueKind::Dictionary; }
  bool isObject() const { return kind() == ValueKind::Object; }
  // True when not nil, as testing an object pointer is; a NO number is true here (use boolValue()).
  explicit operator bool() const { return !isNil(); }

  // Typed access: nullptr or nullopt when the value holds another type.
  const std::string* asString() const { return std::get_if<std::string>(&v_); }
  const Data* asData() const;
  std::optional<Date> asDate() const;
  std::optional<Decimal> asDecimal() const;
  const Array* asArray() const;
  const Dictionary* asDictionary() const;
  ObjectPtr asObject() const;
  template <class T>
  std::shared_ptr<T> asObject() const {
    return std::dynamic_pointer_cast<T>(asObject());
  }

  // Mutable access to a collection held here; contents shared with copies are copied first.
  Array* mutableArray();
  Dictionary* mutableDictionary();

  // Dictionary lookup; nil for a missing key or when this is not a dictionary.
  const Value& objectForKey(std::string_view key) const;
  const Value& operator[](std::string_view key) const { return objectForKey(key); }
  // Array element; nil when out of range or when this is not an array.
  const Value& objectAtIndex(std::size_t index) const;
  const Value& operator[](std::size_t index) const { return objectAtIndex(index); }
  // Number of entries of a dictionary or elements of an array; 0 for anything else.
  std::size_t count() const;

  // The platform's conversions. Numbers: integers wrap to narrower types as the platform's casts
  // do, floating-point values saturate; a bool is 1 or 0. Strings: leading white space, a sign and
  // the leading digits, clamped on overflow ("12abc" -> 12, "x" -> 0). Anything else gives 0.
  int intValue() const;
  long long integerValue() const { return longLongValue(); }
  long long longLongValue() const;
  unsigned long long unsignedIntegerValue() const { return unsignedLongLongValue(); }
  // A string goes through its signed value and wraps ("-1" -> 2^64-1).
  unsigned long long unsignedLongLongValue() const;
  float floatValue() const;
  double doubleValue() const;
  // Strings: YES when, after white space, signs and zeros, the text starts with Y, y, T, t or 1-9.
  bool boolValue() const;
  Decimal decimalValue() const;
  // Numbers as text (bool "1"/"0", doubles in their shortest round-trip form: 12.5 -> "12.5",
  // 6.0 -> "6"), a string as itself, nil as "", anything else as its description.
  std::string stringValue() const;

  // The platform's isEqual: numbers compare by value across kinds (YES equals 1), strings and
  // data by content, collections element-wise (dictionaries regardless of order), objects by
  // identity. nil equals only nil.
  bool isEqual(const Value& other) const;
  bool operator==(const Value& other) const { return isEqual(other); }

 private:
  friend class Dictionary;
  using ArrayBox = std::shared_ptr<Array>;
  using DictionaryBox = std::shared_ptr<Dictionary>;
  // Bytes are never changed in place, so copies share them.
  using DataBox = std::shared_ptr<const Data>;
  // The order matches ValueKind.
  using Storage =
      std::variant<std::monostate, Null, bool, std::int64_t, std::uint64_t, double, float, Decimal,
                   std::string, DataBox, Date, ArrayBox, DictionaryBox, ObjectPtr>;

  struct ObjectTag {};
  // Out of line, shared by every object type.
  Value(ObjectTag, ObjectPtr object) noexcept;
  void setUnsigned(unsigned long long n) noexcept {
    if (n <= static_cast<unsigned long long>(INT64_MAX))
      v_ = static_cast<std::int64_t>(n);
    else
      v_ = static_cast<std::uint64_t>(n);
  }

  Storage v_;
};

// A dictionary with string keys that keeps its insertion order (which stands in for the platform's
// unspecified enumeration order). Lookups are hashed once the dictionary grows past a few entries.
class Dictionary {
 public:
  using Entry = std::pair<std::string, Value>;
  using const_iterator = std::vector<Entry>::const_iterator;

  Dictionary() = default;
  // Later duplicates replace earlier ones; nil values are left out.
  Dictionary(std::initializer_list<Entry> entries);
  Dictionary(const Dictionary& other);
  Dictionary(Dictionary&& other) noexcept;
  Dictionary& operator=(const Dictionary& other);
  Dictionary& operator=(Dictionary&& other) noexcept;
  ~Dictionary();

  std::size_t count() const { return entries_.size(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // nil when the key is missing.
  const Value& objectForKey(std::string_view key) const;
  const Value& operator[](std::string_view key) const { return objectForKey(key); }
  const Value* find(std::string_view key) const;
  Value* findMutable(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // Sets or replaces; a replaced key keeps its place. A nil value removes the key (a dictionary
  // cannot hold nil).
  void setObject(std::string key, Value value);
  void setValue(std::string key, Value value) { setObject(std::move(key), std::move(value)); }
  void removeObjectForKey(std::string_view key);
  void removeAllObjects();
  void addEntriesFromDictionary(const Dictionary& other);

  std::vector<std::string> allKeys() const;
  std::vector<Value> allValues() const;

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  bool operator==(const Dictionary& other) const;

 private:
  std::size_t indexOf(std::string_view key) const;  // entries_.size() when missing
  void rebuildIndex();
  void indexInsert(std::size_t position);

  std::vector<Entry> entries_;
  // Open-addressing table of entry positions + 1 (0 = empty slot), used above a few entries.
  std::vector<std::uint32_t> slots_;
};

}  // namespace ns
