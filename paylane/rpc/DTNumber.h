// Typed number wrappers for RPC results: a platform number kept with the C type it was made
// from. The decoder produces them for the typed-number return and element classes; the encoder
// writes them as bare numbers in arrays and properties. Not a number class of the platform: a
// DTNumber equals a plain number of the same value, never another DTNumber.
#pragma once

#include <memory>
#include <string>

#include "paylane/rpc/DTClass.h"
#include "platform/foundation/Value.h"

class DTNumber : public DTModel {
 public:
  DTNumber() = default;
  static std::shared_ptr<DTNumber> initWithChar(signed char v);
  static std::shared_ptr<DTNumber> initWithUnsignedChar(unsigned char v);
  static std::shared_ptr<DTNumber> initWithShort(short v);
  static std::shared_ptr<DTNumber> initWithUnsignedShort(unsigned short v);
  static std::shared_ptr<DTNumber> initWithInt(int v);
  static std::shared_ptr<DTNumber> initWithUnsignedInt(unsigned v);
  static std::shared_ptr<DTNumber> initWithLong(long v);
  static std::shared_ptr<DTNumber> initWithUnsignedLong(unsigned long v);
  static std::shared_ptr<DTNumber> initWithLongLong(long long v);
  static std::shared_ptr<DTNumber> initWithUnsignedLongLong(unsigned long long v);
  static std::shared_ptr<DTNumber> initWithFloat(float v);
  static std::shared_ptr<DTNumber> initWithDouble(double v);
  static std::shared_ptr<DTNumber> initWithBool(bool v);
  static std::shared_ptr<DTNumber> initWithInteger(long v) { return initWithLong(v); }
  static std::shared_ptr<DTNumber> initWithUnsignedInteger(unsigned long v) { return initWithUnsignedLong(v); }

  static const DTClass& classRecord();
  const DTClass& modelClass() const override { return classRecord(); }

  // The wrapped number (nil when none is held); a value of another kind is not kept.
  const ns::Value& number() const { return number_; }
  void setNumber(const ns::Value& number) { number_ = number.isNumber() ? number : ns::Value(); }

  signed char charValue() const { return static_cast<signed char>(number_.intValue()); }
  unsigned char unsignedCharValue() const { return static_cast<unsigned char>(number_.intValue()); }
  short shortValue() const { return static_cast<short>(number_.intValue()); }
  unsigned short unsignedShortValue() const { return static_cast<unsigned short>(number_.intValue()); }
  int intValue() const { return number_.intValue(); }
  unsigned unsignedIntValue() const { return static_cast<unsigned>(number_.longLongValue()); }
  long longValue() const { return static_cast<long>(number_.longLongValue()); }
  unsigned long unsignedLongValue() const { return static_cast<unsigned long>(number_.unsignedLongLongValue()); }
  long long longLongValue() const { return number_.longLongValue(); }
  unsigned long long unsignedLongLongValue() const { return number_.unsignedLongLongValue(); }
  float floatValue() const { return number_.floatValue(); }
  double doubleValue() const { return number_.doubleValue(); }
  bool boolValue() const { return number_.boolValue(); }
  long integerValue() const { return longValue(); }
  unsigned long unsignedIntegerValue() const { return unsignedLongValue(); }

  std::string stringValue() const { return number_.stringValue(); }
  std::string description() const override { return number_.stringValue(); }
  // -1, 0 or 1 comparing the wrapped numbers.
  int compare(const DTNumber& other) const;
  bool isEqualToNumber(const DTNumber& other) const { return compare(other) == 0 && !number_.isNil() == !other.number_.isNil(); }
  // The wrapped number compared with the argument itself.
  bool isEqual(const ns::Value& other) const { return number_.isNumber() && number_.isEqual(other); }

 protected:
  template <class T>
  static std::shared_ptr<T> make(ns::Value v) {
    auto n = std::make_shared<T>();
    n->number_ = std::move(v);
    return n;
  }

 private:
  ns::Value number_;
};

#define DT_TYPED_NUMBER(Name, factory)                                                  \
  class Name : public DTNumber {                                                        \
   public:                                                                              \
    static const DTClass& classRecord();                                                \
    const DTClass& modelClass() const override { return classRecord(); }                \
    /* A number or a text, converted as the table of typed numbers says; else nullptr. */ \
    static std::shared_ptr<Name> factory(const ns::Value& object);                      \
  };

DT_TYPED_NUMBER(DTBoolean, booleanWithObject)
DT_TYPED_NUMBER(DTByte, byteWithObject)
DT_TYPED_NUMBER(DTCharacter, characterWithObject)
DT_TYPED_NUMBER(DTShort, shortWithObject)
DT_TYPED_NUMBER(DTInteger, integerWithObject)
DT_TYPED_NUMBER(DTLong, longWithObject)
DT_TYPED_NUMBER(DTFloat, floatWithObject)
DT_TYPED_NUMBER(DTDouble, doubleWithObject)

#undef DT_TYPED_NUMBER
