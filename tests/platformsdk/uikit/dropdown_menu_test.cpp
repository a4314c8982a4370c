/*
 * Opens and closes a dropdown menu by taps and checks where its views go and what its owner is
 * told. The fixture puts the menu inside a holder view in a window, and one object serves as both
 * data source and delegate, so it supplies the options and logs the callbacks. A test taps the
 * main button, advances 0.25 seconds for the "did" callback to arrive, and then closes the menu by
 * a choice, a tap elsewhere or a second tap on the title. While open, the float view lives in a
 * cover over the window; once closed, it is back inside the menu.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platformsdk/uikit/ZEKDropdownMenu.h"
#include "testing/UiDriver.h"

namespace {

// Options with given heights; every call to the owner is written down in order.
class Owner : public ZEKDropdownMenuDataSource, public ZEKDropdownMenuDelegate {
 public:
  std::vector<std::string> titles;
  // Has to be as long as titles: the option count comes from titles, and this is indexed without a
  // check.
  std::vector<double> heights;
  std::vector<std::string> calls;
  std::string titleSeenAtChoice;

  long numberOfOptionsInDropdownMenu(ZEKDropdownMenu&) override {
    return static_cast<long>(titles.size());
  }
  double dropdownMenuHeightForOptionAtIndex(ZEKDropdownMenu&, long i) override {
    return heights[i];
  }
  std::string dropdownMenuTitleForOptionAtIndex(ZEKDropdownMenu&, long i) override {
    return titles[i];
  }
  void dropdownMenuWillShow(ZEKDropdownMenu&) override { calls.push_back("willShow"); }
  void dropdownMenuDidShow(ZEKDropdownMenu&) override { calls.push_back("didShow"); }
  void dropdownMenuWillHidden(ZEKDropdownMenu&) override { calls.push_back("willHide"); }
  void dropdownMenuDidHidden(ZEKDropdownMenu&) override { calls.push_back("didHide"); }
  void dropdownMenuDidSelectOptionAtIndex(ZEKDropdownMenu& menu, long i,
                                          const std::string& title) override {
    calls.push_back("select " + std::to_string(i) + " " + title);
    // Reads the button during the callback, so a test can tell whether its title changed before or
    // after the owner was told.
    titleSeenAtChoice = menu.mainBtn()->titleForState(ui::ControlStateNormal).value_or("");
  }
};

class DropdownMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = ui.showWindow();
    holder = std::make_shared<ui::View>(cg::RectMake(20, 100, 300, 200));
    window->addSubview(holder);
    menu = std::make_shared<ZEKDropdownMenu>();
    // With the holder at (20, 100), this origin is (30, 105) in the window, where the open float
    // view is expected.
    menu->setFrame(cg::RectMake(10, 5, 120, 40));
    holder->addSubview(menu);
    owner->titles = {"全部", "充值", "消费"};
    owner->heights = {30, 40, 50};
    menu->setDataSource(owner);
    menu->setDelegate(owner);
    ui.settle();
  }

  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::View> holder;
  std::shared_ptr<ZEKDropdownMenu> menu;
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();
};

TEST_F(DropdownMenuTest, OpensOverTheWindowAndClosesOnAChoice) {
  EXPECT_EQ(menu->title(), "Please Select");
  // The prompt comes from title() alone; the button has no title of its own for the normal state
  // until a choice is made.
  EXPECT_FALSE(menu->mainBtn()->titleForState(ui::ControlStateNormal).has_value());

  ASSERT_TRUE(ui.tap(menu->mainBtn()));
  ASSERT_TRUE(menu->coverView());
  EXPECT_EQ(menu->coverView()->superview(), window);
  EXPECT_EQ(menu->floatView()->superview(), menu->coverView());
  // The float view sits at the menu's place in the window, grown by every option's height.
  EXPECT_EQ(menu->floatView()->frame(), cg::RectMake(30, 105, 120, 40 + 120));
  // Inside the float view the list starts below the 40-point title row and is 30 + 40 + 50 = 120
  // points high.
  EXPECT_EQ(menu->optionsList()->frame(), cg::RectMake(0, 40, 120, 120));
  EXPECT_EQ(menu->cellHeights(), (std::vector<double>{30, 40, 50}));
  EXPECT_TRUE(menu->mainBtn()->isSelected());
  // atan2(b, a) recovers the rotation angle from the transform: an open menu has its arrow turned
  // by half a circle. The final transform is in place straight after the tap, before any time
  // passes.
  EXPECT_NEAR(std::atan2(menu->arrowMark()->transform().b, menu->arrowMark()->transform().a), M_PI,
              1e-9);
  EXPECT_EQ(owner->calls, (std::vector<std::string>{"willShow"}));
  ui.advance(0.25);
  EXPECT_EQ(owner->calls, (std::vector<std::string>{"willShow", "didShow"}));

  ASSERT_TRUE(ui.tapText("充值"));
  EXPECT_EQ(menu->title(), "充值");
  EXPECT_EQ(owner->titleSeenAtChoice,
            "充值");  // the button shows the choice before the owner hears
  // The title and the selected state change with the tap itself; only the hiding takes the 0.25
  // seconds that follow.
  EXPECT_FALSE(menu->mainBtn()->isSelected());
  ui.advance(0.25);
  EXPECT_EQ(owner->calls, (std::vector<std::string>{"willShow", "didShow", "select 1 充值",
                                                    "willHide", "didHide"}));
  EXPECT_FALSE(menu->coverView());
  EXPECT_FALSE(menu->isOpened());
  // Closing hands the float view back to the menu, so its frame is in the menu's coordinates again
  // and its height is the title row's alone.
  EXPECT_EQ(menu->floatView()->superview(), menu);
  EXPECT_EQ(menu->floatView()->frame(), cg::RectMake(0, 0, 120, 40));
  EXPECT_EQ(menu->optionsList()->frame().size.height, 0);
  EXPECT_TRUE(cg::AffineTransformIsIdentity(menu->arrowMark()->transform()));
}

TEST_F(DropdownMenuTest, ATapOutsideTheListOrOnTheTitleCloses) {
  // The second round also shows that a closed menu opens again with the same sequence of calls.
  for (bool onTitle : {false, true}) {
    SCOPED_TRACE(onTitle);
    owner->calls.clear();
    ASSERT_TRUE(ui.tap(menu->mainBtn()));
    ui.advance(0.25);
    if (onTitle) {
      ASSERT_TRUE(ui.tap(menu->mainBtn()));
    } else {
      // The open float view covers x from 30 to 150 and y from 105 to 265 in the window, so this
      // point is well outside it.
      ASSERT_TRUE(ui.tapAt({300, 600}));
    }
    ui.advance(0.25);
    EXPECT_EQ(owner->calls,
              (std::vector<std::string>{"willShow", "didShow", "willHide", "didHide"}));
    EXPECT_FALSE(menu->coverView());
    EXPECT_EQ(menu->title(), "Please Select");
  }
}

TEST_F(DropdownMenuTest, NoOptionsShowOnlyTheTitleAndTheListNeverScrolls) {
  // The menu is not told of the change, so the opening that follows has to ask the data source
  // again.
  owner->titles.clear();
  owner->heights.clear();
  ui.tap(menu->mainBtn());
  EXPECT_EQ(menu->floatView()->frame().size.height, 40);
  ui.tap(menu->mainBtn());
  ui.advance(0.25);

  // Far more than the window holds: still every option at its full height.
  owner->titles.assign(40, "x");
  owner->heights.assign(40, 44);
  ui.tap(menu->mainBtn());
  EXPECT_EQ(menu->optionsList()->frame().size.height, 40 * 44);
  EXPECT_FALSE(menu->optionsList()->isScrollEnabled());
}

TEST_F(DropdownMenuTest, ArrowPlacementAndCellStylesTakenWhenMade) {
  // The right edge stays 7.5 points inside the menu, giving x = 97.5, and the arrow is centred in
  // height: (40 - 15) / 2 = 12.5.
  EXPECT_EQ(menu->arrowMark()->frame(), cg::RectMake(120 - 7.5 - 15, 12.5, 15, 15));
  menu->rotateIconRight = 4;
  menu->setRotateIconSize({10, 8});
  // The same rule with the new values: x = 120 - 4 - 10 = 106 and y = (40 - 8) / 2 = 16.
  EXPECT_EQ(menu->arrowMark()->frame(), cg::RectMake(120 - 4 - 10, 16, 10, 8));

  menu->optionFont = ui::Font::systemFontOfSize(20);
  ui.tap(menu->mainBtn());
  ui.settle();
  auto label = std::dynamic_pointer_cast<ui::Label>(ui.findByText("消费"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->tag(), ZEKDropdownMenu::kTitleLabelTag);
  EXPECT_EQ(label->font().pointSize(), 20);
  // The label is inset by 15 points on both sides, leaving 90 of the 120, and fills the 50-point
  // height of the third option.
  EXPECT_EQ(label->frame(), cg::RectMake(15, 0, 120 - 30, 50));
  ui.tap(menu->mainBtn());
  ui.advance(0.25);

  // Cells already made keep their style.
  menu->optionFont = ui::Font::systemFontOfSize(9);
  ui.tap(menu->mainBtn());
  ui.settle();
  label = std::dynamic_pointer_cast<ui::Label>(ui.findByText("消费"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->font().pointSize(), 20);
}

TEST_F(DropdownMenuTest, OpensInItsOwnWindowWhenThatIsNotKey) {
  // A platform window over the game is shown without becoming key.
  auto platform = ui.showWindow(false);
  platform->setWindowLevel(ui::WindowLevelStatusBar + 1);
  // A view has one superview, so this also takes the menu out of the holder in the first window.
  platform->addSubview(menu);
  ASSERT_TRUE(window->isKeyWindow());
  ASSERT_TRUE(ui.tap(menu->mainBtn()));
  ASSERT_TRUE(menu->coverView());
  // The cover goes into the window that holds the menu; the key window would put the list beneath
  // this one.
  EXPECT_EQ(menu->coverView()->superview(), platform);
  ASSERT_TRUE(ui.tapText("消费"));
  EXPECT_EQ(menu->title(), "消费");
  ui.advance(0.25);
}

}  // namespace
