/*
 * Drives a text input bar by taps, typing and keyboard changes, and checks its frame, its text and
 * what its owner hears. The fixture lays the bar along the bottom of a view that fills the window.
 * Tests that bring up a keyboard advance 0.25 seconds before they measure, so that the bar has
 * come to rest on it. The emoji tests go both ways: through real taps on the emoji keyboard, and
 * by calling the bar's keyboard callbacks directly where only the text edit matters.
 */
#include <gtest/gtest.h>

#include <array>

#include "kit_helpers.h"
#include "platform/device/Pasteboard.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TextField.h"
#include "platformsdk/uikit/NSAttributedString+PPAddition.h"
#include "platformsdk/uikit/PPGeometry.h"
#include "platformsdk/uikit/TQInputView.h"
#include "platformsdk/uikit/TQStickerDataManager.h"
#include "platformsdk/uikit/UIImage+TQColor.h"
#include "testing/UiDriver.h"

namespace {

class Owner : public TQInputViewDelegate {
 public:
  int sends = 0, changes = 0, ends = 0;
  // Editing goes ahead when there is no answer, as the tests that leave this unset rely on; false
  // refuses it.
  std::optional<bool> allowEditing;  // nullopt: the owner does not answer
  std::optional<bool> inputViewShouldBeginEditing(TQInputView&) override { return allowEditing; }
  void inputViewDidClickSendButton(TQInputView&) override { ++sends; }
  void inputViewDidChange(TQInputView&) override { ++changes; }
  void inputViewDidEndEditing(TQInputView&) override { ++ends; }
};

class InputBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = ui.showWindow();
    screenH = ui::Screen::mainScreen()->bounds().size.height;
    screenW = ui::Screen::mainScreen()->bounds().size.width;
    // The bar's parent, whose coordinates its frame is measured in. It is separate from the window
    // so that a test can make it shorter.
    screen = std::make_shared<ui::View>(cg::RectMake(0, 0, screenW, screenH));
    window->addSubview(screen);
    bar = std::make_shared<TQInputView>();
    bar->setFrame(cg::RectMake(0, screenH - 44, screenW, 44));
    screen->addSubview(bar);
    bar->setDelegate(owner);
    ui.settle();
  }
  // The main screen is shared, so insets set by one test would shift the bar in the next.
  void TearDown() override { ui::Screen::mainScreen()->resetOverrides(); }

  // Puts text in the bar with the caret at `caret` (selecting `length` units from there).
  void setText(const std::string& text, std::size_t caret, std::size_t length = 0) {
    bar->textView()->setText(text);
    // Set after the text, because the range refers to the new text. Both numbers count UTF-16
    // units, so most emoji take two or more.
    bar->textView()->setSelectedRange({caret, length});
  }
  std::string text() const { return bar->textView()->text(); }

  // Declared first, so it is in place before the driver and the bar are made, and goes away after
  // them.
  kittest::ScopedMainBundle bundle;
  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::View> screen;
  std::shared_ptr<TQInputView> bar;
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();
  double screenH = 0, screenW = 0;
};

TEST_F(InputBarTest, FollowsTheKeyboardAndGrowsUpwardsUpToFourLines) {
  EXPECT_TRUE(ui.findByText("请输入评论内容"));  // placeholder while empty
  setText("some words typed before editing", 0);
  EXPECT_EQ(bar->heightThatFits(), 44);  // collapsed whatever the text

  ASSERT_TRUE(ui.tap(bar->textView()));
  ASSERT_TRUE(bar->isFirstResponder());
  ui.advance(0.25);
  // An editing bar is its lines of text plus 25 points, so every height below is built from
  // heightWithLine().
  double one = bar->heightWithLine(1) + 25;
  EXPECT_EQ(bar->heightThatFits(), one);
  EXPECT_EQ(bar->frame(), cg::RectMake(0, screenH - 216 - one, screenW, one));
  EXPECT_EQ(bar->bottomBGView()->superview(), screen);
  // The background view fills the keyboard's area right below the bar, in the same parent.
  EXPECT_EQ(bar->bottomBGView()->frame(), cg::RectMake(0, screenH - 216, screenW, 216));

  // Typing grows the bar upwards, its bottom edge staying on the keyboard, to four lines at most.
  double bottom = cg::RectGetMaxY(bar->frame());
  double last = bar->frame().size.height;
  for (int i = 0; i < 30; ++i) {
    ui.type(" more words to wrap");
    ui.advance(0.25);
    EXPECT_EQ(cg::RectGetMaxY(bar->frame()), bottom);
    EXPECT_GE(bar->frame().size.height, last);
    last = bar->frame().size.height;
  }
  EXPECT_EQ(last, bar->heightWithLine(4) + 25);
  // The text itself is taller than four lines, so it was the limit that stopped the growth and not
  // a lack of text.
  EXPECT_GT(bar->textView()->usedRectForTextContainer().size.height, bar->heightWithLine(4));
  EXPECT_GT(owner->changes, 0);

  EXPECT_FALSE(ui.findByText("请输入评论内容"));

  // A tap anywhere else on the screen ends editing, which collapses the bar onto the bottom of
  // its screen, above the home indicator.
  ASSERT_TRUE(ui.tapAt({100, 100}));
  EXPECT_FALSE(bar->isFirstResponder());
  ui.advance(0.25);
  double inset = screen->safeAreaInsets().bottom;
  EXPECT_EQ(bar->frame(), cg::RectMake(0, screenH - 44 - inset, screenW, 44));
  // The type is 0 once editing has ended, 1 for the system keyboard and 2 for the emoji keyboard.
  EXPECT_EQ(bar->keyboardType(), 0u);
  EXPECT_EQ(owner->ends, 1);
  EXPECT_FALSE(bar->bottomBGView()->superview());
}

TEST_F(InputBarTest, TabBarRoomUnderAShorterScreen) {
  struct Case {
    const char* name;
    // The points cut off the bottom of the bar's parent view, not that view's height.
    double screenHeight;
    double bottomInset;
    double t;
  } cases[] = {{"full screen", 0, 0, 0},
               {"above a tab bar", 49, 0, 49},
               {"above a tab bar, notched", 83, 34, 83}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Screen::mainScreen()->setSafeAreaInsets({0, 0, c.bottomInset, 0});
    screen->setFrame(cg::RectMake(0, 0, screenW, screenH - c.screenHeight));
    bar->setFrame(cg::RectMake(0, screenH - c.screenHeight - 44, screenW, 44));
    ui.settle();
    ASSERT_TRUE(ui.tap(bar->textView())) << ui.describe();
    ui.advance(0.25);
    double b = bar->heightThatFits();
    // The keyboard is measured from the bottom of the window, so the part cut off has to be added
    // back. With 49 cut off, y is screenH - 49 - 216 - b + 49, the same place as on a full screen.
    // The home indicator's 34 points are already part of the 83 and are not added again.
    EXPECT_EQ(bar->frame().origin.y, screenH - c.screenHeight - 216 - b + c.t);
    // Ends editing, so that the next case starts from a collapsed bar with no keyboard.
    bar->resignFirstResponder();
    ui.advance(0.25);
  }
}

TEST_F(InputBarTest, EmojiButtonSwitchesKeyboards) {
  // Read anew on every call, because the button's image changes with the keyboard.
  auto icon = [&] { return bar->emojiBtn()->imageForState(ui::ControlStateNormal); };
  ASSERT_TRUE(icon());
  EXPECT_EQ(icon()->size(), (cg::Size{24, 24}));
  auto systemIcon = icon();
  ASSERT_TRUE(ui.tap(bar->emojiBtn()));
  EXPECT_NE(icon(), systemIcon);
  // The bar was not being edited, so the tap has to start editing as well as choose the emoji
  // keyboard.
  EXPECT_TRUE(bar->isFirstResponder());
  EXPECT_EQ(bar->keyboardType(), 2u);
  EXPECT_EQ(bar->textView()->inputView, bar->stickerKeyboard());
  ui.advance(0.25);
  double b = bar->heightThatFits();
  EXPECT_EQ(ui::Keyboard::frame().size.height, TQStickerKeyboard::heightThatFits());
  EXPECT_EQ(bar->frame().origin.y, screenH - TQStickerKeyboard::heightThatFits() - b);

  ASSERT_TRUE(ui.tap(bar->emojiBtn()));
  EXPECT_EQ(bar->keyboardType(), 1u);
  EXPECT_EQ(icon()->size(), systemIcon->size());
  // A null input view stands for the system keyboard.
  EXPECT_EQ(bar->textView()->inputView, nullptr);
  ui.advance(0.25);
  // The text has not changed, so the bar keeps the height b and only moves to the top of the other
  // keyboard.
  EXPECT_EQ(bar->frame().origin.y, screenH - 216 - b);
}

TEST_F(InputBarTest, RefusedEditingLeavesTheBarCollapsed) {
  owner->allowEditing = false;
  cg::Rect collapsed = bar->frame();
  // Neither the field nor the emoji button starts editing, and no keyboard comes up.
  ASSERT_TRUE(ui.tap(bar->textView()));
  ASSERT_TRUE(ui.tap(bar->emojiBtn()));
  ui.advance(0.25);
  EXPECT_FALSE(bar->isFirstResponder());
  EXPECT_FALSE(ui::Keyboard::isVisible());
  EXPECT_TRUE(bar->keepsPreModeTextViewWillEdited());
  EXPECT_EQ(bar->heightThatFits(), 44);
  EXPECT_EQ(bar->keyboardType(), 1u);  // the system keyboard, for when editing is allowed
  EXPECT_EQ(bar->textView()->inputView, nullptr);
  EXPECT_EQ(bar->frame(), collapsed);

  // Another field's keyboard moves the collapsed bar onto it at its collapsed height.
  auto other = std::make_shared<ui::TextField>(cg::RectMake(0, 100, 100, 30));
  screen->addSubview(other);
  ASSERT_TRUE(other->becomeFirstResponder());
  ui.advance(0.25);
  EXPECT_EQ(bar->frame(), cg::RectMake(0, screenH - 216 - 44, screenW, 44));
  other->resignFirstResponder();
  ui.advance(0.25);

  // The owner is asked again on every attempt, so an earlier refusal does not stick.
  owner->allowEditing = true;
  ASSERT_TRUE(ui.tap(bar->emojiBtn()));
  EXPECT_TRUE(bar->isFirstResponder());
  EXPECT_EQ(bar->keyboardType(), 2u);
}

TEST_F(InputBarTest, OnePixelTopBorder) {
  // Pixels per point: a pixel half a point wide gives 2, and the 40 by 44 point bar is then drawn
  // into 80 by 88 pixels.
  const double scale = 1 / PPOnePixelWidth();
  const double w = 40, h = 44;
  auto context =
      cg::BitmapContext::create(static_cast<std::size_t>(w * scale),
                                static_cast<std::size_t>(h * scale), cg::BitmapDisplayAlpha);
  ASSERT_TRUE(context);
  // A bitmap context has its origin at the bottom left with y going up, while views draw from the
  // top left. Moving up by the full height and then flipping y puts the bar's top edge in pixel
  // row 0.
  context->translateCTM(0, h * scale);
  context->scaleCTM(scale, -scale);
  auto small = std::make_shared<TQInputView>(cg::RectMake(0, 0, w, h));
  small->drawInContext(*context);
  auto pixel = [&](std::size_t x, std::size_t y) {
    const std::uint8_t* p = context->data() + y * context->bytesPerRow() + x * 4;
    // The bytes lie in memory as blue, green, red, alpha, so they are picked in reverse to read as
    // r, g, b, a.
    return std::array<int, 4>{p[2], p[1], p[0], p[3]};  // r, g, b, a
  };
  const std::size_t last = static_cast<std::size_t>(w * scale) - 1;
  // The first, a middle and the last column, so a border that stops short of either side is
  // noticed.
  for (std::size_t x : {std::size_t{0}, last / 2, last}) {
    EXPECT_EQ(pixel(x, 0), (std::array<int, 4>{0xD2, 0xD2, 0xD2, 255})) << x;
    EXPECT_EQ(pixel(x, 1)[3], 0) << x;  // exactly one pixel high
  }
}

TEST_F(InputBarTest, EmojiKeyboardTypedThroughTheDriver) {
  const auto& emojis = TQStickerDataManager::sharedInstance()->allEmojis();
  ASSERT_TRUE(ui.tap(bar->emojiBtn()));
  ui.advance(0.25);
  // The emoji keyboard sits in the keyboard's window, across the screen's bottom.
  auto keyboard = bar->stickerKeyboard();
  auto keyboardWindow = keyboard->window();
  ASSERT_TRUE(keyboardWindow);
  EXPECT_NE(keyboardWindow, window);
  EXPECT_EQ(ui.frontWindow(), keyboardWindow);
  double kh = TQStickerKeyboard::heightThatFits();
  // Converting to a null view gives window coordinates, which can be compared with the screen
  // although the keyboard sits in another window.
  EXPECT_EQ(keyboard->convertRectToView(keyboard->bounds(), nullptr),
            cg::RectMake(0, screenH - kh, screenW, kh));

  ASSERT_TRUE(ui.tap(ui.findByText(emojis[0]->image))) << ui.describe();
  ASSERT_TRUE(ui.tap(ui.findByText(emojis[1]->image)));
  EXPECT_EQ(bar->plainText(), emojis[0]->image + emojis[1]->image);

  // The second page is out of reach until the pages are swiped.
  auto pages = keyboard->queuingScrollView();
  // Entry 20 is the first emoji of the second page, which at this point lies off to the right of
  // the screen.
  EXPECT_FALSE(ui.tap(ui.findByText(emojis[20]->image)));
  // Dragging the finger left moves on a page, and 0.6 of the width is past the halfway point that
  // a page turn needs.
  ASSERT_TRUE(ui.drag(pages, {-screenW * 0.6, 0}));
  EXPECT_EQ(keyboard->pageControl()->currentPage(), 1);
  ASSERT_TRUE(ui.tap(ui.findByText(emojis[20]->image)));
  EXPECT_EQ(bar->plainText(), emojis[0]->image + emojis[1]->image + emojis[20]->image);

  // Each page has its own delete button, so the page is fetched after the swipe to get the one on
  // screen.
  auto page = std::dynamic_pointer_cast<TQStickerPageView>(pages->centerView());
  ASSERT_TRUE(page);
  ASSERT_TRUE(ui.tap(page->deleteButton()));
  EXPECT_EQ(bar->plainText(), emojis[0]->image + emojis[1]->image);
  ASSERT_TRUE(ui.tap(keyboard->sendButton()));
  EXPECT_EQ(owner->sends, 1);

  // Back to the system keyboard: the emoji keyboard leaves the keyboard's window.
  ASSERT_TRUE(ui.tap(bar->emojiBtn()));
  EXPECT_EQ(keyboard->window(), nullptr);
  bar->resignFirstResponder();
  ui.advance(0.25);
  EXPECT_FALSE(ui::Keyboard::isVisible());
}

TEST_F(InputBarTest, DeleteTakesWholeEmoji) {
  struct Case {
    const char* name;
    std::string text;
    // Counted in UTF-16 units. The flag case has 1 for the letter and 2 for each of its two
    // halves, so its caret is at 5; the joined family is 1 + 2 + 1 + 2 + 1 + 2 = 9. Three regional
    // indicators pair up from the front, so a delete at 6 takes the unpaired third one only.
    std::size_t caret, selection;
    std::string expected;
  } cases[] = {
      {"flag", "a\U0001F1E8\U0001F1F3", 5, 0, "a"},
      {"skin tone", "a\U0001F44D\U0001F3FD", 5, 0, "a"},
      {"presentation selector", "a\u2764\uFE0F", 3, 0, "a"},
      {"catalogue emoji", "a\U0001F620", 3, 0, "a"},
      {"letter", "ab", 2, 0, "a"},
      {"caret mid-text", "a\U0001F620b", 3, 0, "ab"},
      {"joined family", "a\U0001F468\u200D\U0001F469\u200D\U0001F467", 9, 0, "a"},
      {"odd regional indicator", "\U0001F1E6\U0001F1E7\U0001F1E8", 6, 0, "\U0001F1E6\U0001F1E7"},
      {"symbol outside the classes", "a\U0001D11E", 3, 0, "a"},
      {"selection", "abcd", 1, 2, "ad"},
  };
  auto keyboard = bar->stickerKeyboard();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setText(c.text, c.caret, c.selection);
    // Calls the keyboard's callback on the bar directly, so no editing session is needed and the
    // caret stays where setText() put it.
    bar->stickerKeyboardDidClickDeleteButton(*keyboard);
    EXPECT_EQ(text(), c.expected);
    // Without a selection the caret moves back by the units removed: for the flag 5 - (5 - 1) = 1.
    // With a selection it ends up at the selection's start.
    EXPECT_EQ(bar->textView()->selectedRange(),
              (ui::Range{c.selection ? c.caret
                                     : c.caret - (ui::toUtf16(c.text).size() -
                                                  ui::toUtf16(c.expected).size()),
                         0}));
  }

  // At the very start with no selection nothing happens, and nobody hears of a change.
  setText("abc", 0);
  owner->changes = 0;
  bar->stickerKeyboardDidClickDeleteButton(*keyboard);
  EXPECT_EQ(text(), "abc");
  EXPECT_EQ(owner->changes, 0);
}

TEST_F(InputBarTest, EmojiInsertionPlainTextAndCopy) {
  const auto& emojis = TQStickerDataManager::sharedInstance()->allEmojis();
  setText("ab", 1);
  bar->stickerKeyboardDidClickEmoji(*bar->stickerKeyboard(), emojis[0]);
  bar->stickerKeyboardDidClickEmoji(*bar->stickerKeyboard(), nullptr);  // ignored
  EXPECT_EQ(bar->plainText(), "a\U0001F620b");
  // The emoji takes two units, so the caret moves from 1 to 3, just behind it.
  EXPECT_EQ(bar->textView()->selectedRange(), (ui::Range{3, 0}));
  // One change for two calls: the null emoji neither edits the text nor reports anything.
  EXPECT_EQ(owner->changes, 1);

  // A run backed by other text reads as that text.
  ui::AttributedString shown("[smile]x");
  // Covers the seven characters of "[smile]", so the x after them still reads as itself.
  PPAddition::pp_setTextBackedString(shown, PPTextBackedString::stringWithString("\U0001F604"),
                                     {0, 7});
  EXPECT_EQ(PPAddition::pp_plainTextForRange(shown, PPAddition::pp_rangeOfAll(shown)),
            "\U0001F604x");
  // A range that was not found gives no text at all, while an empty range at a real position gives
  // an empty string.
  EXPECT_EQ(PPAddition::pp_plainTextForRange(shown, {PPAddition::PPNotFound, 0}), std::nullopt);
  EXPECT_EQ(PPAddition::pp_plainTextForRange(shown, {2, 0}), "");
  // The backing text has to survive being archived and read back, as it does when attributed text
  // is stored.
  auto backed = PPTextBackedString::stringWithString("\U0001F604");
  auto archived =
      ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(std::shared_ptr<ns::Object>(backed)));
  ASSERT_TRUE(archived);
  auto restored =
      ns::KeyedUnarchiver::unarchiveObjectWithData(*archived).asObject<PPTextBackedString>();
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->string, "\U0001F604");

  auto board = dev::Pasteboard::generalPasteboard();
  board->setString("before");
  bar->textView()->setSelectedRange({1, 0});
  bar->textView()->copy();
  // Copying with nothing selected leaves what was on the pasteboard.
  EXPECT_EQ(board->string(), "before");
  // Three units cover the letter and the whole emoji.
  bar->textView()->setSelectedRange({0, 3});
  bar->textView()->copy();
  EXPECT_EQ(board->string(), "a\U0001F620");
  bar->textView()->cut();
  EXPECT_EQ(bar->plainText(), "b");
}

TEST_F(InputBarTest, SendingFromEveryButtonAndTheReturnKey) {
  ASSERT_TRUE(ui.tap(bar->textView()));
  ui.settle();
  // Empty: the return key is disabled, both send buttons still tell the owner.
  EXPECT_FALSE(ui.pressReturn());
  ASSERT_TRUE(ui.tap(bar->sendBtn()));
  // Goes straight to the button's action, since the emoji keyboard is not on screen while the
  // system one is in use.
  bar->stickerKeyboard()->sendAction(*bar->stickerKeyboard()->sendButton());
  EXPECT_EQ(owner->sends, 2);

  ui.type("hello");
  ui.pressReturn();
  EXPECT_EQ(owner->sends, 3);
  EXPECT_EQ(bar->plainText(), "hello");  // no line break went in

  // While an input method holds marked text, the text keeps its look.
  bar->textView()->setMarkedTextRange(ui::Range{0, 5});
  bar->textView()->setText("hello");
  // Set again because the text has been replaced since; refreshTextUI() has to run with marked
  // text in place.
  bar->textView()->setMarkedTextRange(ui::Range{0, 5});
  bar->refreshTextUI();
  // Refreshing during marked text leaves the colour attribute out, and the same call adds it below
  // once the mark is gone.
  EXPECT_EQ(bar->textView()->attributedText().attributeAtIndex(ui::ForegroundColorAttributeName, 0),
            nullptr);
  bar->textView()->setMarkedTextRange(std::nullopt);
  bar->refreshTextUI();
  EXPECT_NE(bar->textView()->attributedText().attributeAtIndex(ui::ForegroundColorAttributeName, 0),
            nullptr);

  bar->clearText();
  EXPECT_EQ(bar->plainText(), "");
  // Clearing the text ends editing too.
  EXPECT_FALSE(bar->isFirstResponder());
}

}  // namespace
