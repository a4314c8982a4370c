/*
 * Wraps platform numbers in DTNumber and its typed subclasses, and gives each class the record by
 * which the decoder and encoder find it. The initWith functions wrap a C value as a plain
 * DTNumber. The typed factories convert their input through one of those functions and then move
 * the number into an instance of their own class. Class records are created and registered on
 * first use.
 */
#include "paylane/rpc/DTNumber.h"

#include <cstdint>

// The char and short variants widen to int first, so the value is stored as a number and not as a
// character.
std::shared_ptr<DTNumber> DTNumber::initWithChar(signed char v) { return make<DTNumber>(ns::Value(static_cast<int>(v))); }
std::shared_ptr<DTNumber> DTNumber::initWithUnsignedChar(unsigned char v) { return make<DTNumber>(ns::Value(static_cast<int>(v))); }
std::shared_ptr<DTNumber> DTNumber::initWithShort(short v) { return make<DTNumber>(ns::Value(static_cast<int>(v))); }
std::shared_ptr<DTNumber> DTNumber::initWithUnsignedShort(unsigned short v) { return make<DTNumber>(ns::Value(static_cast<int>(v))); }
std::shared_ptr<DTNumber> DTNumber::initWithInt(int v) { return make<DTNumber>(ns::Value(v)); }
std::shared_ptr<DTNumber> DTNumber::initWithUnsignedInt(unsigned v) { return make<DTNumber>(ns::Value(v)); }
std::shared_ptr<DTNumber> DTNumber::initWithLong(long v) { return make<DTNumber>(ns::Value(v)); }
std::shared_ptr<DTNumber> DTNumber::initWithUnsignedLong(unsigned long v) { return make<DTNumber>(ns::Value(v)); }
std::shared_ptr<DTNumber> DTNumber::initWithLongLong(long long v) { return make<DTNumber>(ns::Value(v)); }
std::shared_ptr<DTNumber> DTNumber::initWithUnsignedLongLong(unsigned long long v) { return make<DTNumber>(ns::Value(v)); }
std::shared_ptr<DTNumber> DTNumber::initWithFloat(float v) { return make<DTNumber>(ns::Value(v)); }
std::shared_ptr<DTNumber> DTNumber::initWithDouble(double v) { return make<DTNumber>(ns::Value(v)); }
std::shared_ptr<DTNumber> DTNumber::initWithBool(bool v) { return make<DTNumber>(ns::Value(v)); }

const DTClass& DTNumber::classRecord() {
  // The static initializer runs once, even when threads race to it. The record is never deleted,
  // so references to it stay valid for the life of the process.
  static const DTClass& cls = [] () -> const DTClass& {
    auto* c = new DTClass("DTNumber", &DTClass::NSObject(), [] { return std::make_shared<DTNumber>(); });
    // The casts are unchecked: the accessors may only be given a DTNumber or a subclass of it.
    // Subclass records add no property of their own and rely on this one through their superclass.
    c->addProperty({"number", "@\"NSNumber\"",
                    [](const ns::Object& o) { return static_cast<const DTNumber&>(o).number(); },
                    [](ns::Object& o, const ns::Value& v) { static_cast<DTNumber&>(o).setNumber(v); }});
    DTClass::registerClass(*c);
    return *c;
  }();
  return cls;
}

int DTNumber::compare(const DTNumber& other) const {
  const ns::Value& a = number_;
  const ns::Value& b = other.number_;
  if (a.isEqual(b)) return 0;
  // Integers are compared as integers, because a double cannot tell 9007199254740993 from
  // 9007199254740992. One floating operand is enough to send both to the double comparison.
  bool integral = a.kind() != ns::ValueKind::Double && a.kind() != ns::ValueKind::Float &&
                  b.kind() != ns::ValueKind::Double && b.kind() != ns::ValueKind::Float;
  if (integral) {
    if (a.kind() == ns::ValueKind::Unsigned || b.kind() == ns::ValueKind::Unsigned) {
      if (a.kind() == ns::ValueKind::Unsigned && b.kind() == ns::ValueKind::Unsigned)
        return a.unsignedLongLongValue() < b.unsignedLongLongValue() ? -1 : 1;
      // With Unsigned on one side only, that side counts as greater without a look at the values.
      // This relies on the kind being kept for values above the signed 64-bit range.
      return a.kind() == ns::ValueKind::Unsigned ? 1 : -1;
    }
    return a.longLongValue() < b.longLongValue() ? -1 : 1;
  }
  double x = a.doubleValue(), y = b.doubleValue();
  // If either side is NaN both tests fail and the result is 0.
  return x < y ? -1 : (x > y ? 1 : 0);
}

namespace {

bool numberOrText(const ns::Value& v) { return v.isNumber() || v.isString(); }

template <class T>
const DTClass& typedRecord(const char* name) {
  // Naming DTNumber's record as the superclass creates and registers that record first if needed.
  // It is also what makes the typed classes siblings, which the decoder's subclass tests depend
  // on.
  auto* c = new DTClass(name, &DTNumber::classRecord(), [] { return std::make_shared<T>(); });
  DTClass::registerClass(*c);
  return *c;
}

template <class T>
std::shared_ptr<T> wrap(const std::shared_ptr<DTNumber>& n) {
  // The initWith functions return a plain DTNumber, so the number is copied into a new T, whose
  // modelClass then reports the typed record.
  auto t = std::make_shared<T>();
  t->setNumber(n->number());
  return t;
}

}  // namespace

// The make argument is an expression over the parameter v and is evaluated only after the kind
// check, so null, dates and containers give nullptr without being converted. The class name also
// becomes the name under which the record is registered.
#define DT_TYPED_NUMBER_IMPL(Name, factory, make)                                  \
  const DTClass& Name::classRecord() {                                            \
    static const DTClass& cls = typedRecord<Name>(#Name);                         \
    return cls;                                                                   \
  }                                                                               \
  std::shared_ptr<Name> Name::factory(const ns::Value& v) {                       \
    if (!numberOrText(v)) return nullptr;                                         \
    return wrap<Name>(make);                                                      \
  }

// The narrow types keep the low bits of the int value. For DTByte 300 gives 44 and -1 gives 255;
// for DTCharacter 65601 gives 65, held as a number; for DTShort 40000 gives -25536. DTLong reads
// 64 bits, so it does not pass through int.
DT_TYPED_NUMBER_IMPL(DTBoolean, booleanWithObject, initWithBool(v.boolValue()))
DT_TYPED_NUMBER_IMPL(DTByte, byteWithObject, initWithUnsignedChar(static_cast<unsigned char>(v.intValue() & 0xff)))
DT_TYPED_NUMBER_IMPL(DTCharacter, characterWithObject,
                     initWithUnsignedShort(static_cast<unsigned short>(v.intValue() & 0xffff)))
DT_TYPED_NUMBER_IMPL(DTShort, shortWithObject, initWithShort(static_cast<short>(static_cast<std::uint16_t>(v.intValue()))))
DT_TYPED_NUMBER_IMPL(DTInteger, integerWithObject, initWithInt(v.intValue()))
DT_TYPED_NUMBER_IMPL(DTLong, longWithObject, initWithLongLong(v.longLongValue()))
DT_TYPED_NUMBER_IMPL(DTFloat, floatWithObject, initWithFloat(v.floatValue()))
DT_TYPED_NUMBER_IMPL(DTDouble, doubleWithObject, initWithDouble(v.doubleValue()))

#undef DT_TYPED_NUMBER_IMPL
