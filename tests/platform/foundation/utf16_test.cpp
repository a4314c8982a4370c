#include "platform/foundation/Utf16.h"

#include <gtest/gtest.h>

namespace {

namespace utf16 = ns::utf16;

const std::string kFamily = "👨‍👩‍👧";  // man ZWJ woman ZWJ girl: 3 pairs and 2 joiners

TEST(Utf16, LengthCountsCodeUnits) {
  struct Case {
    std::string text;
    std::size_t units;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"中文名", 3},        // 9 bytes, one unit each
      {"😀", 2},             // a surrogate pair
      {kFamily, 8},         // 18 bytes
      {"🇨🇳", 4},            // two regional indicators
      {"e\u0301", 2},       // a combining accent is its own unit
      {"a\xff!", 3},        // a bad byte counts as one replacement character
      {"a\xe4\xb8", 3},     // a truncated sequence: one per byte
      {"\xed\xa0\x80", 3},  // an encoded surrogate is not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(utf16::length(c.text), c.units) << c.text;
}

TEST(Utf16, PrefixAndSubstringNeverSplitAPair) {
  struct Case {
    std::string text;
    std::size_t start, count;
    std::string expected;
  };
  const Case cases[] = {
      {"a😀b", 0, 2, "a"},  // the cut would fall inside the emoji
      {"a😀b", 0, 3, "a😀"},
      {"a😀b", 2, 2, "b"},  // starting on the low half drops it
      {"a😀b", 1, 2, "😀"},
      {"中文字", 1, 1, "文"},
      {"中文abc", 0, 20, "中文abc"},
      {"abc", 5, 2, ""},
      {kFamily, 0, 3, "👨‍"},  // whole characters of a ZWJ sequence are kept
      {kFamily, 0, 4, "👨‍"},
      {kFamily, 0, 5, "👨‍👩"},
      {"a\xff!", 1, 1, "\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16::substring(c.text, c.start, c.count), c.expected)
        << c.text << " [" << c.start << ", +" << c.count << ")";
    if (c.start == 0) {
      EXPECT_EQ(utf16::prefix(c.text, c.count), c.expected) << c.text;
    }
  }
  // A huge count does not overflow.
  EXPECT_EQ(utf16::substring("abc", 1, SIZE_MAX), "bc");
}

TEST(Utf16, IndexAndOffsetConversions) {
  const std::string text = "a😀中b";  // bytes: 1 + 4 + 3 + 1; units: 1 + 2 + 1 + 1
  struct Case {
    std::size_t index, offset;
  };
  const Case toOffset[] = {{0, 0}, {1, 1}, {2, 1}, {3, 5}, {4, 8}, {5, 9}, {99, 9}};
  for (const auto& c : toOffset)
    EXPECT_EQ(utf16::offsetOfIndex(text, c.index), c.offset) << c.index;
  const Case toIndex[] = {{0, 0}, {1, 1}, {1, 3}, {3, 5}, {3, 6}, {4, 8}, {5, 9}, {5, 50}};
  for (const auto& c : toIndex)
    EXPECT_EQ(utf16::indexOfOffset(text, c.offset), c.index) << c.offset;
}

TEST(Utf16, ComparesInCodeUnitOrder) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"B", "a", -1},  // case-sensitive: upper case first
      {"list", "list[]", -1},
      {"😀", "！", -1},  // a surrogate (D83D) sorts before U+FF01, unlike
                        // bytes
      {"", "😀", 1},
      {"😀", "😁", -1},
      {"中", "中", 0},
      {"", "a", -1},
  };
  for (const auto& c : cases) {
    int r = utf16::compare(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    int back = utf16::compare(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(Utf16, ConversionsAreLossyOnlyForInvalidInput) {
  for (std::string s : {std::string("中文😀"), kFamily, std::string("plain")}) {
    EXPECT_EQ(utf16::fromUtf16(utf16::toUtf16(s)), s);
  }
  EXPECT_EQ(utf16::toUtf16("😀"), u"\xD83D\xDE00");
  EXPECT_EQ(utf16::fromUtf16(u"\xD83D"
                             u"x"),
            "\uFFFDx");                              // lone high surrogate
  EXPECT_EQ(utf16::fromUtf16(u"\xDE00"), "\uFFFD");  // lone low surrogate

  EXPECT_TRUE(utf16::isValidUtf8("中\uFFFD😀"));          // a real U+FFFD is valid
  EXPECT_FALSE(utf16::isValidUtf8("\xc0\xaf"));          // overlong
  EXPECT_FALSE(utf16::isValidUtf8("\xf4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_EQ(utf16::sanitized("a\xff!"), "a\uFFFD!");
  EXPECT_EQ(utf16::sanitized("ok 中"), "ok 中");
}

}  // namespace
