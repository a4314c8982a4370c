/*
 * Pins down how models, numbers and dates turn into JSON text and back, by comparing exact text
 * and converted values. The encoder tests show that the same value is written differently inside
 * an array, a dictionary or a model. The decoder tests go the other way: a type name or class
 * record picks the target class, and JSON numbers and texts are then converted, wrapped, ignored
 * or refused according to that target. The last test covers the number wrappers used on both
 * sides.
 */
#include <gtest/gtest.h>

#include "paylane/rpc/DTJsonDecoder.h"
#include "paylane/rpc/DTJsonEncoder.h"
#include "paylane/rpc/DTNumber.h"
#include "tests/paylane/rpc/RpcTestModels.h"

namespace {

std::string encode(const ns::Value& v) { return DTJsonEncoder::encoder().encodeObject(v); }

TEST(JsonEncoder, PlacementDecidesHowNullTypedNumbersAndDatesAreWritten) {
  // Inside an array true is written as 1, null stays null and a typed number is bare. A date
  // becomes whole milliseconds since 1970: 1600000000.25 s gives 1600000000250.
  ns::Array array{ns::Value("a"), ns::Value(1), ns::Value(true), ns::Value(2.5), ns::Value::null(),
                  ns::Value(DTNumber::initWithInt(7)), ns::Value(ns::Date(1600000000.25)),
                  ns::Value(ns::Array{}), ns::Value(ns::Dictionary{})};
  EXPECT_EQ(encode(ns::Value(array)), R"(["a",1,1,2.5,null,7,1600000000250,[],{}])");

  // Null as a direct dictionary value becomes {}, but null in an array stays null even when that
  // array is itself a dictionary value, as under "l".
  ns::Dictionary dict{{"z", ns::Value::null()}, {"n", ns::Value(DTInteger::integerWithObject(ns::Value(7)))},
                      {"a\"b", ns::Value("x")}, {"l", ns::Value(ns::Array{ns::Value::null()})}};
  // Keys keep their order and go out unescaped; a typed number becomes {"number":N} here.
  EXPECT_EQ(encode(ns::Value(dict)), R"({"z":{},"n":{"number":7},"a"b":"x","l":[null]})");

  // The inherited "success" comes before the subclass's own "pldid", so the order of the output
  // follows the class chain from the base down.
  auto result = std::make_shared<ReportResult>();
  result->success = true;
  result->pldid = "p";  // resultCode and token stay nil: left out
  EXPECT_EQ(encode(ns::Value(result)), R"({"success":1,"pldid":"p"})");

  // In a model, scalars are written even when zero, while nil objects and the explicit null in
  // items are both left out. The typed number is a bare 3 here, unlike the {"number":7} of a
  // dictionary.
  auto scalars = std::make_shared<Scalars>();
  scalars->typed = DTInteger::integerWithObject(ns::Value(3));
  scalars->items = ns::Value::null();
  EXPECT_EQ(encode(ns::Value(scalars)),
            R"({"c":0,"uc":0,"s":0,"us":0,"i":0,"ui":0,"q":0,"uq":0,"f":0,"d":0,"b":0,"typed":3})");

  // A model with nothing set still gives an object, whereas nil or a bare date at the top level
  // gives empty text.
  EXPECT_EQ(encode(ns::Value(std::make_shared<ReportRequest>())), "{}");
  EXPECT_EQ(encode(ns::Value()), "");
  EXPECT_EQ(encode(ns::Value(ns::Date(1))), "");
}

// The text accumulates in the encoder, so "[1]" is still there when the second call adds "[]". Use
// a new encoder for each independent document.
TEST(JsonEncoder, EachCallAppendsToTheSameText) {
  DTJsonEncoder encoder;
  encoder.encodeObject(ns::Value(ns::Array{ns::Value(1)}));
  EXPECT_EQ(encoder.encodeObject(ns::Value(ns::Array{})), "[1][]");
}

TEST(JsonEncoder, StringLiterals) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\","},
      {"a/b 中文", "\"a/b 中文\","},
      {"a\"b\\c\n\v/中", "\"a\\\"b\\\\c\\n\\u000b/中\","},
      {std::string("\b\t\f\r\x01", 5), "\"\\b\\t\\f\\r\\u0001\","},
  };
  for (const auto& c : cases) EXPECT_EQ(DTJsonEncoder::jsonValueFrom(c.in), c.out) << c.in;
  // The "is" prefix goes when a capital follows, and that capital is lowered; in "island" a small
  // letter follows, so the name stays whole.
  EXPECT_EQ(DTJsonEncoder::normalizePropertyName("isReady"), "ready");
  EXPECT_EQ(DTJsonEncoder::normalizePropertyName("island"), "island");
}

TEST(JsonDecoder, ReturnTypes) {
  DTJsonDecoder d;
  ns::Value object(ns::Dictionary{{"k", ns::Value(1)}});
  // The class name may come bare or in the property form @"NSString". For NSString the JSON value
  // is handed back untouched, whatever its kind.
  EXPECT_EQ(d.decodeWithClassName("@\"NSString\"", nullptr, ns::Value(12)), ns::Value(12));
  EXPECT_EQ(d.decodeWithClassName("NSString", nullptr, object), object);
  // Without an element class the array's contents are dropped and an empty array comes back, while
  // a dictionary is returned as it is.
  EXPECT_EQ(d.decodeWithClassName("NSArray", nullptr, ns::Value(ns::Array{ns::Value(1)})),
            ns::Value(ns::Array{}));
  EXPECT_EQ(d.decodeWithClassName("NSDictionary", nullptr, object), object);
  EXPECT_TRUE(d.decodeWithClassName("NoSuchClass", nullptr, object).isNil());
  EXPECT_EQ(d.decodeWithClassName("NSDate", nullptr, ns::Value(1500)).asDate()->timeIntervalSince1970(), 1.5);

  // As a return type a boolean accepts texts, even " 7" with its leading space; a bool property of
  // a model does not.
  for (auto json : {ns::Value(1), ns::Value("yes"), ns::Value(" 7")}) {
    auto b = d.decodeWithClassName("B", nullptr, json).asObject<DTBoolean>();
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->boolValue());
  }
  EXPECT_TRUE(d.decodeWithClassName("B", nullptr, object).isNil());

  // Values too large for the type wrap instead of failing: 300 - 256 = 44, and 40000 - 65536 =
  // -25536.
  auto byte = d.decodeWithClassName("DTByte", nullptr, ns::Value("300")).asObject<DTByte>();
  EXPECT_EQ(byte->unsignedCharValue(), 44);
  auto shortValue = d.decodeWithClassName("DTShort", nullptr, ns::Value(40000)).asObject<DTShort>();
  EXPECT_EQ(shortValue->shortValue(), -25536);
  auto longValue = d.decodeWithClassName("DTLong", nullptr, ns::Value("9000000000")).asObject<DTLong>();
  EXPECT_EQ(longValue->longLongValue(), 9000000000LL);

  // The 5 is no object, yet it still takes a place in the result, so the count stays 2.
  ns::Value list(ns::Array{ns::Value(ns::Dictionary{{"success", ns::Value(true)}}), ns::Value(5)});
  auto decoded = d.decodeWithClass(&DTClass::NSArray(), &BaseResult::classRecord(), list);
  ASSERT_EQ(decoded.count(), 2u);
  EXPECT_TRUE(decoded[0].asObject<BaseResult>()->success);
}

TEST(JsonDecoder, ModelPropertiesFromNumbersAndTexts) {
  // Mostly texts aimed at number properties. They are read by their leading digits and then
  // wrapped to the width of the property: "200" gives 200 - 256 = -56 in a signed char, "70000"
  // gives 70000 - 65536 = 4464 in a short, and "-1" gives the largest value of an unsigned type.
  ns::Value json(ns::Dictionary{
      {"c", ns::Value("200")}, {"uc", ns::Value("300")}, {"s", ns::Value("70000")}, {"us", ns::Value("-1")},
      {"i", ns::Value("12abc")}, {"ui", ns::Value("-1")}, {"q", ns::Value("9000000000")},
      {"uq", ns::Value("-1")}, {"f", ns::Value("1.5")}, {"d", ns::Value("2.25x")}, {"b", ns::Value("1")},
      {"text", ns::Value(123)}, {"when", ns::Value(2000)}, {"typed", ns::Value("42")},
      {"child", ns::Value(ns::Dictionary{{"success", ns::Value(1)}, {"resultCode", ns::Value("ok")}})},
      {"items", ns::Value(ns::Array{ns::Value(ns::Dictionary{{"resultCode", ns::Value("x")}})})},
      {"map", ns::Value(ns::Dictionary{{"a", ns::Value("5")}})}});
  auto s = DTJsonDecoder().decodeWithClassName("@\"Scalars\"", nullptr, json).asObject<Scalars>();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->c, -56);
  EXPECT_EQ(s->uc, 44);
  EXPECT_EQ(s->s, 4464);
  EXPECT_EQ(s->us, 65535);
  EXPECT_EQ(s->i, 12);
  EXPECT_EQ(s->ui, 4294967295u);
  EXPECT_EQ(s->q, 9000000000LL);
  EXPECT_EQ(s->uq, 18446744073709551615ull);
  EXPECT_FLOAT_EQ(s->f, 1.5f);
  EXPECT_DOUBLE_EQ(s->d, 2.25);
  EXPECT_FALSE(s->b) << "a text never goes into a BOOL";
  EXPECT_FALSE(s->text) << "a number never goes into a text property";
  EXPECT_EQ(s->when->timeIntervalSince1970(), 2.0);
  EXPECT_EQ(s->typed->intValue(), 42);
  EXPECT_TRUE(s->child->success);
  EXPECT_EQ(*s->child->resultCode, "ok");
  ASSERT_EQ(s->items.count(), 1u);
  EXPECT_EQ(*s->items[0].asObject<BaseResult>()->resultCode, "x");
  EXPECT_EQ(s->map["a"].asObject<DTLong>()->longLongValue(), 5);

  // The opposite kinds: a number does set a bool, 3.9 is cut to 3 rather than rounded, and a text
  // without digits gives 0.
  auto numbers = DTJsonDecoder().decodeWithClassName(
      "Scalars", nullptr, ns::Value(ns::Dictionary{{"b", ns::Value(2)}, {"i", ns::Value(3.9)}, {"text", ns::Value("t")},
                                                   {"uc", ns::Value("abc")}}));
  auto n = numbers.asObject<Scalars>();
  EXPECT_TRUE(n->b);
  EXPECT_EQ(n->i, 3);
  EXPECT_EQ(*n->text, "t");
  EXPECT_EQ(n->uc, 0);
}

TEST(JsonDecoder, InheritedPropertiesAndKindsThatDoNotFit) {
  // A null or an array meant for a text property leaves it unset without raising, and the
  // remaining keys are still decoded.
  ns::Value json(ns::Dictionary{{"success", ns::Value(true)}, {"resultCode", ns::Value::null()},
                                {"pldid", ns::Value(ns::Array{})}, {"token", ns::Value("t")}});
  auto r = DTJsonDecoder().decodeWithClassName("@\"ReportResult\"", nullptr, json).asObject<ReportResult>();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->success);
  EXPECT_FALSE(r->resultCode);
  EXPECT_FALSE(r->pldid);
  EXPECT_EQ(*r->token, "t");
}

TEST(JsonDecoder, Failures) {
  // These inputs raise instead of being skipped. In the third row [] decodes to nil as a DTLong,
  // which a dictionary cannot hold; in the fourth, null reaches a model whose bool has no nil
  // state.
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string name;
  } cases[] = {
      {"container without element-class method",
       [] { DTJsonDecoder().decodeWithClassName("Scalars", nullptr, ns::Value(ns::Dictionary{{"untyped", ns::Value(ns::Array{})}})); },
       "NSInvalidArgumentException"},
      {"dictionary expected",
       [] { DTJsonDecoder().decodeWithClass(&DTClass::NSDictionary(), &DTLong::classRecord(), ns::Value(1)); },
       "NSClassCastExpcetion"},
      {"value decoding to nil inside a dictionary",
       [] { DTJsonDecoder().decodeWithClass(&DTClass::NSDictionary(), &DTLong::classRecord(),
                                            ns::Value(ns::Dictionary{{"a", ns::Value(ns::Array{})}})); },
       "NSInvalidArgumentException"},
      {"null into a model with a scalar",
       [] { DTJsonDecoder().decodeWithClassName("ReportResult", nullptr, ns::Value::null()); },
       "NSInvalidArgumentException"},
      {"class that cannot be made", [] { DTJsonDecoder().decodeWithClassName("NSNumber", nullptr, ns::Value("1")); },
       "NSMallocException"},
  };
  for (const auto& c : cases) {
    // A missing exception is recorded without ending the test, so the later rows still run.
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const ns::Exception& e) {
      EXPECT_EQ(e.name(), c.name) << c.what;
    }
  }
}

// isEqual on a boxed DTNumber is false even when both hold 3; isEqualToNumber compares the numeric
// values.
TEST(DTNumberTest, EqualityAndComparison) {
  auto a = DTNumber::initWithInt(3);
  auto b = DTNumber::initWithDouble(3.0);
  EXPECT_TRUE(a->isEqual(ns::Value(3)));
  EXPECT_FALSE(a->isEqual(ns::Value(b)));
  EXPECT_TRUE(a->isEqualToNumber(*b));
  EXPECT_EQ(DTNumber::initWithInt(2)->compare(*a), -1);
  // All bits set must be compared as unsigned; read as signed it would be -1 and sort below 3.
  EXPECT_EQ(DTNumber::initWithUnsignedLongLong(~0ull)->compare(*a), 1);
  EXPECT_EQ(DTNumber().intValue(), 0);
  EXPECT_EQ(DTFloat::floatWithObject(ns::Value("0.5"))->description(), "0.5");
  // A nil input gives a null pointer, not a wrapper holding 0.
  EXPECT_FALSE(DTInteger::integerWithObject(ns::Value()));
}

}  // namespace
