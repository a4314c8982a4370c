/*
 * Checks the emoji catalogue, the colour and screen-size helpers, and the emoji keyboard together
 * with the scroll view that pages it. The scroll view holds a centre page with a left and a right
 * neighbour, which it asks its delegate for. After a move it rotates the pages so that the one on
 * screen sits in the centre slot again, and a page that drops out may be reused. Tests therefore
 * settle the driver after every move before they look at pages or offsets. The keyboard tests use
 * the real pages, while the tests of the bare scroll view use numbered ones to show which page
 * went where.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/Utf16.h"
#include "platform/uikit/Device.h"
#include "platformsdk/uikit/NSString+emoji.h"
#include "platformsdk/uikit/TQStickerDataManager.h"
#include "platformsdk/uikit/TQStickerKeyboard.h"
#include "platformsdk/uikit/UIColor+PPAdditions.h"
#include "platformsdk/uikit/UIScreen+PPAddition.h"
#include "platformsdk/uikit/UIScrollView+PPAddition.h"
#include "testing/UiDriver.h"

namespace {

TEST(EmojiCatalogue, ThirtySevenEmoticonsInTheirOrder) {
  const auto& all = TQStickerDataManager::sharedInstance()->allEmojis();
  ASSERT_EQ(all.size(), 37u);
  // The doubled backslashes make text the twelve characters of a written-out escape pair, while
  // image holds the emoji itself. U+1F620 is the surrogate pair D83D DE20 in UTF-16.
  EXPECT_EQ(all[0]->text, "\\uD83D\\uDE20");
  EXPECT_EQ(all[0]->image, "\U0001F620");
  EXPECT_EQ(all[36]->image, "\U0001F609");
  for (const auto& e : all) {
    // Every emoji in the catalogue is one surrogate pair, so it takes two UTF-16 units.
    EXPECT_EQ(ns::utf16::length(e->image), 2u) << e->text;
    EXPECT_EQ(emoji::emojiText(e->image), e->text);
  }
}

TEST(EmojiCatalogue, PageSlices) {
  // A copy, because the list is resized below and the shared catalogue has to keep its 37 entries.
  auto all = TQStickerDataManager::sharedInstance()->allEmojis();
  // A page takes 20 emoji, so 37 split into 20 and 17.
  EXPECT_EQ(TQStickerPageView::emojisForEmoji(all, 0).size(), 20u);
  EXPECT_EQ(TQStickerPageView::emojisForEmoji(all, 1).size(), 17u);
  EXPECT_TRUE(TQStickerPageView::emojisForEmoji(all, 2).empty());
  // Forty entries fill two pages exactly, so page 2 would start right at the end of the list.
  all.resize(40, all[0]);
  EXPECT_EQ(TQStickerPageView::emojisForEmoji(all, 1).size(), 20u);
  EXPECT_TRUE(TQStickerPageView::emojisForEmoji(all, 2).empty());  // never reads past the end
  EXPECT_TRUE(TQStickerPageView::emojisForEmoji({}, 0).empty());
}

TEST(PPAdditions, ColoursFromText) {
  // Missing text and text shorter than six characters give no colour. With seven characters the
  // first one is skipped, whether it is '#' or another character such as 'x'.
  struct Case {
    std::optional<std::string> text;
    std::optional<std::uint32_t> rgb;
  } cases[] = {
      {std::nullopt, std::nullopt}, {"#FFF", std::nullopt}, {"12345", std::nullopt},
      {"F5A623", 0xF5A623},         {"#2196F3", 0x2196F3},  {"x6137E7", 0x6137E7},
  };
  for (const auto& c : cases) {
    auto colour = PPAdditions::pp_colorWithRGBString(c.text, 0.5);
    ASSERT_EQ(colour.has_value(), c.rgb.has_value()) << c.text.value_or("(nil)");
    if (c.rgb) {
      EXPECT_EQ(*colour, PPAdditions::pp_colorWithRGBHex(*c.rgb, 0.5)) << *c.text;
    }
  }
  // The bytes are red, green and blue from the top: FF is 1, 80 is 128 / 255 and 00 is 0. The
  // alpha left out here counts as 1.
  EXPECT_EQ(PPAdditions::pp_colorWithRGBHex(0xFF8000),
            ui::Color::colorWithRed(1, 128 / 255.0, 0, 1));
}

TEST(PPAdditions, ScreenSizeClasses) {
  // Sizes in portrait and in landscape are both recognised, as 568x320 and 812x375 show, and an
  // unlisted size gives -1.
  struct Case {
    cg::Size size;
    int kind;
  } cases[] = {{{320, 480}, 0}, {{568, 320}, 1}, {{375, 667}, 2},
               {{414, 736}, 3}, {{812, 375}, 4}, {{414, 896}, -1}};
  ui::Screen screen;
  for (const auto& c : cases) {
    screen.setBounds(cg::Rect{{0, 0}, c.size});
    EXPECT_EQ(PPAddition::zui_physicalSize(screen), c.kind) << c.size.width << "x" << c.size.height;
  }
}

class Listener : public TQStickerKeyboardDelegate {
 public:
  std::vector<std::string> emojis;
  int deletes = 0;
  int sends = 0;
  bool stickerKeyboardDidClickEmoji(TQStickerKeyboard&, const TQEmojiPtr& e) override {
    emojis.push_back(e->image);
    return true;
  }
  bool stickerKeyboardDidClickDeleteButton(TQStickerKeyboard&) override {
    ++deletes;
    return true;
  }
  bool stickerKeyboardDidClickSendButton(TQStickerKeyboard&) override {
    ++sends;
    return true;
  }
};

class StickerKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The device object is shared by all tests, so its count of input clicks has to start from
    // zero.
    ui::Device::currentDevice()->reset();
    window = ui.showWindow();
    keyboard = std::make_shared<TQStickerKeyboard>(cg::RectMake(0, 400, W, 211));
    keyboard->setDelegate(listener);
    window->addSubview(keyboard);
    ui.settle();
  }
  std::shared_ptr<TQStickerPageView> page(const ui::ViewPtr& v) {
    return std::dynamic_pointer_cast<TQStickerPageView>(v);
  }
  std::vector<std::string> titles(const std::shared_ptr<TQStickerPageView>& p) {
    std::vector<std::string> out;
    // Buttons without an emoji yield an empty string, so the result keeps one entry for each
    // button and its indexes match the grid.
    for (const auto& b : p->emojiButtons())
      out.push_back(b->titleForState(ui::ControlStateNormal).value_or(""));
    return out;
  }
  // Drags the pages by `dx` and lets go.
  void swipe(double dx) {
    auto s = keyboard->queuingScrollView();
    s->beginDrag();
    // Offsets grow to the right, so a positive dx moves on to the next page and a negative one
    // goes back.
    s->dragTo({s->contentOffset().x + dx, 0});
    s->endDrag();
    ui.settle();
  }
  cg::Point centreInWindow(const ui::ViewPtr& v) {
    cg::Rect b = v->bounds();
    return v->convertPointToView({b.size.width / 2, b.size.height / 2}, nullptr);
  }

  static constexpr double W = 375;
  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<TQStickerKeyboard> keyboard;
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(StickerKeyboardTest, TwoPagesThatRotateAndAreReused) {
  auto s = keyboard->queuingScrollView();
  EXPECT_EQ(s->frame(), cg::RectMake(0, 12, W, 132));
  EXPECT_EQ(keyboard->pageControl()->numberOfPages(), 2);
  EXPECT_EQ(keyboard->pageControl()->frame(), cg::RectMake(0, 154, W, 7));
  // location() tells which neighbours are present: 1 for a right one only, 2 for both, 3 for a
  // left one only, and -1 while nothing has been fetched.
  EXPECT_EQ(s->location(), 1);  // only a right neighbour
  // The lowest reachable offset is the negated left inset, so an inset of -375 stops the pages at
  // 375, where the centre slot begins.
  EXPECT_EQ(s->contentInset().left, -W);
  EXPECT_EQ(s->contentOffset().x, W);
  EXPECT_EQ(s->minimumContentOffset().x, W);  // the empty left slot is out of reach
  auto first = page(s->centerView());
  auto second = page(s->rightView());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->pageIndex, 1u);
  EXPECT_EQ(first->frame(), cg::RectMake(W, 0, W, 132));
  EXPECT_EQ(second->frame(), cg::RectMake(2 * W, 0, W, 132));
  auto t = titles(second);
  // The second page has 20 buttons for 17 emoji, which leaves three blank. Its button 16 shows
  // catalogue entry 20 + 16 = 36, the last one.
  EXPECT_EQ(std::count(t.begin(), t.end(), ""), 3);
  EXPECT_EQ(t[16], TQStickerDataManager::sharedInstance()->allEmojis()[36]->image);

  swipe(0.4 * W);  // less than half a page: nothing moves on
  EXPECT_EQ(s->centerView(), first);
  EXPECT_EQ(keyboard->pageControl()->currentPage(), 0);

  swipe(W);
  EXPECT_EQ(s->centerView(), second);
  EXPECT_EQ(s->leftView(), first);
  EXPECT_EQ(s->rightView(), nullptr);
  EXPECT_EQ(s->location(), 3);
  EXPECT_EQ(s->contentOffset().x, W);  // the same page stays on screen after the rotation
  // With no right neighbour the highest offset is the centre slot as well, so the last page cannot
  // be dragged into an empty slot.
  EXPECT_EQ(PPAddition::pp_maximumContentOffset(*s).x, W);
  EXPECT_EQ(keyboard->pageControl()->currentPage(), 1);
  EXPECT_EQ(s->focusView(), second);
  // Focus follows the centre page: the page that moved aside has to lose it.
  EXPECT_TRUE(second->focused());
  EXPECT_FALSE(first->focused());

  // Back again: the second page goes into the reuse set, then comes back out for the right slot.
  swipe(-W);
  EXPECT_EQ(s->centerView(), first);
  EXPECT_EQ(s->location(), 1);
  EXPECT_EQ(keyboard->pageControl()->currentPage(), 0);
  EXPECT_EQ(s->rightView(), second);
  // A page taken from the reuse set still carries its old contents, so both its index and its
  // titles are checked.
  EXPECT_EQ(page(s->rightView())->pageIndex, 1u);
  EXPECT_EQ(titles(second)[16], t[16]);
}

TEST_F(StickerKeyboardTest, PageGridAndTheSendButton) {
  auto p = page(keyboard->queuingScrollView()->centerView());
  // Seven 32-point columns take 224 points, and the rest is shared by eight gaps: (375 - 224) / 8
  // = 18.875.
  double d = (W - 224) / 8;
  EXPECT_EQ(p->emojiButtons()[0]->frame(), cg::RectMake(d, 0, 32, 32));
  // Button 8 is row 1, column 1, and rows are 48 points apart. Button 19 is row 2, column 5, since
  // 2 * 7 + 5 = 19, which leaves the last column of that row to the delete button.
  EXPECT_EQ(p->emojiButtons()[8]->frame(), cg::RectMake(32 + 2 * d, 48, 32, 32));
  EXPECT_EQ(p->emojiButtons()[19]->frame(), cg::RectMake(5 * 32 + 6 * d, 96, 32, 32));
  EXPECT_EQ(p->deleteButton()->frame(), cg::RectMake(W - d - 32, 96, 32, 32));
  // Neighbouring touch areas meet halfway across the gap.
  EXPECT_TRUE(p->emojiButtons()[0]->pointInside({32 + d / 2 - 0.1, 16}, nullptr));
  EXPECT_FALSE(p->emojiButtons()[0]->pointInside({32 + d / 2 + 0.1, 16}, nullptr));

  ASSERT_TRUE(ui.tap(p->emojiButtons()[1]));
  EXPECT_EQ(listener->emojis, (std::vector<std::string>{"\U0001F629"}));
  EXPECT_EQ(ui::Device::currentDevice()->inputClicks(), 1);

  ns::LogCapture log;
  EXPECT_EQ(keyboard->sendButton()->frame(), cg::RectMake(W - 50, 211 - 44, 50, 44));
  ASSERT_TRUE(ui.tapText("发送"));
  EXPECT_EQ(listener->sends, 1);
  EXPECT_TRUE(log.contains("发送点击"));
  EXPECT_EQ(keyboard->sendButton()->lineViews().size(), 1u);
}

TEST_F(StickerKeyboardTest, DeleteRepeatsWhileHeld) {
  auto del = page(keyboard->queuingScrollView()->centerView())->deleteButton();
  cg::Point at = centreInWindow(del);
  // Holding for 0.35 seconds gives three repeats. Letting go on the button adds the tap's own
  // delete, which makes four, while sliding off cancels the tap and leaves three.
  struct Case {
    const char* name;
    double hold;
    bool releaseInside;
    int deletes;
  } cases[] = {{"quick tap", 0, true, 1},
               {"held 0.35 s", 0.35, true, 4},
               {"slid off onto the pages", 0.35, false, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    listener->deletes = 0;
    // The click count is compared with this round's deletes alone.
    ui::Device::currentDevice()->reset();
    ASSERT_TRUE(window->touchDown(at));
    ui.advance(c.hold);
    // Sliding away turns into a page drag, which cancels the button's touch: that stops the
    // repeat too, or the whole text would go.
    cg::Point up = c.releaseInside ? at : cg::Point{at.x - 200, at.y};
    window->touchMove(up);
    window->touchUp(up);
    ui.advance(1);  // the timer is gone: nothing more
    EXPECT_EQ(listener->deletes, c.deletes);
    EXPECT_EQ(ui::Device::currentDevice()->inputClicks(), c.deletes);
  }
}

// Pages of a bare queuing scroll view, numbered, with their reuse settings chosen by the test.
class NumberedPage : public ui::View, public PPReusablePage {
 public:
  explicit NumberedPage(int n) : number(n) {}
  // The delegate works out neighbours from this number, so a reused page has to be renumbered
  // before it is handed back.
  int number;
  std::string id;
  bool never = false, focus = false;
  int prepared = 0;
  // Only counts the calls, so a test can see that a page was prepared exactly once before it was
  // used again.
  void prepareForReuse() override { ++prepared; }
  const std::string& reuseIdentifier() const override { return id; }
  void setReuseIdentifier(const std::string& i) override { id = i; }
  bool nonreusable() const override { return never; }
  void setNonreusable(bool n) override { never = n; }
  bool focused() const override { return focus; }
  void setFocused(bool f) override { focus = f; }
};

class Pages : public PPQueuingScrollViewDelegate {
 public:
  // Gives the page for a number, or null where the pages end. It has to be set before the scroll
  // view asks for a neighbour, because calling an empty std::function throws.
  std::function<ui::ViewPtr(int)> make;
  ui::ViewPtr queuingScrollViewViewBeforeView(PPQueuingScrollView&, const ui::ViewPtr& v) override {
    // The cast is unchecked, so every page shown with this delegate has to be a NumberedPage.
    return make(static_cast<NumberedPage&>(*v).number - 1);
  }
  ui::ViewPtr queuingScrollViewViewAfterView(PPQueuingScrollView&, const ui::ViewPtr& v) override {
    return make(static_cast<NumberedPage&>(*v).number + 1);
  }
};

TEST(QueuingScrollView, OnlyIdentifiedReusablePagesAreReused) {
  testkit::UiDriver ui;
  auto window = ui.showWindow();
  std::shared_ptr<PPQueuingScrollView> scroll;
  auto pages = std::make_shared<Pages>();
  struct Case {
    const char* id;
    bool nonreusable;
    bool reused;
  } cases[] = {{"p", false, true}, {"", false, false}, {"p", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + (c.nonreusable ? " nonreusable" : ""));
    scroll = std::make_shared<PPQueuingScrollView>(cg::RectMake(0, 0, 100, 50));
    EXPECT_EQ(scroll->pagePadding, 15);
    // Captures the current case and the scroll view by reference, so it is set anew in each round
    // and looks in that round's own reuse set.
    pages->make = [&](int n) -> ui::ViewPtr {
      if (n < 0 || n > 9) return nullptr;
      // The lookup uses "p" in every round, so a page with an empty identifier cannot be found,
      // and a page marked nonreusable is not offered even though its identifier matches.
      if (auto reused =
              std::dynamic_pointer_cast<NumberedPage>(scroll->reusableViewWithIdentifer("p"))) {
        reused->number = n;
        return reused;
      }
      auto p = std::make_shared<NumberedPage>(n);
      p->id = c.id;
      p->never = c.nonreusable;
      return p;
    };
    scroll->setDelegate(pages);
    auto start = pages->make(5);
    scroll->displayView(start);
    window->addSubview(scroll);
    ui.settle();
    EXPECT_EQ(scroll->location(), 2);
    // The centre slot starts at 100, and the default padding of 15 on both sides leaves x = 115
    // and a width of 70.
    EXPECT_EQ(scroll->centerView()->frame(), cg::RectMake(115, 0, 70, 50));
    auto left = scroll->leftView();
    scroll->setContentOffset({200, 0});  // one page on: the old left page leaves
    ui.settle();
    // Starting from 4, 5, 6, the step drops page 4 and moves 5 to the left and 6 to the centre, so
    // page 7 is now wanted on the right.
    EXPECT_EQ(static_cast<NumberedPage&>(*scroll->centerView()).number, 6);
    // The new right page took the old left one straight back out of the set when it could.
    bool reused = scroll->rightView() == left;
    EXPECT_EQ(reused, c.reused);
    const auto& sets = scroll->reusableViewSets();
    // Holds in every case: a reusable page was taken out again at once, and the others never went
    // in.
    EXPECT_FALSE(sets.count("p") && !sets.at("p").empty());
    if (reused) {
      EXPECT_EQ(static_cast<NumberedPage&>(*left).prepared, 1);
      EXPECT_EQ(static_cast<NumberedPage&>(*left).number, 7);
    } else {
      // A page that is not kept for reuse has to leave the view hierarchy too.
      EXPECT_EQ(left->superview(), nullptr);
    }
    scroll->removeFromSuperview();
  }
}

TEST(QueuingScrollView, WaitsForAWidthAndKeepsItsPageWhenTheWidthChanges) {
  testkit::UiDriver ui;
  auto window = ui.showWindow();
  auto pages = std::make_shared<Pages>();
  // Makes a new page for each request, so reuse plays no part and the numbers alone tell the pages
  // apart.
  pages->make = [](int n) -> ui::ViewPtr {
    return n < 0 || n > 9 ? nullptr : std::make_shared<NumberedPage>(n);
  };
  auto scroll = std::make_shared<PPQueuingScrollView>(cg::RectZero);
  scroll->setDelegate(pages);
  scroll->displayView(pages->make(5));
  window->addSubview(scroll);
  ui.settle();
  EXPECT_EQ(scroll->location(), -1);  // no width yet: nothing fetched, nothing rotated
  auto number = [](const ui::ViewPtr& v) { return v ? static_cast<NumberedPage&>(*v).number : -1; };

  // The width grows and then shrinks, because an offset kept from the old width is wrong either
  // way. At width 200 an offset left at 100 would stop halfway between the left and centre slots.
  struct Case {
    double width;
  } cases[] = {{100}, {200}, {80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const double w = c.width;
    scroll->setFrame(cg::RectMake(0, 0, w, 50));
    ui.settle();
    EXPECT_EQ(number(scroll->centerView()), 5);
    EXPECT_EQ(number(scroll->leftView()), 4);
    EXPECT_EQ(number(scroll->rightView()), 6);
    EXPECT_EQ(scroll->location(), 2);
    EXPECT_EQ(scroll->contentOffset(), (cg::Point{w, 0}));  // the centre slot
    // With a left neighbour the inset opens the way left by ten widths, 1000 points at width 100,
    // where a missing neighbour gives minus one width.
    EXPECT_EQ(scroll->contentInset().left, 10 * w);
    EXPECT_EQ(scroll->centerView()->frame(), cg::RectMake(w + 15, 0, w - 30, 50));
    EXPECT_EQ(scroll->leftView()->frame(), cg::RectMake(15, 0, w - 30, 50));
  }
  scroll->setContentOffset({160, 0});  // a full page on at the last width
  ui.settle();
  EXPECT_EQ(number(scroll->centerView()), 6);
  // The offset 160 was the right slot, two widths of 80. After the rotation the same page is in
  // the centre slot at 80.
  EXPECT_EQ(scroll->contentOffset(), (cg::Point{80, 0}));
}

TEST(QueuingScrollView, KeyboardMadeWithoutAFrameShowsItsFirstPage) {
  testkit::UiDriver ui;
  auto window = ui.showWindow();
  auto keyboard = std::make_shared<TQStickerKeyboard>();
  window->addSubview(keyboard);
  ui.settle();
  // The first width makes the pages appear at all, and the second checks that a later change keeps
  // the first page in the centre slot.
  for (double w : {375.0, 320.0}) {
    SCOPED_TRACE(w);
    keyboard->setFrame(cg::RectMake(0, 400, w, 211));
    ui.settle();
    auto s = keyboard->queuingScrollView();
    auto first = std::dynamic_pointer_cast<TQStickerPageView>(s->centerView());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pageIndex, 0u);
    EXPECT_EQ(first->frame(), cg::RectMake(w, 0, w, 132));
    EXPECT_EQ(s->contentOffset().x, w);
    EXPECT_EQ(s->location(), 1);
    EXPECT_EQ(s->minimumContentOffset().x, w);
  }
}

}  // namespace
