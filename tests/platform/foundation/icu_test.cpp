/*
 * Pins down the behaviour of the ICU wrappers: regular expressions, transliteration, case mapping,
 * character set conversion and grapheme clusters. Texts go in and come out as UTF-8 std::string,
 * while ICU counts in UTF-16, so several checks concern offsets in both units. Bad patterns,
 * unknown names and unconvertible text must give an empty result or no match. The last test uses
 * one compiled Regex from several threads at once.
 */
#include "platform/foundation/Icu.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

namespace icu = ns::icu;

TEST(Icu, WholeTextMatchesAsPredicates) {
  const char* kUrl = "[a-zA-z]+://[^\\s]*";
  // The two lookaheads demand a digit and a letter somewhere without consuming text, and the rest
  // then requires 6 to 20 characters. So "abcdef" fails for want of a digit and "abc12" because it
  // has only five characters.
  const char* kWeakPassword = "^(?=.*\\d.*)(?=.*[a-zA-Z].*).{6,20}$";
  struct Case {
    const char* pattern;
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {kUrl, "https://example.com/a?b=1", true},
      {kUrl, "example.com", false},
      {kUrl, "http://a b", false},  // white space after the scheme
      {kUrl, "a_b://x", true},      // "A-z" lets "_" into the scheme
      {kUrl, "http://中文", true},
      {kUrl, "http://\u3000x", false},  // \s is Unicode-aware
      {kWeakPassword, "abc123", true},
      {kWeakPassword, "abcdef", false},
      {kWeakPassword, "abc12", false},
      {"\\d+", "١٢٣", true},      // \d is Unicode-aware too
      {"\\d+", "123abc", false},  // a find would succeed, a whole match does not
      {"[", "[", false},          // a pattern that does not compile matches nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(icu::matches(c.text, c.pattern), c.expected) << c.pattern << " ~ " << c.text;
  }
}

TEST(Icu, FindsMatchesWithByteAndUtf16Ranges) {
  auto regex = icu::Regex::create("paylane_sign=(.+?)&");
  ASSERT_TRUE(regex);
  // The text before the match takes 3 + 1 + 1 + 4 + 1 = 10 bytes but 1 + 1 + 1 + 2 + 1 = 6 UTF-16
  // units, so mixing up the two kinds of offset shows at once. The match itself is 13 units up to
  // "=", three for the captured text and one for "&", which makes 17.
  const std::string subject = "中a=😀&paylane_sign=签名x&z=1";
  auto match = regex->firstMatch(subject);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->group(subject, 1), "签名x");
  EXPECT_EQ(match->groups[0]->location16, 6u);  // 中 a = 😀(2) & -> 6 units before
  EXPECT_EQ(match->groups[0]->length16, 17u);
  EXPECT_EQ(match->groups[0]->offset, 10u);
  EXPECT_EQ(match->group(subject), "paylane_sign=签名x&");

  // The closing brace is only looked at, not consumed, so the match ends just before it and the
  // search for the next one starts there.
  auto lookahead = icu::Regex::create("(\\w+)=\\{(.+?)(?=\\}(;|$))", {.caseInsensitive = true});
  ASSERT_TRUE(lookahead);
  const std::string result = "resultStatus={9000};memo={};result={ok}";
  auto all = lookahead->allMatches(result);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].group(result, 1), "resultStatus");
  EXPECT_EQ(all[0].group(result, 2), "9000");
  // ".+?" needs one character, so an empty "memo={}" runs on to the next "}" at the end.
  EXPECT_EQ(all[1].group(result, 1), "memo");
  EXPECT_EQ(all[1].group(result, 2), "};result={ok");

  auto optional = icu::Regex::create("a(b)?c");
  auto m = optional->firstMatch("xac");
  ASSERT_TRUE(m);
  // A group that took no part in the match has no range, yet group() still returns an empty string
  // for it, so callers who care about the difference must look at groups.
  EXPECT_FALSE(m->groups[1].has_value());
  EXPECT_EQ(m->group("xac", 1), "");
  EXPECT_FALSE(optional->firstMatch("abc", 1));  // search starts at the byte offset

  std::string error;
  EXPECT_FALSE(icu::Regex::create("(unclosed", {}, &error));
  EXPECT_FALSE(error.empty());
}

TEST(Icu, ReplacesAndDeletesWholeEmoji) {
  // Matches one emoji from this block at the end of the text, with an optional variation selector
  // after it. The emoji is two UTF-16 units and four UTF-8 bytes, and all of it has to go.
  auto regex = icu::Regex::create("[\\U0001F600-\\U0001F64F]\\uFE0F?$");
  ASSERT_TRUE(regex);
  EXPECT_EQ(regex->replaceAll("hi😀", ""), "hi");
  // "$0" stands for the whole match and "$1" for the first group. The lazy ".*?" stops at the
  // nearest brace, so the two pairs are replaced separately.
  EXPECT_EQ(icu::Regex::create("\\{.*?\\}")->replaceAll("a{x}b{y}", "[$0]"), "a[{x}]b[{y}]");
  EXPECT_EQ(icu::Regex::create("(\\d+)")->replaceAll("a1b22", "<$1>"), "a<1>b<22>");
}

TEST(Icu, RunawayBacktrackingCountsAsNoMatch) {
  // The nested "+" lets a run of letters be split in exponentially many ways, and the final "!"
  // makes each of them fail. The call has to give up in reasonable time and report no match.
  auto regex = icu::Regex::create("(a+)+$");
  std::string hostile(40, 'a');
  hostile += '!';
  EXPECT_FALSE(regex->matches(hostile));
  EXPECT_FALSE(regex->firstMatch(hostile));
}

TEST(Icu, TransliteratesToAscii) {
  // A compound id applies its steps from left to right. In the row with "Remove", the Chinese text
  // has already become Latin by then, so only the emoji is deleted and the space before it stays.
  struct Case {
    const char* id;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"Any-Latin; Latin-ASCII", "张伟", "zhang wei"},
      {"Any-Latin; Latin-ASCII", "Café Müller", "Cafe Muller"},
      {"Any-Latin; Latin-ASCII; [:^ASCII:] Remove", "游戏App 😀", "you xiApp "},
      {"Any-Latin; Latin-ASCII", "plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(icu::transliterate(c.text, c.id), c.expected) << c.text;
  EXPECT_FALSE(icu::transliterate("x", "No-Such-Transform"));
}

TEST(Icu, MapsCaseFully) {
  // Full mapping can change the length: one "ß" becomes two letters, so the result cannot be
  // written over the input character by character.
  EXPECT_EQ(icu::uppercase("straße"), "STRASSE");
  EXPECT_EQ(icu::lowercase("YES TRUE ÀÉ"), "yes true àé");
  // Under Turkish rules "i" becomes a dotted capital, so the locale argument matters even for
  // plain ASCII input.
  EXPECT_EQ(icu::uppercase("title", "tr"), "TİTLE");
  EXPECT_EQ(icu::lowercase("中文"), "中文");
}

TEST(Icu, ConvertsCharacterSetsStrictly) {
  // Each row is checked in both directions. The UTF-16LE bytes contain a zero, so that string is
  // built with an explicit length.
  struct Case {
    const char* charset;
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"GB18030", "中文 a", "\xd6\xd0\xce\xc4 a"},
      {"GB18030", "😀", "\x94\x39\xfc\x36"},  // four-byte form
      {"GBK", "中", "\xd6\xd0"},
      {"ISO-8859-1", "é", "\xe9"},
      {"UTF-16LE", "a中", std::string("a\0\x2d\x4e", 4)},
      {"utf-8", "中", "中"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(icu::encodeText(c.text, c.charset), c.bytes) << c.charset << " " << c.text;
    EXPECT_EQ(icu::decodeText(c.bytes, c.charset), c.text) << c.charset << " " << c.text;
  }
  EXPECT_FALSE(icu::decodeText("abc", "no-such-charset"));
  EXPECT_FALSE(icu::decodeText("abc", ""));
  EXPECT_FALSE(icu::decodeText("\xff\xfe\xfd", "UTF-8"));                 // not UTF-8
  EXPECT_FALSE(icu::decodeText("\xd6", "GB18030"));                       // truncated
  EXPECT_FALSE(icu::decodeText(std::string("\x00\xd8", 2), "UTF-16LE"));  // lone surrogate
  EXPECT_FALSE(icu::encodeText("中", "ISO-8859-1"));                      // cannot be held
  EXPECT_FALSE(icu::encodeText("a\xff", "GB18030"));                      // input not UTF-8
  EXPECT_EQ(icu::decodeText("", "GB18030"), "");
}

TEST(Icu, CountsGraphemeClusters) {
  struct Case {
    std::string text;
    std::size_t count;
  };
  // clang-format off
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"中文", 2},
      {"👨‍👩‍👧", 1},    // ZWJ sequence
      {"🇨🇳🇯🇵", 2},    // two flags
      {"e\u0301x", 2},  // accent joins its letter
      {"👍🏽", 1},       // skin-tone modifier
      {"\r\n", 1},
      {"a\xff!", 3},    // bad bytes still give boundaries
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(icu::graphemeCount(c.text), c.count) << c.text;
  // Boundaries are byte offsets and include both ends: the emoji fills bytes 1 to 5, so three
  // clusters give four boundaries.
  EXPECT_EQ(icu::graphemeBoundaries("a😀b"), (std::vector<std::size_t>{0, 1, 5, 6}));
}

TEST(Icu, SharedRegexAcrossThreads) {
  auto regex = icu::Regex::create("^[0-9]{11}$");
  std::vector<std::thread> threads;
  // The counter is atomic because all threads increment it; with a plain int, increments could be
  // lost and the total of 4 * 200 = 800 would not be reliable.
  std::atomic<int> hits{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        if (regex->matches("13800138000") && icu::matches("x1", "x\\d")) ++hits;
      }
    });
  }
  // The threads hold regex and hits by reference, so they must finish before the total is read and
  // before those locals go away.
  for (auto& t : threads) t.join();
  EXPECT_EQ(hits.load(), 800);
}

}  // namespace
