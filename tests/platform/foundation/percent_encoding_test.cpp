/*
 * Checks percent-encoding with different sets of allowed characters, and decoding back to text or
 * raw bytes. Text is UTF-8 and escaped byte by byte, so one character may give several escapes.
 * Most tests are tables of input and expected result.
 */
#include <gtest/gtest.h>

#include "platform/foundation/PercentEncoding.h"

namespace {

using ns::AllowedCharacters;

TEST(PercentEncoding, EncodesPerAllowedSet) {
  // Mixes delimiters, on which the sets differ, with a three-byte and a four-byte character, which
  // become three and four escapes under every set.
  const std::string input = "a b+c&d=e~f/g?h#i中😀";
  struct Case {
    const char* name;
    const AllowedCharacters& set;
    const char* expected;
  };
  const Case cases[] = {
      {"unreserved", AllowedCharacters::unreserved(),
       "a%20b%2Bc%26d%3De~f%2Fg%3Fh%23i%E4%B8%AD%F0%9F%98%80"},
      {"alphanumerics", AllowedCharacters::alphanumerics(),
       "a%20b%2Bc%26d%3De%7Ef%2Fg%3Fh%23i%E4%B8%AD%F0%9F%98%80"},
      {"query", AllowedCharacters::urlQueryAllowed(), "a%20b+c&d=e~f/g?h%23i%E4%B8%AD%F0%9F%98%80"},
      {"fragment", AllowedCharacters::urlFragmentAllowed(),
       "a%20b+c&d=e~f/g?h%23i%E4%B8%AD%F0%9F%98%80"},
      {"path", AllowedCharacters::urlPathAllowed(), "a%20b+c&d=e~f/g%3Fh%23i%E4%B8%AD%F0%9F%98%80"},
      {"host", AllowedCharacters::urlHostAllowed(),
       "a%20b+c&d=e~f%2Fg%3Fh%23i%E4%B8%AD%F0%9F%98%80"},
      {"legal", AllowedCharacters::urlLegal(), "a%20b+c&d=e~f/g?h#i%E4%B8%AD%F0%9F%98%80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ns::percentEncode(input, c.set), c.expected) << c.name;
  }
}

TEST(PercentEncoding, SetsDifferInTheCharactersThatMatter) {
  struct Case {
    char c;
    bool query, path, host, legal;
  };
  // The question mark shows why the sets differ: it may stand inside a query but must be escaped
  // in a path, where it would start the query. Of these four sets only the legal one passes "%",
  // so existing escapes are not escaped again.
  const Case cases[] = {
      {'?', true, false, false, true},   {'/', true, true, false, true},
      {'[', false, false, true, true},   {'%', false, false, false, true},
      {'"', false, false, false, false}, {'{', false, false, false, false},
      {'@', true, true, false, true},    {':', true, true, true, true},
  };
  for (const auto& c : cases) {
    auto u = static_cast<unsigned char>(c.c);
    EXPECT_EQ(AllowedCharacters::urlQueryAllowed().contains(u), c.query) << c.c;
    EXPECT_EQ(AllowedCharacters::urlPathAllowed().contains(u), c.path) << c.c;
    EXPECT_EQ(AllowedCharacters::urlHostAllowed().contains(u), c.host) << c.c;
    EXPECT_EQ(AllowedCharacters::urlLegal().contains(u), c.legal) << c.c;
  }
}

TEST(PercentEncoding, DerivedSetsAndNonAsciiAlwaysEncoded) {
  // A form-component set: the query set less the delimiters.
  auto form = AllowedCharacters::urlQueryAllowed().removing(":#[]@!$&'()*+,;=");
  // "/" and "?" are not among the removed characters, so they stay as they are, while "=" and "&"
  // become %3D and %26.
  EXPECT_EQ(ns::percentEncode("k=a&b c/d?", form), "k%3Da%26b%20c/d?");
  // A set can never let a non-ASCII byte through.
  auto all = AllowedCharacters("\xc3\xa9").adding("e");
  // Both UTF-8 bytes of this letter, C3 and A9, were put in the set, yet they are still escaped.
  EXPECT_EQ(ns::percentEncode("é", all), "%C3%A9");
  EXPECT_EQ(ns::percentEncode("", all), "");
}

TEST(PercentEncoding, DecodesStrictly) {
  struct Case {
    const char* input;
    // Absent means the input was refused, which differs from the empty string that empty input
    // gives.
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"a%20b", "a b"},
      {"a+b", "a+b"},  // "+" is not a space
      {"%E4%B8%AD%f0%9f%98%80", "中😀"},
      {"100%", std::nullopt},  // truncated escape
      {"%4", std::nullopt},
      {"%zz", std::nullopt},     // not hex
      {"%E4%B8", std::nullopt},  // not valid UTF-8
      {"%C0%AF", std::nullopt},  // overlong form
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ns::percentDecode(c.input), c.expected) << c.input;
  }
  // The byte form skips the UTF-8 check: FF can never occur in UTF-8, and the zero byte must not
  // cut the result short.
  EXPECT_EQ(ns::percentDecodeBytes("%FF%00"), (ns::Data{0xFF, 0x00}));
}

TEST(PercentEncoding, RoundTripsAnyText) {
  for (std::string s : {"role name&x=1+2", "中文名字", "👨‍👩‍👧 family", "~._-"}) {
    EXPECT_EQ(ns::percentDecode(ns::percentEncode(s, AllowedCharacters::unreserved())), s);
  }
}

}  // namespace
