/*
 * Implements the untyped value and its string-keyed dictionary on top of one variant, whose
 * alternative decides the kind that every accessor and conversion switches on. Arrays and
 * dictionaries sit in reference-counted boxes, so copying a value copies a pointer, and the
 * mutable accessors copy a shared box before handing it out for writing. Equality first reduces
 * numbers to a few exact forms and otherwise compares by kind, recursing through collections. The
 * dictionary keeps its entries in a vector and, when it grows, adds a hash table of positions that
 * must be brought up to date with each insertion or removal. Failed lookups return a reference to
 * one shared nil.
 */
#include "platform/foundation/Value.h"

#include <atomic>
#include <cmath>
#include <functional>

#include "platform/foundation/Describe.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/SaturatingCast.h"

namespace ns {

namespace {

// Lookups return references, so a miss needs a nil that outlives the call. It is const and shared
// by all callers, which lets lookups be chained through missing keys.
const Value& nilValue() {
  static const auto& nil = processWide<Value>();
  return nil;
}

// Copy-on-write: a box shared with another value is copied before it is changed. The fence pairs
// with the release in the other owner's reference drop, so its last reads happen before our writes.
template <class T>
T* detach(std::shared_ptr<T>& box) {
  // The box must not be empty, since the copy dereferences it. A count of 1 means that this value
  // is the only owner and may write in place; with 2 owners the contents are copied, and the other
  // owner keeps the old box.
  if (box.use_count() != 1) {
    box = std::make_shared<T>(*box);
  } else {
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return box.get();
}

// A number reduced to one of four exact forms for comparison.
struct Number {
  // The form tells which one of the fields below is meaningful; the others keep their defaults.
  enum Form { Signed, Unsigned, Floating, Dec } form = Signed;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
  Decimal dec;
};

// Compares an integer with a double exactly; NaN is handled by the caller.
int compareSignedDouble(std::int64_t i, double d) {
  // The bounds are 2^63 and -2^63, both exact as doubles. They keep the cast below defined: 2^63
  // itself does not fit in the integer, while -2^63 does, hence >= here and < on the next line.
  if (d >= 9223372036854775808.0) return -1;
  if (d < -9223372036854775808.0) return 1;
  // Comparing whole parts as integers avoids rounding i to a double: 9007199254740993 against
  // 9007199254740992.0 gives 1, though i converted to double would look equal. When the whole
  // parts match, the fraction decides: -2 against -2.5 leaves -0.5, so the result is 1.
  double whole = std::trunc(d);
  auto t = static_cast<std::int64_t>(whole);
  if (i != t) return i < t ? -1 : 1;
  double fraction = d - whole;
  return fraction > 0 ? -1 : fraction < 0 ? 1 : 0;
}

// Same method for the unsigned range, with 2^64 as the upper bound. Negative doubles are answered
// before the cast, so the fraction left at the end cannot be negative: 3 against 3.5 gives -1.
int compareUnsignedDouble(std::uint64_t u, double d) {
  if (d >= 18446744073709551616.0) return -1;
  if (d < 0) return 1;
  double whole = std::trunc(d);
  auto t = static_cast<std::uint64_t>(whole);
  if (u != t) return u < t ? -1 : 1;
  return d - whole > 0 ? -1 : 0;
}

// Brings either side to decimal once numbersEqual has found a decimal among the two. NaN is
// filtered out before this is called.
Decimal decimalOf(const Number& n) {
  switch (n.form) {
    case Number::Signed:
      return Decimal(static_cast<long long>(n.i));
    case Number::Unsigned:
      return Decimal(static_cast<unsigned long long>(n.u));
    case Number::Floating:
      return Decimal::fromDouble(n.d);
    case Number::Dec:
      return n.dec;
  }
  return Decimal();
}

// The order of the cases matters: a decimal on either side forces a decimal comparison, then a
// double forces an integer-with-double one, and only then are two integers left. NaN equals NaN
// here, unlike with ==, so a collection holding NaN still equals its copy.
bool numbersEqual(const Number& a, const Number& b) {
  if (a.form == Number::Dec || b.form == Number::Dec) {
    if (a.form == Number::Floating && std::isnan(a.d))
      return b.form == Number::Floating && std::isnan(b.d);
    if (b.form == Number::Floating && std::isnan(b.d)) return false;
    return decimalOf(a) == decimalOf(b);
  }
  if (a.form == Number::Floating || b.form == Number::Floating) {
    if (a.form == Number::Floating && b.form == Number::Floating) {
      return a.d == b.d || (std::isnan(a.d) && std::isnan(b.d));
    }
    const Number& f = a.form == Number::Floating ? a : b;
    const Number& n = a.form == Number::Floating ? b : a;
    if (std::isnan(f.d)) return false;
    return n.form == Number::Signed ? compareSignedDouble(n.i, f.d) == 0
                                    : compareUnsignedDouble(n.u, f.d) == 0;
  }
  if (a.form == b.form) return a.form == Number::Signed ? a.i == b.i : a.u == b.u;
  const Number& s = a.form == Number::Signed ? a : b;
  const Number& u = a.form == Number::Signed ? b : a;
  // The sign test must come first: -1 cast to unsigned is 2^64-1 and would match that unsigned
  // value.
  return s.i >= 0 && static_cast<std::uint64_t>(s.i) == u.u;
}

}  // namespace

// Boxing the contents is what makes later copies of the value cheap; the box is split only by
// mutableArray or mutableDictionary.
Value::Value(Array a) : v_(std::make_shared<Array>(std::move(a))) {}
Value::Value(Dictionary d) : v_(std::make_shared<Dictionary>(std::move(d))) {}
Value::Value(const Value& other) = default;
Value::Value(Value&& other) noexcept = default;
Value& Value::operator=(const Value& other) = default;
Value& Value::operator=(Value&& other) noexcept = default;
Value::~Value() = default;
Value::Value(ObjectTag, ObjectPtr object) noexcept {
  // With a null pointer the storage stays at its first alternative, so the kind is Nil and not
  // Object.
  if (object) v_.emplace<ObjectPtr>(std::move(object));
}

bool Value::isNumber() const {
  switch (kind()) {
    case ValueKind::Bool:
    case ValueKind::Integer:
    case ValueKind::Unsigned:
    case ValueKind::Double:
    case ValueKind::Float:
    case ValueKind::Decimal:
      return true;
    default:
      return false;
  }
}

const Data* Value::asData() const {
  auto* box = std::get_if<DataBox>(&v_);
  return box ? box->get() : nullptr;
}

std::optional<Date> Value::asDate() const {
  if (auto* d = std::get_if<Date>(&v_)) return *d;
  return std::nullopt;
}

std::optional<Decimal> Value::asDecimal() const {
  if (auto* d = std::get_if<Decimal>(&v_)) return *d;
  return std::nullopt;
}

// Reads the box without detaching it. The pointer is borrowed: do not keep it past an assignment
// to this value or its destruction.
const Array* Value::asArray() const {
  auto* box = std::get_if<ArrayBox>(&v_);
  return box ? box->get() : nullptr;
}

const Dictionary* Value::asDictionary() const {
  auto* box = std::get_if<DictionaryBox>(&v_);
  return box ? box->get() : nullptr;
}

ObjectPtr Value::asObject() const {
  auto* p = std::get_if<ObjectPtr>(&v_);
  return p ? *p : nullptr;
}

// Fetch the pointer again after copying this value. The copy shares the box, so a write through an
// older pointer would skip detach and show up in the copy too.
Array* Value::mutableArray() {
  auto* box = std::get_if<ArrayBox>(&v_);
  return box ? detach(*box) : nullptr;
}

Dictionary* Value::mutableDictionary() {
  auto* box = std::get_if<DictionaryBox>(&v_);
  return box ? detach(*box) : nullptr;
}

// The reference points into the dictionary's own storage when the key is found, so it must not be
// kept across a change to that dictionary.
const Value& Value::objectForKey(std::string_view key) const {
  const Dictionary* d = asDictionary();
  return d ? d->objectForKey(key) : nilValue();
}

const Value& Value::objectAtIndex(std::size_t index) const {
  const Array* a = asArray();
  return a && index < a->size() ? (*a)[index] : nilValue();
}

std::size_t Value::count() const {
  if (const Array* a = asArray()) return a->size();
  if (const Dictionary* d = asDictionary()) return d->count();
  return 0;
}

int Value::intValue() const {
  switch (kind()) {
    case ValueKind::Bool:
      return std::get<bool>(v_) ? 1 : 0;
    case ValueKind::Integer:
      // Keeps the low 32 bits: 4294967297 (2^32 + 1) gives 1. The floating-point cases below clamp
      // instead, so 3e9 gives 2147483647.
      return static_cast<int>(std::get<std::int64_t>(v_));
    case ValueKind::Unsigned:
      return static_cast<int>(std::get<std::uint64_t>(v_));
    case ValueKind::Double:
      return saturatingCast<int>(std::get<double>(v_));
    case ValueKind::Float:
      return saturatingCast<int>(std::get<float>(v_));
    case ValueKind::Decimal:
      return std::get<Decimal>(v_).intValue();
    case ValueKind::String:
      return text::intValue(std::get<std::string>(v_));
    default:
      return 0;
  }
}

long long Value::longLongValue() const {
  switch (kind()) {
    case ValueKind::Bool:
      return std::get<bool>(v_) ? 1 : 0;
    case ValueKind::Integer:
      return std::get<std::int64_t>(v_);
    case ValueKind::Unsigned:
      // Values of the Unsigned kind above the signed range wrap to negative: 2^64-1 gives -1.
      return static_cast<long long>(std::get<std::uint64_t>(v_));
    case ValueKind::Double:
      return saturatingCast<long long>(std::get<double>(v_));
    case ValueKind::Float:
      return saturatingCast<long long>(std::get<float>(v_));
    case ValueKind::Decimal:
      return std::get<Decimal>(v_).longLongValue();
    case ValueKind::String:
      return text::longLongValue(std::get<std::string>(v_));
    default:
      return 0;
  }
}

unsigned long long Value::unsignedLongLongValue() const {
  switch (kind()) {
    case ValueKind::Bool:
      return std::get<bool>(v_) ? 1 : 0;
    case ValueKind::Integer:
      // A negative integer wraps modulo 2^64, so -1 gives 2^64-1.
      return static_cast<unsigned long long>(std::get<std::int64_t>(v_));
    case ValueKind::Unsigned:
      return std::get<std::uint64_t>(v_);
    case ValueKind::Double:
      return saturatingCast<unsigned long long>(std::get<double>(v_));
    case ValueKind::Float:
      return saturatingCast<unsigned long long>(std::get<float>(v_));
    case ValueKind::Decimal:
      return std::get<Decimal>(v_).unsignedLongLongValue();
    case ValueKind::String:
      return text::unsignedLongLongValue(std::get<std::string>(v_));
    default:
      return 0;
  }
}

double Value::doubleValue() const {
  switch (kind()) {
    case ValueKind::Bool:
      return std::get<bool>(v_) ? 1 : 0;
    case ValueKind::Integer:
      // Integers beyond 2^53 may round: 9007199254740993 becomes 9007199254740992. That is why
      // isEqual does not compare integers through this method.
      return static_cast<double>(std::get<std::int64_t>(v_));
    case ValueKind::Unsigned:
      return static_cast<double>(std::get<std::uint64_t>(v_));
    case ValueKind::Double:
      return std::get<double>(v_);
    case ValueKind::Float:
      return std::get<float>(v_);
    case ValueKind::Decimal:
      return std::get<Decimal>(v_).doubleValue();
    case ValueKind::String:
      return text::doubleValue(std::get<std::string>(v_));
    default:
      return 0;
  }
}

// Floats and strings have their own paths; the other kinds go through doubleValue and are then
// narrowed.
float Value::floatValue() const {
  switch (kind()) {
    case ValueKind::Float:
      return std::get<float>(v_);
    case ValueKind::String:
      return text::floatValue(std::get<std::string>(v_));
    default: {
      // Out of float's range the conversion gives infinity, as the processor does.
      double d = doubleValue();
      // Only finite values are tested, so NaN and infinities go straight to the cast. 1e39 gives
      // infinity and -1e39 negative infinity.
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) {
        return d > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
      }
      return static_cast<float>(d);
    }
  }
}

bool Value::boolValue() const {
  switch (kind()) {
    case ValueKind::Bool:
      return std::get<bool>(v_);
    case ValueKind::Integer:
      return std::get<std::int64_t>(v_) != 0;
    case ValueKind::Unsigned:
      return std::get<std::uint64_t>(v_) != 0;
    case ValueKind::Double:
      return std::get<double>(v_) != 0;
    case ValueKind::Float:
      return std::get<float>(v_) != 0;
    case ValueKind::Decimal:
      return std::get<Decimal>(v_).boolValue();
    case ValueKind::String:
      return text::boolValue(std::get<std::string>(v_));
    default:
      return false;
  }
}

Decimal Value::decimalValue() const {
  switch (kind()) {
    case ValueKind::Bool:
      return Decimal(std::get<bool>(v_) ? 1 : 0);
    case ValueKind::Integer:
      return Decimal(static_cast<long long>(std::get<std::int64_t>(v_)));
    case ValueKind::Unsigned:
      return Decimal(static_cast<unsigned long long>(std::get<std::uint64_t>(v_)));
    case ValueKind::Double:
      return Decimal::fromDouble(std::get<double>(v_));
    case ValueKind::Float:
      // Goes through the float's own text because widening to double would expose its binary
      // error: 0.1f would become 0.10000000149... instead of 0.1.
      return Decimal::decimalNumberWithString(text::stringFromFloat(std::get<float>(v_)));
    case ValueKind::Decimal:
      return std::get<Decimal>(v_);
    case ValueKind::String:
      return Decimal::decimalNumberWithString(std::get<std::string>(v_));
    default:
      return Decimal();
  }
}

std::string Value::stringValue() const {
  switch (kind()) {
    case ValueKind::Nil:
      return std::string();
    case ValueKind::String:
      return std::get<std::string>(v_);
    default:
      // Numbers, the null singleton, collections and objects all take their text from describe;
      // only nil and strings are answered here.
      return describe(*this);
  }
}

namespace {

// Gives the exact form that numbersEqual works on, or nullopt for a non-number. A bool becomes the
// signed integer 1 or 0. A float is widened without loss, so 0.5f equals 0.5 but 0.1f does not
// equal the double 0.1.
std::optional<Number> numberOf(const Value& v) {
  Number n;
  switch (v.kind()) {
    case ValueKind::Bool:
    case ValueKind::Integer:
      n.i = v.longLongValue();
      return n;
    case ValueKind::Unsigned:
      n.form = Number::Unsigned;
      n.u = v.unsignedLongLongValue();
      return n;
    case ValueKind::Double:
    case ValueKind::Float:
      n.form = Number::Floating;
      n.d = v.doubleValue();
      return n;
    case ValueKind::Decimal:
      n.form = Number::Dec;
      n.dec = *v.asDecimal();
      return n;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool Value::isEqual(const Value& other) const {
  // Numbers come before the kind check because different kinds may be equal, such as true and 1.0.
  // If only one side is a number, its partner has no numeric form and the result is false.
  if (isNumber() || other.isNumber()) {
    auto a = numberOf(*this), b = numberOf(other);
    return a && b && numbersEqual(*a, *b);
  }
  if (kind() != other.kind()) return false;
  switch (kind()) {
    case ValueKind::Nil:
    case ValueKind::Null:
      return true;
    case ValueKind::String:
      return std::get<std::string>(v_) == std::get<std::string>(other.v_);
    case ValueKind::Data:
      return *asData() == *other.asData();
    case ValueKind::Date:
      return std::get<Date>(v_) == std::get<Date>(other.v_);
    case ValueKind::Array: {
      const Array& a = *asArray();
      const Array& b = *other.asArray();
      // Copies that still share a box are equal without visiting their elements.
      if (&a == &b) return true;
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        if (!a[i].isEqual(b[i])) return false;
      }
      return true;
    }
    case ValueKind::Dictionary:
      return *asDictionary() == *other.asDictionary();
    case ValueKind::Object:
      return std::get<ObjectPtr>(v_) == std::get<ObjectPtr>(other.v_);
    default:
      return false;
  }
}

// Dictionary ------------------------------------------------------------------------------------

namespace {

// The table exists exactly when there are more entries than this; indexOf takes an empty slots_ as
// the sign to search linearly.
constexpr std::size_t kIndexThreshold = 8;  // linear search is faster below this

std::size_t hashKey(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace

// Goes through setObject so that duplicates and nil values follow the same rules as later
// insertions.
Dictionary::Dictionary(std::initializer_list<Entry> entries) {
  entries_.reserve(entries.size());
  for (const Entry& e : entries) setObject(e.first, e.second);
}

Dictionary::Dictionary(const Dictionary& other) = default;
Dictionary::Dictionary(Dictionary&& other) noexcept = default;
Dictionary& Dictionary::operator=(const Dictionary& other) = default;
Dictionary& Dictionary::operator=(Dictionary&& other) noexcept = default;
Dictionary::~Dictionary() = default;

// With a table, probing starts at the key's hash and moves on one slot at a time, wrapping at the
// end, until it meets the key or an empty slot. The loop ends because the table has at least twice
// as many slots as entries. The mask works only while the size is a power of two.
std::size_t Dictionary::indexOf(std::string_view key) const {
  if (slots_.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].first == key) return i;
    }
    return entries_.size();
  }
  std::size_t mask = slots_.size() - 1;
  for (std::size_t s = hashKey(key) & mask;; s = (s + 1) & mask) {
    std::uint32_t slot = slots_[s];
    if (slot == 0) return entries_.size();
    if (entries_[slot - 1].first == key) return slot - 1;
  }
}

// The entry must already be in entries_, its key not yet in the table, and a slot must be free.
// Duplicates are not looked for here.
void Dictionary::indexInsert(std::size_t position) {
  std::size_t mask = slots_.size() - 1;
  std::size_t s = hashKey(entries_[position].first) & mask;
  while (slots_[s] != 0) s = (s + 1) & mask;
  // Stored plus one because 0 marks an empty slot, so position + 1 must fit in 32 bits.
  slots_[s] = static_cast<std::uint32_t>(position + 1);
}

void Dictionary::rebuildIndex() {
  if (entries_.size() <= kIndexThreshold) {
    slots_.clear();
    return;
  }
  // Doubling from 16 keeps a power of two with at most half the slots used: 9 entries need 18
  // slots and get 32, and the 17th entry needs 34 and gets 64.
  std::size_t capacity = 16;
  while (capacity < entries_.size() * 2) capacity *= 2;
  slots_.assign(capacity, 0);
  for (std::size_t i = 0; i < entries_.size(); ++i) indexInsert(i);
}

const Value& Dictionary::objectForKey(std::string_view key) const {
  const Value* v = find(key);
  return v ? *v : nilValue();
}

const Value* Dictionary::find(std::string_view key) const {
  std::size_t i = indexOf(key);
  return i < entries_.size() ? &entries_[i].second : nullptr;
}

// The pointer lasts until an entry is added or removed. Do not assign nil through it: that
// bypasses setObject, which would have removed the key.
Value* Dictionary::findMutable(std::string_view key) {
  std::size_t i = indexOf(key);
  return i < entries_.size() ? &entries_[i].second : nullptr;
}

void Dictionary::setObject(std::string key, Value value) {
  if (value.isNil()) {
    removeObjectForKey(key);
    return;
  }
  std::size_t i = indexOf(key);
  if (i < entries_.size()) {
    entries_[i].second = std::move(value);
    return;
  }
  // Append first, since indexInsert and rebuildIndex read the key from entries_. Crossing the
  // threshold finds an empty table, which counts as too small and so is built from scratch.
  entries_.emplace_back(std::move(key), std::move(value));
  if (entries_.size() > kIndexThreshold) {
    if (slots_.size() < entries_.size() * 2)
      rebuildIndex();
    else
      indexInsert(entries_.size() - 1);
  }
}

void Dictionary::removeObjectForKey(std::string_view key) {
  std::size_t i = indexOf(key);
  if (i == entries_.size()) return;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  // Erasing shifts each later entry down by one, so the positions in the table are stale.
  // Rebuilding also leaves no gap in a probe chain and drops the table once 8 entries remain.
  // Removal therefore takes time linear in the size.
  rebuildIndex();
}

void Dictionary::removeAllObjects() {
  entries_.clear();
  // The table must go with the entries, or its positions would point past the end of the vector.
  slots_.clear();
}

// Values from the other dictionary win for keys in both, while new keys are appended in its order.
void Dictionary::addEntriesFromDictionary(const Dictionary& other) {
  for (const Entry& e : other) setObject(e.first, e.second);
}

std::vector<std::string> Dictionary::allKeys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const Entry& e : entries_) keys.push_back(e.first);
  return keys;
}

std::vector<Value> Dictionary::allValues() const {
  std::vector<Value> values;
  values.reserve(entries_.size());
  for (const Entry& e : entries_) values.push_back(e.second);
  return values;
}

bool Dictionary::operator==(const Dictionary& other) const {
  if (this == &other) return true;
  // Keys are unique, so with equal counts, finding each of our keys in the other dictionary is
  // enough; no second pass the other way is needed.
  if (count() != other.count()) return false;
  for (const Entry& e : entries_) {
    const Value* v = other.find(e.first);
    if (!v || !v->isEqual(e.second)) return false;
  }
  return true;
}

}  // namespace ns
