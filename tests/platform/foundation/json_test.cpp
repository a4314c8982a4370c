/*
 * Covers JSONSerialization in both directions: text to Value, Value to text, and the two combined.
 * The small read() and write() helpers supply default options, and tables of cases run through
 * them or call the serializer directly. Reading reports failure as a nil Value with an Error,
 * which is distinct from a JSON null; writing reports it as an empty optional. The tests also fix
 * details that callers may rely on, such as number kinds, key order, the nesting limit and strict
 * UTF-8.
 */
#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using ns::Array;
using ns::Dictionary;
using ns::JSONReadingFragmentsAllowed;
using ns::JSONReadingMutableLeaves;
using ns::JSONSerialization;
using ns::JSONWritingFragmentsAllowed;
using ns::JSONWritingPrettyPrinted;
using ns::Value;
using ns::ValueKind;

// Takes a string_view so that the length travels with the text and NUL bytes in the middle reach
// the reader.
Value read(std::string_view text, unsigned options = 0, ns::Error* error = nullptr,
           std::size_t maxDepth = JSONSerialization::kDefaultMaxDepth) {
  return JSONSerialization::JSONObjectWithData(text, options, error, maxDepth);
}

// A refused value is recorded as a test failure with its reason, and the empty string returned
// then lets the caller's comparison run on instead of reading an empty optional.
std::string write(const Value& v, unsigned options = 0) {
  ns::Error error;
  auto text = JSONSerialization::stringWithJSONObject(v, options, &error);
  EXPECT_TRUE(text.has_value()) << error.description();
  return text.value_or("");
}

// Whole numbers take the first kind that can hold them: 9223372036854775807 is still Integer, one
// more is Unsigned, and from 18446744073709551616 on they become Double. Below the smallest signed
// value there is no Unsigned step, so they go straight to Double. A fraction or an exponent gives
// Double even for a whole value such as 1.0 or 2e3.
TEST(JsonRead, NumbersKeepTheirKind) {
  struct Case {
    const char* text;
    ValueKind kind;
    Value value;
  } cases[] = {
      {"[0]", ValueKind::Integer, Value(0)},
      {"[-12]", ValueKind::Integer, Value(-12)},
      {"[9223372036854775807]", ValueKind::Integer, Value(9223372036854775807LL)},
      {"[-9223372036854775808]", ValueKind::Integer, Value(std::numeric_limits<long long>::min())},
      {"[9223372036854775808]", ValueKind::Unsigned, Value(9223372036854775808ULL)},
      {"[18446744073709551615]", ValueKind::Unsigned, Value(18446744073709551615ULL)},
      {"[18446744073709551616]", ValueKind::Double, Value(18446744073709551616.0)},
      {"[-9223372036854775809]", ValueKind::Double, Value(-9223372036854775809.0)},
      {"[1.5]", ValueKind::Double, Value(1.5)},
      {"[1.0]", ValueKind::Double, Value(1.0)},
      {"[2e3]", ValueKind::Double, Value(2000.0)},
      {"[true]", ValueKind::Bool, Value(true)},
      {"[null]", ValueKind::Null, Value::null()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ns::Error error;
    Value v = read(c.text, 0, &error);
    ASSERT_TRUE(v.isArray()) << error.description();
    // Kind and value are asserted separately, so "[1.0]" has to come back as a Double and not
    // merely as something equal to 1.
    EXPECT_EQ(v[0].kind(), c.kind);
    EXPECT_EQ(v[0], c.value);
  }
  EXPECT_EQ(read("[true]")[0].intValue(), 1);
}

TEST(JsonRead, FailuresReportCocoaError3840) {
  struct Case {
    const char* name;
    // Held as std::string because the rows with a NUL byte need an explicit length; a plain C
    // string would end at that byte and hide the garbage behind it.
    std::string text;
    unsigned options;
  } cases[] = {
      {"number fragment", "5", 0},
      {"string fragment", "\"x\"", 0},
      {"null fragment", "null", 0},
      {"empty", "", 0},
      {"white space only", "  \n", JSONReadingFragmentsAllowed},
      {"garbage after the value", "[] x", 0},
      {"trailing comma", "[1,]", 0},
      {"unquoted key", "{a:1}", 0},
      {"invalid UTF-8 byte", "[\"\xff\"]", 0},
      {"overlong UTF-8", "[\"\xc0\xaf\"]", 0},
      {"truncated UTF-8", "[\"\xe4\xb8\"]", 0},
      {"UTF-8 surrogate", "[\"\xed\xa0\x80\"]", 0},
      {"number out of range", "[1e400]", 0},
      {"unterminated", "{\"a\":[1,2", 0},
      // The parser underneath stops at a NUL byte as if the input ended there.
      {"NUL after a number", std::string("123\0", 4), JSONReadingFragmentsAllowed},
      {"NUL then garbage after an array", std::string("[1]\0garbage", 12), 0},
      {"NUL in white space", std::string("[1, \0 2]", 8), 0},
      {"NUL first", std::string("\0[1]", 4), 0},
      {"raw NUL inside a string", std::string("[\"a\0b\"]", 7), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ns::Error error;
    Value v = read(c.text, c.options, &error);
    // Whatever the cause, the caller sees the same outcome: nil, one domain and code, and a debug
    // description that is not empty.
    EXPECT_TRUE(v.isNil());
    EXPECT_EQ(error.domain(), "NSCocoaErrorDomain");
    EXPECT_EQ(error.code(), 3840);
    EXPECT_FALSE(error.userInfo()[ns::DebugDescriptionErrorKey].stringValue().empty());
  }
  // Empty data has no buffer at all: the NUL check passed a null pointer to memchr.
  ns::Error error;
  EXPECT_TRUE(ns::JSONSerialization::JSONObjectWithData(ns::Data(), 0, &error).isNil());
  EXPECT_EQ(error.code(), 3840);
}

TEST(JsonRead, FragmentsWhenAllowed) {
  EXPECT_EQ(read("5", JSONReadingFragmentsAllowed), Value(5));
  // White space around a fragment is accepted, and options are combined as bits.
  EXPECT_EQ(read(" \"x\" ", JSONReadingFragmentsAllowed | JSONReadingMutableLeaves), Value("x"));
  // A null fragment is a successful read, so it must come back as the null value and not as nil,
  // which means failure.
  EXPECT_TRUE(read("null", JSONReadingFragmentsAllowed).isNull());
}

TEST(JsonRead, NestingDepthIsBounded) {
  // Builds depth opening brackets followed by as many closing ones, so nested(3) is "[[[]]]".
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The default limit is inclusive: 512 levels pass and 513 fail.
  EXPECT_TRUE(read(nested(512)).isArray());
  ns::Error error;
  EXPECT_TRUE(read(nested(513), 0, &error).isNil());
  EXPECT_EQ(error.code(), 3840);
  // Dictionaries and arrays count alike: the outer dictionary is level 1 and the array in it level
  // 2, so one more array goes past the limit of 2.
  EXPECT_TRUE(read("{\"a\":[1]}", 0, nullptr, 2).isDictionary());
  EXPECT_TRUE(read("{\"a\":[[1]]}", 0, nullptr, 2).isNil());
  EXPECT_TRUE(read(nested(100000)).isNil());  // deep input must not exhaust the stack
}

TEST(JsonRead, Strings) {
  struct Case {
    const char* text;
    std::string value;
  } cases[] = {
      {R"(["\ud800"])", "\xEF\xBF\xBD"},  // lone high surrogate
      {R"(["\udc00x"])",
       "\xEF\xBF\xBD"
       "x"},  // lone low surrogate
      {R"(["\ud800\u0041"])",
       "\xEF\xBF\xBD"
       "A"},  // high surrogate without its pair
      {R"(["\ud800\ud800\udc00"])", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {R"(["\ud83d\ude00"])", "\xF0\x9F\x98\x80"},  // a proper pair
      {R"(["\\ud800"])", "\\ud800"},                // an escaped backslash, not an escape
      {R"(["a\/b\n\u0000c"])", std::string("a/b\n\0c", 6)},
      {"[\"中文\"]", "中文"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Value v = read(c.text);
    ASSERT_TRUE(v.isArray());
    // Compares whole std::strings, so the text after an escaped NUL counts too.
    EXPECT_EQ(*v[0].asString(), c.value);
  }
  EXPECT_TRUE(read("\xEF\xBB\xBF[1]").isArray());  // byte order mark
}

TEST(JsonRead, DictionariesKeepDocumentOrderAndLastDuplicateWins) {
  Value v = read(R"({"z":1,"a":{"k":[]},"m":2,"z":3})");
  // A repeated key keeps the place of its first appearance but takes the last value: "z" stays in
  // front and holds 3.
  EXPECT_EQ(v.asDictionary()->allKeys(), (std::vector<std::string>{"z", "a", "m"}));
  EXPECT_EQ(v["z"].intValue(), 3);
  EXPECT_TRUE(v["a"]["k"].isArray());
}

TEST(JsonWrite, CompactAndPretty) {
  // The keys are deliberately not in alphabetical order, so a writer that sorted them would fail.
  Value v(Dictionary{
      {"b", Array{1, true, Value::null(), "x/y"}}, {"a", Dictionary{{"n", 2.5}}}, {"e", Array{}}});
  EXPECT_EQ(write(v), R"({"b":[1,true,null,"x\/y"],"a":{"n":2.5},"e":[]})");
  // Pretty output indents by two spaces, puts a space on both sides of the colon, and leaves a
  // blank line inside an empty array or dictionary. Slashes are escaped here as in the compact
  // form.
  EXPECT_EQ(write(v, JSONWritingPrettyPrinted),
            "{\n"
            "  \"b\" : [\n"
            "    1,\n"
            "    true,\n"
            "    null,\n"
            "    \"x\\/y\"\n"
            "  ],\n"
            "  \"a\" : {\n"
            "    \"n\" : 2.5\n"
            "  },\n"
            "  \"e\" : [\n"
            "\n"
            "  ]\n"
            "}");
  EXPECT_EQ(write(Value(Dictionary{}), JSONWritingPrettyPrinted), "{\n\n}");
}

TEST(JsonWrite, ValuesAsText) {
  struct Case {
    Value value;
    const char* text;
  } cases[] = {
      {Value("中文 \"q\" \\ \t\n\x01\x1f"), R"(["中文 \"q\" \\ \t\n\u0001\u001f"])"},
      {Value(6.0), "[6]"},
      {Value(0.1), "[0.1]"},
      {Value(0.1f), "[0.1]"},
      {Value(-7), "[-7]"},
      {Value(18446744073709551615ULL), "[18446744073709551615]"},
      {Value(false), "[false]"},
      {Value(ns::Decimal::decimalNumberWithString("12.50")), "[12.5]"},
  };
  // Each value is wrapped in an array because a bare one is refused at the top level unless
  // fragments are allowed, as the line below does.
  for (const auto& c : cases) EXPECT_EQ(write(Value(Array{c.value})), c.text);
  EXPECT_EQ(write(Value("x"), JSONWritingFragmentsAllowed), "\"x\"");
}

// Nil is refused both at the top level, even with fragments allowed, and as an element, whereas
// Value::null() is written as null. NaN and infinity have no JSON form, whether they come as a
// double or as a decimal.
TEST(JsonWrite, RefusesWhatJsonCannotHold) {
  struct Case {
    const char* name;
    Value value;
    unsigned options;
  } cases[] = {
      {"top-level string", Value("x"), 0},
      {"top-level nil", Value(), JSONWritingFragmentsAllowed},
      {"data", Value(Array{ns::Data{1}}), 0},
      {"date", Value(Array{ns::Date(0)}), 0},
      {"object", Value(Array{std::make_shared<ns::Object>()}), 0},
      {"NaN", Value(Array{std::nan("")}), 0},
      {"infinity", Value(Dictionary{{"x", HUGE_VAL}}), 0},
      {"decimal NaN", Value(Array{ns::Decimal::notANumber()}), 0},
      {"nil element", Value(Array{Value()}), 0},
      {"invalid UTF-8 value", Value(Array{"\xff"}), 0},
      {"invalid UTF-8 key", Value(Dictionary{{"\xc3", 1}}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ns::Error error;
    EXPECT_FALSE(JSONSerialization::dataWithJSONObject(c.value, c.options, &error).has_value());
    EXPECT_EQ(error.domain(), "NSCocoaErrorDomain");
    // The advance check has to agree with the writer, so that a caller who asks first is not
    // surprised by an error.
    EXPECT_FALSE(JSONSerialization::isValidJSONObject(c.value));
  }
}

// Whatever the writer emits reads back as the same value; text that is not UTF-8 (overlong
// forms, surrogates, code points past U+10FFFF, cut sequences) is refused, never written.
TEST(Json, WrittenTextReadsBackAndInvalidUtf8IsRefused) {
  // The valid rows sit at the edges of each encoded length and on both sides of the surrogate
  // range. An overlong form spends more bytes than needed: C1 BF carries the bits of 0x7F, which
  // fits in one byte, so it is refused although it could be decoded.
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  } cases[] = {
      {"controls and escapes", std::string("\0\x01\x1f\"\\/\x7f", 7), true},
      {"U+0080", "\xc2\x80", true},
      {"U+07FF", "\xdf\xbf", true},
      {"U+0800", "\xe0\xa0\x80", true},
      {"U+D7FF", "\xed\x9f\xbf", true},
      {"U+E000", "\xee\x80\x80", true},
      {"U+FFFF", "\xef\xbf\xbf", true},
      {"U+10000", "\xf0\x90\x80\x80", true},
      {"U+10FFFF", "\xf4\x8f\xbf\xbf", true},
      {"overlong two bytes", "\xc0\xaf", false},
      {"overlong two bytes, largest", "\xc1\xbf", false},
      {"overlong three bytes", "\xe0\x80\xaf", false},
      {"overlong three bytes, largest", "\xe0\x9f\xbf", false},
      {"overlong four bytes", "\xf0\x80\x80\xaf", false},
      {"overlong four bytes, largest", "\xf0\x8f\xbf\xbf", false},
      {"high surrogate", "\xed\xa0\x80", false},
      {"low surrogate", "\xed\xbf\xbf", false},
      {"surrogate pair in three-byte forms", "\xed\xa0\xbd\xed\xb8\x80", false},
      {"U+110000", "\xf4\x90\x80\x80", false},
      {"lead byte F5", "\xf5\x80\x80\x80", false},
      {"byte FF", "a\xff", false},
      {"lone continuation byte", "\x80", false},
      {"cut three-byte sequence", "\xe4\xb8", false},
      {"cut four-byte sequence", "\xf0\x90\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each text is tried both as an array element and as a dictionary key, since both end up as
    // JSON strings and need the same check.
    for (const Value& v : {Value(Array{Value(c.text)}), Value(Dictionary{{c.text, 1}})}) {
      ns::Error error;
      auto data = JSONSerialization::dataWithJSONObject(v, 0, &error);
      EXPECT_EQ(data.has_value(), c.valid);
      if (data) {
        EXPECT_EQ(JSONSerialization::JSONObjectWithData(*data), v);
      }
    }
  }
}

TEST(Json, RoundTrip) {
  Value v(Dictionary{
      {"id", 12345},
      {"big", 18446744073709551615ULL},
      {"price", 12.5},
      {"name", "角色 \"one\" / two"},
      {"ok", true},
      {"none", Value::null()},
      {"list", Array{Dictionary{{"x", -1}}, Array{}, "s", 1e-7}},
  });
  // The cast gives both list elements the same type, without which the loop's list would not
  // compile.
  for (unsigned options : {0u, static_cast<unsigned>(JSONWritingPrettyPrinted)}) {
    auto data = JSONSerialization::dataWithJSONObject(v, options);
    ASSERT_TRUE(data.has_value());
    Value back = JSONSerialization::JSONObjectWithData(*data);
    EXPECT_EQ(back, v);
    // Key order is compared on its own, so the test does not depend on whether equality of
    // dictionaries looks at order.
    EXPECT_EQ(back.asDictionary()->allKeys(), v.asDictionary()->allKeys());
    // These two kinds are easily lost on the way: the big number must not turn into a Double, nor
    // true into a 1.
    EXPECT_EQ(back["big"].kind(), ValueKind::Unsigned);
    EXPECT_EQ(back["ok"].kind(), ValueKind::Bool);
  }
}

}  // namespace
