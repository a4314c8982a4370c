/*
 * Pins down a simplified text measuring model in which widths are fixed fractions of the font
 * size, so that expected sizes can be worked out by hand. The checks climb from single strings
 * through wrapped lines and attributed runs to labels and buttons, which take their sizes from the
 * same numbers. A change to an em factor or to the line height therefore shows up at several
 * levels at once. The label and button test also overrides the shared screen scale and puts it
 * back at the end.
 */
#include "platform/uikit/TextMetrics.h"

#include <gtest/gtest.h>

#include "platform/uikit/AttributedString.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"

namespace {

using ui::Font;
using ui::TextMetrics;

TEST(TextMetrics, AdvancesPerGraphemeKind) {
  // At size 20 a narrow character is 10, a wide one 20 and an emoji 25, so a wrong classification
  // gives a different total.
  Font f = Font::systemFontOfSize(20);
  struct Case {
    const char* text;
    double width;
  } cases[] = {
      {"abc", 3 * 10},             // narrow: 0.5 em
      {"中文", 2 * 20},            // wide: 1 em
      {"ｶ", 10},                   // half-width katakana is narrow
      {"Ａ", 20},                  // full-width Latin is wide
      {"😀", 25},                  // emoji: 1.25 em
      {"👍🏽", 25},                  // with a skin tone: one grapheme
      {"👨‍👩‍👧", 25},                  // a joined family: one grapheme
      {"🇨🇳", 25},                  // a flag: one grapheme
      {"e\u0301", 10},             // a combining accent adds nothing
      {"a\nb", 20},                // line breaks have no width
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TextMetrics::widthOfText(c.text, f), c.width) << c.text;
  EXPECT_DOUBLE_EQ(f.lineHeight(), 24);
}

TEST(TextMetrics, WrapsAtWordsThenCharactersAndAddsLineSpacing) {
  // At width 40 eight narrow characters fit exactly. Word wrapping still stops after "hello "
  // because the whole of "world" would need 55, while character wrapping fills the line with
  // "hello wo".
  Font f = Font::systemFontOfSize(10);  // narrow 5, wide 10, line 12
  struct Case {
    const char* name;
    const char* text;
    double width;
    int maxLines;
    ui::LineBreakMode mode;
    std::vector<std::string> lines;
  } cases[] = {
      {"fits", "hello world", 100, 0, ui::LineBreakMode::ByWordWrapping, {"hello world"}},
      {"breaks between words", "hello world", 40, 0, ui::LineBreakMode::ByWordWrapping, {"hello ", "world"}},
      {"long word broken by character", "abcdefghij", 20, 0, ui::LineBreakMode::ByWordWrapping, {"abcd", "efgh", "ij"}},
      {"character wrapping ignores words", "hello world", 40, 0, ui::LineBreakMode::ByCharWrapping,
       {"hello wo", "rld"}},
      {"CJK breaks between characters", "你好世界", 25, 0, ui::LineBreakMode::ByWordWrapping, {"你好", "世界"}},
      {"hard breaks", "a\n\nb", 100, 0, ui::LineBreakMode::ByWordWrapping, {"a", "", "b"}},
      {"trailing break adds no line", "a\n", 100, 0, ui::LineBreakMode::ByWordWrapping, {"a"}},
      {"line limit", "hello world again", 40, 2, ui::LineBreakMode::ByWordWrapping, {"hello ", "world "}},
      {"no width means one line", "hello world", 0, 0, ui::LineBreakMode::ByWordWrapping, {"hello world"}},
  };
  for (const auto& c : cases) {
    auto l = TextMetrics::layout(c.text, f, c.width, c.maxLines, c.mode);
    std::vector<std::string> got;
    // The line texts keep their trailing space, as in "hello ", but lose the line break character.
    // Joining them does not give back a text with hard breaks.
    for (const auto& line : l.lines) got.push_back(line.text);
    EXPECT_EQ(got, c.lines) << c.name;
  }
  // Each line measures 5 x 5 = 25 without the space after "hello". The extra 5 is added once,
  // between the two lines and not after the last, giving 29.
  auto spaced = TextMetrics::layout("hello world", f, 40, 0, ui::LineBreakMode::ByWordWrapping, 5);
  EXPECT_EQ(spaced.size, (cg::Size{25, 12 * 2 + 5})) << "trailing spaces do not count; spacing between lines";
  // One narrow character fills the width of 5, so the three letters need more than the two lines
  // allowed.
  EXPECT_TRUE(TextMetrics::layout("a b c", f, 5, 2).truncated);
}

TEST(TextMetrics, MixedFontsTakeTheTallestLineAndAttributesKeepTheirRanges) {
  ui::AttributedString s("¥100", {{ui::FontAttributeName, Font::systemFontOfSize(10)}});
  // Ranges are location and length, so {1, 3} covers the three digits and leaves the sign at size
  // 10. The sign adds 5 and the digits 10 each, 35 in all, and the larger font sets the height of
  // 24.
  s.addAttribute(ui::FontAttributeName, Font::systemFontOfSize(20), {1, 3});
  EXPECT_EQ(s.runs().size(), 2u);
  EXPECT_EQ(s.boundingRectWithSize({1000, 1000}), cg::RectMake(0, 0, 5 + 3 * 10, 24));

  ui::AttributedString t("a😀b");
  EXPECT_EQ(t.length(), 4u) << "UTF-16 units";
  t.addAttribute(ui::StrikethroughStyleAttributeName, 1.0, {0, 4});
  // The emoji takes units 1 and 2, so replacing {1, 2} swaps the whole character and leaves three
  // units. The "b" moves from index 3 to 2 and must bring its strikethrough along.
  t.replaceCharactersInRange({1, 2}, "c");
  EXPECT_EQ(t.string(), "acb");
  EXPECT_NE(t.attributeAtIndex(ui::StrikethroughStyleAttributeName, 2), nullptr);
  t.addAttribute(ui::FontAttributeName, Font::systemFontOfSize(9), {2, 100});
  EXPECT_EQ(t.runs().back().range, (ui::Range{2, 1})) << "ranges past the end are clamped";
}

TEST(TextMetrics, LabelAndButtonSizesFollowTheMetrics) {
  ui::Screen::mainScreen()->setScale(2);
  auto label = ui::make<ui::Label>();
  label->setFont(Font::systemFontOfSize(17));
  label->setText("abc");
  // 3 x 8.5 = 25.5; line 20.4 -> 20.5 on the 2x pixel grid.
  EXPECT_EQ(label->sizeThatFits({0, 0}), (cg::Size{25.5, 20.5}));
  // Each word is 4 x 8.5 = 34 wide and fits in 40, though 42.5 with its space would not, so the
  // space has to hang over the edge. The total is rounded up, not each line: 61.2 becomes 61.5,
  // whereas rounded lines would give 61.5 only by chance, and two lines make 40.8, hence 41.
  label->setText("aaaa bbbb cccc");
  label->setNumberOfLines(0);
  EXPECT_EQ(label->sizeThatFits({40, 0}).height, 61.5) << "three lines of 20.4";
  label->setNumberOfLines(2);
  EXPECT_EQ(label->sizeThatFits({40, 0}).height, 41);
  label->setNumberOfLines(1);
  EXPECT_EQ(label->sizeThatFits({40, 0}).width, 119) << "one line ignores the width";
  label->setText("");
  EXPECT_EQ(label->sizeThatFits({40, 0}), (cg::Size{0, 0}));

  // Button: image then title, centred; insets shift each part by (left - right) / 2.
  auto b = ui::make<ui::Button>(cg::RectMake(0, 0, 200, 60));
  b->titleLabel()->setFont(Font::systemFontOfSize(20));
  b->setTitle("ab", ui::ControlStateNormal);  // 20 x 24
  b->setImage(std::make_shared<ui::Image>(cg::Size{30, 30}, 2), ui::ControlStateNormal);
  b->layoutIfNeeded();
  // Image and title are 30 + 20 = 50 wide together, so they start at (200 - 50) / 2 = 75 and the
  // title follows at 105. Each is centred on its own height: (60 - 30) / 2 = 15 and (60 - 24) / 2
  // = 18.
  EXPECT_EQ(b->imageView()->frame(), cg::RectMake(75, 15, 30, 30));
  EXPECT_EQ(b->titleLabel()->frame(), cg::RectMake(105, 18, 20, 24));
  // Insets are given as top, left, bottom, right. The image moves by (0 - 20) / 2 = -10 to 65; the
  // title moves by 30 / 2 = 15 to 120 and by 10 / 2 = 5 down to 23.
  b->setImageEdgeInsets({0, 0, 0, 20});
  b->setTitleEdgeInsets({10, 30, 0, 0});
  b->layoutIfNeeded();
  EXPECT_EQ(b->imageView()->frame().origin, (cg::Point{65, 15}));
  EXPECT_EQ(b->titleLabel()->frame().origin, (cg::Point{120, 23}));
  // The main screen is shared by the whole process, so a scale left at 2 would change the rounding
  // in tests that run later.
  ui::Screen::mainScreen()->resetOverrides();
}

}  // namespace
