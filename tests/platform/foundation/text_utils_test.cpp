#include <gtest/gtest.h>

#include "platform/foundation/TextUtils.h"

namespace {

namespace text = ns::text;

TEST(TextUtils, TrimsThePlatformSets) {
  struct Case {
    const char* input;
    const char* whitespace;  // trimWhitespace
    const char* both;        // trimWhitespaceAndNewlines
  };
  const Case cases[] = {
      {"  a b \t", "a b", "a b"},
      {"\n a \r\n", "\n a \r\n", "a"},          // line breaks are not white space
      {"\u3000中文\u3000", "中文", "中文"},     // ideographic space
      {"\u00a0x\u2009", "x", "x"},              // no-break and thin spaces
      {"\u2028x\u0085", "\u2028x\u0085", "x"},  // line and next-line separators
      {"\u200bx", "\u200bx", "\u200bx"},        // zero-width space is not white space
      {" \t ", "", ""},
      {"", "", ""},
      {" \xff ", "\xff", "\xff"},  // a bad byte is kept, not misread
      {"😀 ", "😀", "😀"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::trimWhitespace(c.input), c.whitespace) << c.input;
    EXPECT_EQ(text::trimWhitespaceAndNewlines(c.input), c.both) << c.input;
  }
}

TEST(TextUtils, SearchSplitAndReplace) {
  EXPECT_TRUE(text::hasPrefix("0Xff", "0X"));
  EXPECT_FALSE(text::hasPrefix("abc", ""));  // an empty needle is found nowhere
  EXPECT_TRUE(text::hasSuffix("a.json", ".json"));
  EXPECT_FALSE(text::hasSuffix("abc", ""));
  EXPECT_TRUE(text::contains("zh-Hans-CN", "Hans"));
  EXPECT_FALSE(text::contains("abc", ""));

  using Pieces = std::vector<std::string>;
  EXPECT_EQ(text::componentsSeparatedBy("a|b||c", "|"), (Pieces{"a", "b", "", "c"}));
  EXPECT_EQ(text::componentsSeparatedBy("", "&"), (Pieces{""}));
  EXPECT_EQ(text::componentsSeparatedBy("a&&b", "&&"), (Pieces{"a", "b"}));
  EXPECT_EQ(text::componentsSeparatedBy("abc", ""), (Pieces{"abc"}));
  EXPECT_EQ(text::componentsSeparatedBy("中，文", "，"), (Pieces{"中", "文"}));

  EXPECT_EQ(text::replaceAll("a+b=c+", "+", "%2B"), "a%2Bb=c%2B");
  EXPECT_EQ(text::replaceAll("aaa", "a", "aa"), "aaaaaa");  // no rescanning
  EXPECT_EQ(text::replaceAll("abc", "", "x"), "abc");

  // Order strings: quoted or bare values, the first pair of a key, keys matched whole.
  EXPECT_EQ(text::pairValue(R"(partner="P"&out_trade_no="W1"&x=1)", "&", "out_trade_no"), "W1");
  EXPECT_EQ(text::pairValue("a=1&a=2", "&", "a"), "1");
  EXPECT_EQ(text::pairValue("ab=1&b=2=3", "&", "b"), "2=3");
  EXPECT_EQ(text::pairValue(R"(q="")", "&", "q"), "");
  EXPECT_EQ(text::pairValue(R"(q=")", "&", "q"), "\"");
  EXPECT_EQ(text::pairValue("a&b", "&", "a"), std::nullopt);
  EXPECT_EQ(text::pairValue("", "&", "a"), std::nullopt);
}

TEST(TextUtils, AsciiCaseInsensitiveOrder) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"ID1", "ID10", -1}, {"ID10", "ID19", -1}, {"ID19", "ID2", -1},
      {"abc", "ABC", 0},   {"a", "B", -1},       {"_", "a", -1},  // "_" sorts before letters
      {"", "", 0},         {"b", "", 1},
  };
  for (const auto& c : cases) {
    int r = text::caseInsensitiveCompare(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  EXPECT_TRUE(text::equalsIgnoringAsciiCase("GeT", "get"));
  EXPECT_EQ(text::asciiUppercase("get 中"), "GET 中");
  EXPECT_EQ(text::asciiLowercase("ÄB"), "Äb");
}

}  // namespace
