/*
 * Pins how ns::Value reads, compares and copies what it holds, and how ns::Dictionary orders its
 * keys. The conversion and equality tests are tables walked by a loop, so a new case is a new row.
 * Text and stored numbers have separate tables because their rules differ: text is read by its
 * leading numeric part and clamps, while stored integers wrap and stored floating point saturates.
 * The later tests build nested containers, read them through wrong types, and change copies to see
 * that the source stays as it was.
 */
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/foundation/NumberText.h"

namespace {

using ns::Array;
using ns::Dictionary;
using ns::Value;
using ns::ValueKind;

constexpr long long kLLMax = std::numeric_limits<long long>::max();
constexpr long long kLLMin = std::numeric_limits<long long>::min();
constexpr unsigned long long kULLMax = std::numeric_limits<unsigned long long>::max();

// One text and what each accessor must read from it. The longLongValue column also serves
// integerValue(). The unsigned read needs its own column because negative text wraps modulo 2^64:
// "-1" gives kULLMax.
struct TextCase {
  const char* text;
  int intValue;
  long long longLongValue;
  unsigned long long unsignedValue;
  // Not derived from the integer columns: "YES", "true" and "  -00y" are true although they read
  // as 0, and ".5" is false although its double is 0.5.
  bool boolValue;
  // The double read takes in a fraction and an exponent, where the integer reads stop at the first
  // character that is not a digit: "1e3" is 1 as an integer and 1000 here. A bare "1e" has no
  // exponent digits and stays 1.
  double doubleValue;
};

TEST(Value, TextConversions) {
  // Integers read from text clamp to the type asked for: "2147483648" is 2147483647 as an int but
  // whole as a long long. The unsigned read clamps at the signed limits, so "99999999999999999999"
  // gives kLLMax and not kULLMax. The lowest int is written -2147483647 - 1 because the literal
  // 2147483648 does not fit an int.
  const TextCase cases[] = {
      {"12abc", 12, 12, 12, true, 12},
      {"(null)", 0, 0, 0, false, 0},
      {"", 0, 0, 0, false, 0},
      {"  \t\n-42 rest", -42, -42, static_cast<unsigned long long>(-42LL), true, -42},
      {"+7", 7, 7, 7, true, 7},
      {"-1", -1, -1, kULLMax, true, -1},
      {"2147483648", 2147483647, 2147483648LL, 2147483648ULL, true, 2147483648.0},
      {"-2147483649", -2147483647 - 1, -2147483649LL,
       static_cast<unsigned long long>(-2147483649LL), true, -2147483649.0},
      {"99999999999999999999", 2147483647, kLLMax, static_cast<unsigned long long>(kLLMax), true,
       1e20},
      {"-99999999999999999999", -2147483647 - 1, kLLMin, static_cast<unsigned long long>(kLLMin),
       true, -1e20},
      {"9223372036854775807", 2147483647, kLLMax, static_cast<unsigned long long>(kLLMax), true,
       9223372036854775807.0},
      {"-9223372036854775808", -2147483647 - 1, kLLMin, 9223372036854775808ULL, true,
       -9223372036854775808.0},
      {"3.9", 3, 3, 3, true, 3.9},
      {".5", 0, 0, 0, false, 0.5},
      {"1e3", 1, 1, 1, true, 1000},
      {"1e", 1, 1, 1, true, 1},
      {"- 5", 0, 0, 0, false, 0},
      {"007", 7, 7, 7, true, 7},
      {"YES", 0, 0, 0, true, 0},
      {"true", 0, 0, 0, true, 0},
      {"no", 0, 0, 0, false, 0},
      {"  -00y", 0, 0, 0, true, 0},
      {"0.0", 0, 0, 0, false, 0},
      {"1e400", 1, 1, 1, true, HUGE_VAL},
      {"-1e400", -1, -1, kULLMax, true, -HUGE_VAL},
      {"1e-400", 1, 1, 1, true, 0},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    Value v(c.text);
    EXPECT_EQ(v.intValue(), c.intValue);
    EXPECT_EQ(v.longLongValue(), c.longLongValue);
    EXPECT_EQ(v.integerValue(), c.longLongValue);
    EXPECT_EQ(v.unsignedLongLongValue(), c.unsignedValue);
    EXPECT_EQ(v.boolValue(), c.boolValue);
    EXPECT_DOUBLE_EQ(v.doubleValue(), c.doubleValue);
  }
  EXPECT_FLOAT_EQ(ns::text::floatValue("12.5kg"), 12.5f);
  // 1e39 fits a double but is above the largest float, about 3.4e38, so narrowing gives infinity.
  // The next two checks want the same from a stored double and a decimal, with the sign kept.
  EXPECT_EQ(ns::text::floatValue("1e39"), HUGE_VALF);
  EXPECT_EQ(Value(1e39).floatValue(), HUGE_VALF);
  EXPECT_EQ(Value(ns::Decimal::decimalNumberWithString("-1e100")).floatValue(), -HUGE_VALF);
}

struct NumberCase {
  const char* name;
  Value value;
  int intValue;
  long long longLongValue;
  unsigned long long unsignedValue;
  bool boolValue;
  const char* stringValue;
};

TEST(Value, NumberConversions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Wrapping keeps the low bits: 2^40 + 3 reads as 3 in an int, and kULLMax, all ones, reads as
  // -1. Doubles are cut toward zero, so -2.75 gives -2, and the unsigned read stops at 0. NaN is 0
  // for the integer reads yet true as a bool, and 0.1f is true although its integer reads are 0.
  const NumberCase cases[] = {
      {"bool yes", Value(true), 1, 1, 1, true, "1"},
      {"bool no", Value(false), 0, 0, 0, false, "0"},
      {"int", Value(-5), -5, -5, static_cast<unsigned long long>(-5LL), true, "-5"},
      // Integers wrap into narrower types, as the platform's casts do.
      {"int64 above 32 bits", Value(1LL << 40 | 3), 3, (1LL << 40) | 3, (1ULL << 40) | 3, true,
       "1099511627779"},
      {"unsigned max", Value(kULLMax), -1, -1, kULLMax, true, "18446744073709551615"},
      // Floating point saturates.
      {"double fraction", Value(-2.75), -2, -2, 0, true, "-2.75"},
      {"double huge", Value(1e20), 2147483647, kLLMax, kULLMax, true, "1e+20"},
      {"double huge negative", Value(-1e20), -2147483647 - 1, kLLMin, 0, true, "-1e+20"},
      {"double nan", Value(nan), 0, 0, 0, true, "nan"},
      {"double whole", Value(6.0), 6, 6, 6, true, "6"},
      {"double half", Value(12.5), 12, 12, 12, true, "12.5"},
      {"float", Value(0.1f), 0, 0, 0, true, "0.1"},
      {"float whole", Value(6.0f), 6, 6, 6, true, "6"},
      {"decimal", Value(ns::Decimal::decimalNumberWithString("12.50")), 12, 12, 12, true, "12.5"},
      {"nil", Value(), 0, 0, 0, false, ""},
      {"null", Value::null(), 0, 0, 0, false, "<null>"},
      {"array", Value(Array{1}), 0, 0, 0, false, "[\n\t1\n]"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.intValue(), c.intValue);
    EXPECT_EQ(c.value.longLongValue(), c.longLongValue);
    EXPECT_EQ(c.value.unsignedLongLongValue(), c.unsignedValue);
    EXPECT_EQ(c.value.boolValue(), c.boolValue);
    EXPECT_EQ(c.value.stringValue(), c.stringValue);
  }
}

TEST(Value, NumbersKeepTheirKind) {
  EXPECT_EQ(Value(true).kind(), ValueKind::Bool);
  EXPECT_EQ(Value(5).kind(), ValueKind::Integer);
  // The signedness of the argument does not decide the kind: 5 fits a signed 64-bit integer and
  // becomes Integer, while kULLMax does not fit and becomes Unsigned.
  EXPECT_EQ(Value(5ULL).kind(), ValueKind::Integer);
  EXPECT_EQ(Value(kULLMax).kind(), ValueKind::Unsigned);
  EXPECT_EQ(Value(5.0).kind(), ValueKind::Double);
  EXPECT_EQ(Value(5.0f).kind(), ValueKind::Float);
  EXPECT_EQ(Value("5").kind(), ValueKind::String);
  // A null C string and, below, an empty object pointer both become Nil instead of an empty String
  // or Object. The cast gives the null the type const char*, which a bare nullptr would leave
  // open.
  EXPECT_EQ(Value(static_cast<const char*>(nullptr)).kind(), ValueKind::Nil);
  EXPECT_EQ(Value(std::shared_ptr<ns::Object>()).kind(), ValueKind::Nil);
  EXPECT_TRUE(Value(5.0f).isNumber());
  EXPECT_FALSE(Value("5").isNumber());
}

TEST(Value, Equality) {
  // Made outside the table so that one row can hold the same pointer twice; two separate plain
  // objects must compare unequal.
  auto object = std::make_shared<ns::Object>();
  // Several rows would pass or fail wrongly under a simple cast. 9223372036854775807.0 is really
  // 2^63, one above kLLMax, so comparing both as doubles would call them equal; kULLMax and -1
  // share their bits but not their value.
  struct Case {
    const char* name;
    Value a, b;
    bool equal;
  } cases[] = {
      {"yes equals 1", Value(true), Value(1), true},
      {"no equals 0.0", Value(false), Value(0.0), true},
      {"int equals double", Value(3), Value(3.0), true},
      {"int differs from fraction", Value(3), Value(3.5), false},
      {"float equals double", Value(0.5f), Value(0.5), true},
      {"unsigned max vs -1", Value(kULLMax), Value(-1), false},
      {"large int vs its rounded double", Value(kLLMax), Value(9223372036854775807.0), false},
      {"decimal vs int", Value(ns::Decimal(12)), Value(12), true},
      {"decimal vs double", Value(ns::Decimal::decimalNumberWithString("0.1")), Value(0.1), true},
      {"number vs its text", Value(1), Value("1"), false},
      {"strings", Value("a"), Value(std::string("a")), true},
      {"nil vs null", Value(), Value::null(), false},
      {"null vs null", Value::null(), Value::null(), true},
      {"nil vs nil", Value(), Value(), true},
      {"data", Value(ns::Data{1, 2}), Value(ns::Data{1, 2}), true},
      {"arrays", Value(Array{1, "x"}), Value(Array{1.0, "x"}), true},
      {"arrays differ in order", Value(Array{1, 2}), Value(Array{2, 1}), false},
      {"dictionaries ignore order", Value(Dictionary{{"a", 1}, {"b", 2}}),
       Value(Dictionary{{"b", 2}, {"a", 1}}), true},
      {"dictionaries differ", Value(Dictionary{{"a", 1}}), Value(Dictionary{{"a", 2}}), false},
      {"same object", Value(object), Value(object), true},
      {"other object", Value(object), Value(std::make_shared<ns::Object>()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    // Run both ways round, since a comparison of mixed kinds may take another path when the
    // operands swap.
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

TEST(Value, WrongTypesReadAsAbsent) {
  Value text("x");
  EXPECT_EQ(text.asDictionary(), nullptr);
  EXPECT_EQ(text.asArray(), nullptr);
  EXPECT_TRUE(text["key"].isNil());
  EXPECT_TRUE(text[0].isNil());
  EXPECT_EQ(text.count(), 0u);
  EXPECT_EQ(Value(5).asString(), nullptr);
  EXPECT_EQ(text.mutableDictionary(), nullptr);

  Value dict(Dictionary{{"list", Array{1, 2}}, {"name", "n"}});
  EXPECT_TRUE(dict["missing"].isNil());
  // A lookup on a string gives nil and a lookup on nil gives nil again, so callers can chain
  // subscripts without checking each step.
  EXPECT_TRUE(dict["name"]["deeper"].isNil());
  // The list has items 0 and 1; an index past the end reads as nil too.
  EXPECT_TRUE(dict["list"][2].isNil());
  EXPECT_EQ(dict["list"][1].intValue(), 2);
  EXPECT_EQ(*dict["name"].asString(), "n");
}

TEST(Dictionary, KeepsInsertionOrderAndRemovesOnNil) {
  // The repeated "a" keeps its first place but takes the last value, 4.
  Dictionary d{{"z", 1}, {"a", 2}, {"m", 3}, {"a", 4}};
  EXPECT_EQ(d.allKeys(), (std::vector<std::string>{"z", "a", "m"}));
  EXPECT_EQ(d["a"].intValue(), 4);
  d.setValue("z", 9);  // replacing keeps the place
  d.setValue("m", Value());
  d.setObject("b", Value());  // a nil object for a missing key changes nothing
  EXPECT_EQ(d.allKeys(), (std::vector<std::string>{"z", "a"}));
  EXPECT_EQ(d["z"].intValue(), 9);
  EXPECT_FALSE(d.contains("m"));
}

TEST(Dictionary, LargeDictionariesStayConsistentThroughRemovals) {
  Dictionary d;
  for (int i = 0; i < 500; ++i) d.setObject("k" + std::to_string(i), i);
  for (int i = 0; i < 500; i += 3) d.removeObjectForKey("k" + std::to_string(i));
  d.setObject("k1", "again");
  // Multiples of 3 from 0 to 498 make 167 removals, which leaves 333 keys. Setting "k1" again
  // replaces a key that is still there and adds none.
  EXPECT_EQ(d.count(), 500u - 167u);
  for (int i = 0; i < 500; ++i) {
    const Value* v = d.find("k" + std::to_string(i));
    if (i % 3 == 0) {
      EXPECT_EQ(v, nullptr) << i;
    } else if (i == 1) {
      EXPECT_EQ(*v->asString(), "again");
    } else {
      ASSERT_NE(v, nullptr) << i;
      EXPECT_EQ(v->intValue(), i);
    }
  }
  // "k0" was removed, so "k1" leads. Had its replacement been stored as a new entry, it would
  // stand at the end.
  EXPECT_EQ(d.allKeys()[0], "k1");  // order survives the index rebuilds
  EXPECT_EQ(d.allKeys()[1], "k2");
}

TEST(Value, CopiesAreIndependent) {
  Value original(Dictionary{{"inner", Dictionary{{"n", 1}}}, {"list", Array{1}}});
  Value copy = original;
  copy.mutableDictionary()->setObject("added", true);
  Value inner = copy["inner"];
  inner.mutableDictionary()->setObject("n", 2);
  // The subscript handed out a separate value, so the change to inner reaches copy only once it is
  // stored back.
  copy.mutableDictionary()->setObject("inner", inner);
  Value list = original["list"];
  // Grows a list taken out of original: it must count 2 while the list inside original still
  // counts 1.
  list.mutableArray()->push_back(2);

  EXPECT_FALSE(original.asDictionary()->contains("added"));
  EXPECT_EQ(original["inner"]["n"].intValue(), 1);
  EXPECT_EQ(original["list"].count(), 1u);
  EXPECT_EQ(copy["inner"]["n"].intValue(), 2);
  EXPECT_EQ(list.count(), 2u);
}

}  // namespace
