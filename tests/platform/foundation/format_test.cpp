/*
 * Checks that values turn into text the same way by two routes: ns::describe, which renders a
 * Value with its nested collections, and ns::format, which fills a printf-style pattern that also
 * knows "%@". Most tests are tables in which the text is produced while the table is being
 * initialised and compared in a loop afterwards. The later tests cover arguments whose type does
 * not fit the conversion, and a process locale with a decimal comma. That last test also takes in
 * decimals, JSON and number parsing, because they have to agree on the point.
 */
#include "platform/foundation/Format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "platform/foundation/Decimal.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NumberText.h"
#include "testing/CommaLocale.h"

namespace {

using ns::Array;
using ns::Dictionary;
using ns::Value;

// Gives the "object" row a known text: describing a Value that holds an object must go through
// this virtual override.
class Named : public ns::Object {
 public:
  std::string description() const override { return "named thing"; }
};

// The date row is one 365-day year plus 3661.5 seconds after 1970, so it reads 1971-01-01
// 01:01:01, with the half second dropped and the zone given as +0000. The float row expects "0.3",
// although 0.3f widened to double would show extra digits, so a float has to be printed from its
// own precision.
TEST(Describe, Values) {
  struct Case {
    const char* name;
    Value value;
    const char* text;
  } cases[] = {
      {"nil", Value(), "(null)"},
      {"null", Value::null(), "<null>"},
      {"yes", Value(true), "1"},
      {"no", Value(false), "0"},
      {"negative", Value(-12), "-12"},
      {"unsigned", Value(18446744073709551615ULL), "18446744073709551615"},
      {"double", Value(0.1), "0.1"},
      {"whole double", Value(6.0), "6"},
      {"float through its own value", Value(0.3f), "0.3"},
      {"decimal", Value(ns::Decimal::decimalNumberWithString("12.50")), "12.5"},
      {"string", Value("中文 text"), "中文 text"},
      {"data", Value(ns::Data{0x0a, 0x1b, 0x2c, 0x3d, 0x4e}), "<0a1b2c3d 4e>"},
      {"empty data", Value(ns::Data{}), "<>"},
      {"date", Value(ns::Date(86400 * 365 + 3661.5)), "1971-01-01 01:01:01 +0000"},
      {"object", Value(std::make_shared<Named>()), "named thing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ns::describe(c.value), c.text);
  }
}

// Each element goes on its own line after one tab, and keys stay in insertion order, so "b" comes
// before "a". Nested text is inserted as it stands, which is why the inner list's elements have
// one tab and its closing bracket has none. Only the separator after the last element is dropped;
// a comma that belongs to a value, as in "x,", must survive.
TEST(Describe, CollectionsOneElementPerLine) {
  struct Case {
    const char* name;
    Value value;
    const char* text;
  } cases[] = {
      {"empty dictionary", Value(Dictionary{}), "{\n}"},
      {"empty array", Value(Array{}), "[\n]"},
      {"dictionary in its own order", Value(Dictionary{{"b", 2}, {"a", 1}}),
       "{\n\tb : 2,\n\ta : 1\n}"},
      {"array", Value(Array{1, "x", Value::null()}), "[\n\t1,\n\tx,\n\t<null>\n]"},
      {"only the last comma goes", Value(Array{"a,b"}), "[\n\ta,b\n]"},
      {"text with a comma as the last value", Value(Dictionary{{"k", "x,"}}), "{\n\tk : x,\n}"},
      {"nested, without extra indentation", Value(Dictionary{{"list", Array{1, 2}}, {"n", true}}),
       "{\n\tlist : [\n\t1,\n\t2\n],\n\tn : 1\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ns::describe(c.value), c.text);
  }
}

// Rounding works on the stored binary value: 2.5 with "%.0f" is an exact tie and goes to the even
// 2, while 0.45f is stored slightly below 0.45 and gives 0.4. A "*" takes its width or precision
// from the arguments before the value, so 4, 7, 1, 2.25 reads as width 4 for 7, then precision 1
// for 2.25.
TEST(Format, Conversions) {
  int local = 0;
  struct Case {
    std::string got;
    const char* want;
  } cases[] = {
      {ns::format("%@ is %ld", Value("level"), 5L), "level is 5"},
      {ns::format("%@|%@|%@", Value(), Value::null(), Value(true)), "(null)|<null>|1"},
      {ns::format("%@", Value(Dictionary{{"a", 1}})), "{\n\ta : 1\n}"},
      {ns::format("%@ %@", std::string("text"), "c string"), "text c string"},
      {ns::format("%@ %@ %@", 7, 2.5, nullptr), "7 2.5 (null)"},
      {ns::format("%d %i %u", -3, 42, 7u), "-3 42 7"},
      {ns::format("%ld %lld %lu %llu", LONG_MIN, LLONG_MAX, ULONG_MAX, 0ULL),
       "-9223372036854775808 9223372036854775807 18446744073709551615 0"},
      {ns::format("%f %.2f %.0f %.1f", 1.5, 2.345f, 2.5, 0.05), "1.500000 2.35 2 0.1"},
      {ns::format("%e %g %G %0.1g", 12345.678, 0.0001, 1e20, 0.45f),
       "1.234568e+04 0.0001 1E+20 0.4"},
      {ns::format("%s|%5s|%-5s|%.2s", "abc", "ab", "ab", "abc"), "abc|   ab|ab   |ab"},
      {ns::format("%c%c", 'o', 'k'), "ok"},
      {ns::format("%x %X %02X %02x %08X", 255, 255, 10, 0xab, 0xdeadbeefu), "ff FF 0A ab DEADBEEF"},
      {ns::format("%%d 100%%"), "%d 100%"},
      {ns::format("%5d|%-5d|%05d|%+d", 42, 42, 42, 42), "   42|42   |00042|+42"},
      {ns::format("%*d|%.*f", 4, 7, 1, 2.25), "   7|2.2"},
      {ns::format("%2$@ %1$@", "world", "hello"), "hello world"},
      {ns::format("%p", static_cast<void*>(nullptr)), "0x0"},
      {ns::format("%C", 0x4e2d), "中"},
      {ns::format("%lc|%lc", 0x1F600, 0x110000), "\U0001F600|\uFFFD"},  // beyond Unicode: U+FFFD
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  std::string pointer = ns::format("%p", &local);
  // The address differs from run to run, so only the prefix is checked; rfind with position 0 can
  // match at the very start only.
  EXPECT_EQ(pointer.rfind("0x", 0), 0u) << pointer;
}

// Arguments are converted to what the pattern asks for. 4294967297 is 2^32 + 1, so its low 32 bits
// give 1, and -1 becomes 2^64 - 1 under "%lu" but 2^32 - 1 under "%u". In "%n%d" the 5 is used up
// by "%n", which leaves "%d" without an argument and so prints 0.
TEST(Format, MismatchesConvertInsteadOfMisreading) {
  struct Case {
    std::string got;
    const char* want;
  } cases[] = {
      {ns::format("%d and %@"), "0 and (null)"},  // missing arguments
      {ns::format("%d", 3.99), "3"},              // double to an integer conversion
      {ns::format("%d", 1e300), "-1"},            // saturated to 64 bits, then low 32 bits
      {ns::format("%ld", Value("12abc")), "12"},  // value through its integer value
      {ns::format("%d", 4294967297LL), "1"},      // "%d" keeps the low 32 bits
      {ns::format("%f", 3), "3.000000"},          // integer to a floating conversion
      {ns::format("%.2f", Value("2.5")), "2.50"},
      {ns::format("%s", Value(5)), "5"},
      {ns::format("%s", static_cast<const char*>(nullptr)), "(null)"},
      {ns::format("%lu", -1), "18446744073709551615"},
      {ns::format("%u", -1L), "4294967295"},
      {ns::format("%n%d", 5), "0"},        // %n writes nothing and uses its argument
      {ns::format("%y|100%"), "%y|100%"},  // not a conversion: kept
      {ns::format("one", 1, 2), "one"},    // extra arguments are ignored
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// A process whose locale has a decimal comma (a toolkit takes it from the environment) still
// writes and reads numbers with a point: they go to servers and onto screens.
TEST(Format, NumbersIgnoreTheProcessLocale) {
  // This must come before the table, since the format calls run while the table is initialised and
  // would otherwise use the old locale.
  testkit::CommaLocale comma;
  ASSERT_TRUE(comma) << comma.missing();
  // Proves that the comma is really in force; without it the rows below would pass without testing
  // anything.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  struct Case {
    std::string got;
    const char* want;
  } cases[] = {
      {ns::format("amount=%.2f", 6.0), "amount=6.00"},
      {ns::format("%.1f*%.1f", 375.0, 812.0), "375.0*812.0"},
      {ns::format("%f|%.f|%e", 0.9f, 54.1, 1.5), "0.900000|54|1.500000e+00"},
      {ns::format("%g|%G|%0.1g|%a", 0.25, 1e-5, 0.9f, 1.0), "0.25|1E-05|0.9|0x1p+0"},
      {ns::format("%@|%@", 2.5, Value(0.1f)), "2.5|0.1"},
      {ns::describe(Value(Dictionary{{"d", 1.25}})), "{\n\td : 1.25\n}"},
      {ns::Decimal::decimalNumberWithString("6.01").stringValue(), "6.01"},
      {ns::JSONSerialization::stringWithJSONObject(Value(Array{0.5})).value_or(""), "[0.5]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // The reading direction: a parser that followed the locale would stop at the point and return 1.
  EXPECT_EQ(ns::text::doubleValue("1.5"), 1.5);
  EXPECT_EQ(Value("2.75").floatValue(), 2.75f);
  EXPECT_EQ(ns::JSONSerialization::JSONObjectWithData("[1.5]")[0].doubleValue(), 1.5);
}

}  // namespace
