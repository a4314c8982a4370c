/*
 * Drives an editable text view through simulated taps and keys, and checks link handling and
 * layout through direct calls. A recording delegate answers the view's questions and logs them in
 * order, so a test can compare the text with what the delegate was asked and told. Positions and
 * lengths are in UTF-16 units throughout, while deletion works on whole graphemes.
 */
#include "platform/uikit/TextView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikit/Application.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Window.h"
#include "testing/UiDriver.h"

namespace {

using Log = std::vector<std::string>;

class Watcher : public ui::TextViewDelegate {
 public:
  Log log;
  std::size_t limit = 100;
  bool allowLinks = true;
  // Called before an edit is applied, so the view still holds the old text. The length after the
  // edit is the old length minus the replaced range plus the new text, and a result equal to the
  // limit is accepted.
  std::optional<bool> textViewShouldChangeTextInRange(ui::TextView& v, ui::Range r, const std::string& t) override {
    log.push_back("should " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" + t + "'");
    if (t == "\n") return false;  // return sends instead of breaking the line
    return v.attributedText().length() - r.length + ui::toUtf16(t).size() <= limit;
  }
  void textViewDidChange(ui::TextView& v) override { log.push_back("changed " + v.text()); }
  std::optional<bool> textViewShouldInteractWithURL(ui::TextView&, const std::string& url, ui::Range r,
                                                    ui::TextItemInteraction) override {
    log.push_back("link " + url + " at " + std::to_string(r.location) + "," + std::to_string(r.length));
    return allowLinks;
  }
};

class TextViewTest : public ::testing::Test {
 protected:
  std::shared_ptr<Watcher> watcher = std::make_shared<Watcher>();
  testkit::UiDriver ui;
};

TEST_F(TextViewTest, TypingAsksFirstAndDeletesWholeGraphemes) {
  auto w = ui.showWindow();
  auto tv = ui::make<ui::TextView>(cg::RectMake(0, 0, 200, 100));
  tv->setDelegate(watcher);
  w->addSubview(tv);
  // "a" is 1 unit, the flag 4 and "b" 1, which reaches 6 exactly. The refused "c" leaves the text
  // as it was.
  watcher->limit = 6;
  ASSERT_TRUE(ui.tap(tv));
  EXPECT_TRUE(tv->isFirstResponder());
  EXPECT_TRUE(ui::Keyboard::isVisible());
  ui.type("a🇨🇳bc");
  EXPECT_EQ(tv->text(), "a🇨🇳b") << "the flag is 4 units: 'c' would make 7";
  EXPECT_FALSE(ui.pressReturn());
  EXPECT_EQ(tv->text(), "a🇨🇳b");
  // Position 5 is 1 + 4. One backward delete has to take all four units of the flag, which puts
  // the caret at 1; taking one unit would leave half a character.
  tv->setSelectedRange({5, 0});  // after the flag
  EXPECT_TRUE(ui.deleteBackward());
  EXPECT_EQ(tv->text(), "ab");
  EXPECT_EQ(watcher->log.back(), "changed ab");
  EXPECT_EQ(tv->selectedRange(), (ui::Range{1, 0}));
  tv->setText("in code");
  EXPECT_EQ(watcher->log.back(), "changed ab") << "setting text asks nobody";
  w->endEditing(true);
  EXPECT_FALSE(ui::Keyboard::isVisible());
}

TEST_F(TextViewTest, LinksOpenOnlyWhenTheDelegateAllows) {
  auto tv = ui::make<ui::TextView>(cg::RectMake(0, 0, 300, 100));
  tv->setEditable(false);
  tv->setDelegate(watcher);
  ui::AttributedString s("同意《用户协议》");
  // The first two characters are plain and the link covers the next six, so index 0 misses it and
  // index 3 falls inside. The delegate is given the whole link range, 2,6, and not the index that
  // was asked for.
  s.addAttribute(ui::LinkAttributeName, std::string("https://example.com/agreement"), {2, 6});
  tv->setAttributedText(s);
  auto app = ui::Application::sharedApplication();
  EXPECT_FALSE(tv->interactWithLinkAtIndex(0)) << "no link there";
  // A refusal must stop the opening itself, not just change the return value, so the list of
  // opened URLs is checked too.
  watcher->allowLinks = false;
  EXPECT_FALSE(tv->interactWithLinkAtIndex(3));
  EXPECT_TRUE(app->openedURLs().empty());
  watcher->allowLinks = true;
  EXPECT_TRUE(tv->interactWithLinkAtIndex(3));
  EXPECT_EQ(app->openedURLs(), (std::vector<std::string>{"https://example.com/agreement"}));
  EXPECT_EQ(watcher->log.back(), "link https://example.com/agreement at 2,6");
}

TEST_F(TextViewTest, UsedRectAndCaretFollowTheContainer) {
  auto tv = ui::make<ui::TextView>(cg::RectMake(0, 0, 60, 100));  // 60 - 2 x 5 padding = 50 wide
  tv->setFont(ui::Font::systemFontOfSize(10));                     // narrow 5, line 12
  tv->setText("abcdefghijkl");
  // Ten characters of 5 fill the 50 available and "kl" goes to a second line, giving 2 x 12 = 24.
  // This rectangle has no top inset in it, whereas the caret rectangles below start at y = 8.
  EXPECT_EQ(tv->usedRectForTextContainer(), cg::RectMake(5, 0, 50, 24));
  EXPECT_EQ(tv->caretRectForPosition(12), cg::RectMake(5 + 10, 8 + 12, 2, 12)) << "after 'kl' on line two";
  EXPECT_EQ(tv->caretRectForPosition(0), cg::RectMake(5, 8, 2, 12));
  // The two lines take 24, and the inset of 8 counts at both top and bottom.
  EXPECT_EQ(tv->sizeThatFits({60, 0}).height, 24 + 16);
}

}  // namespace
