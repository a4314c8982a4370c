/*
 * Checks the announcement panel's geometry, its display and dismissal, and the text conversion of
 * its data object. The panel tests set up the screen or window state first, because the panel
 * reads it when created or shown, and then step the UI driver's clock to follow the fade.
 */
#include <gtest/gtest.h>

#include "gamesdk/SWindowManager.h"
#include "gamesdk/ZUAnnouncementAlertView.h"
#include "gamesdk/ZUAnnouncementInfo.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ViewController.h"
#include "testing/UiDriver.h"

namespace {

TEST(Announcement, PanelFrameFollowsTheOrientation) {
  testkit::UiDriver ui;
  struct Case {
    ui::InterfaceOrientation orientation;
    cg::Size screen;
    cg::Rect frame;
  };
  // Landscape keeps margins of 84 and 40: 812 - 2 * 84 = 644 wide and 375 - 2 * 40 = 295 high.
  // Portrait, either way up, keeps 20 at the sides and a fifth of the height above and below.
  const Case cases[] = {
      {ui::InterfaceOrientation::LandscapeRight, {812, 375}, {{84, 40}, {644, 295}}},
      {ui::InterfaceOrientation::Portrait, {375, 812}, {{20, 0.2 * 812}, {335, 0.6 * 812}}},
      {ui::InterfaceOrientation::PortraitUpsideDown,
       {375, 812},
       {{20, 0.2 * 812}, {335, 0.6 * 812}}},
  };
  for (const Case& c : cases) {
    ui::Screen::mainScreen()->setBounds({{0, 0}, c.screen});
    ui::Application::sharedApplication()->setStatusBarOrientation(c.orientation);
    auto panel = ZUAnnouncementAlertView::create();
    EXPECT_EQ(panel->frame(), c.frame) << static_cast<int>(c.orientation);
    EXPECT_EQ(panel->titleLabel()->text(), "临时公告");
    EXPECT_EQ(panel->contentLabel()->text(), "公告内容");
    EXPECT_EQ(panel->subviews().size(), 3u);
    panel->layoutIfNeeded();
    auto button = panel->confirmButton()->frame();
    // The button ends 10 above the panel's bottom edge, at 285 in landscape, and is centred across
    // it.
    EXPECT_EQ(button.origin.y + button.size.height, c.frame.size.height - 10);
    EXPECT_DOUBLE_EQ(button.origin.x + button.size.width / 2, c.frame.size.width / 2);
  }
}

TEST(Announcement, ShownOnTheTopScreenAndFadedAwayByItsButton) {
  testkit::UiDriver ui;
  auto window = ui.showWindow();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  SWindowManager::resetForTesting();

  auto panel = ZUAnnouncementAlertView::create();
  panel->showAnnouncementAlertViewTitle("维护公告", "今晚维护");
  ui.settle();
  EXPECT_EQ(panel->superview(), root->view());
  EXPECT_EQ(panel->titleLabel()->text(), "维护公告");
  ASSERT_TRUE(ui.tapText("  我已知晓   "));
  // Alpha reads 0 at once, yet the panel stays in the hierarchy until the fade ends: still
  // attached at 0.9 s, removed by 1.1 s.
  EXPECT_EQ(panel->alpha(), 0);
  ui.advance(0.9);
  EXPECT_EQ(panel->superview(), root->view());
  ui.advance(0.2);
  EXPECT_EQ(panel->superview(), nullptr);
  SWindowManager::resetForTesting();
}

TEST(Announcement, InfoReadsTextsAndWritesBothKeys) {
  // A number is turned into text, and the absent content key reads as "(null)", which is also
  // written back out.
  ZUAnnouncementInfo info(ns::Dictionary{{"announcementTitle", 12}});
  EXPECT_EQ(info.announcementTitle, "12");
  EXPECT_EQ(info.announcementContent, "(null)");
  EXPECT_EQ(info.getPropertys(), ns::Value(ns::Dictionary{{"announcementTitle", "12"},
                                                          {"announcementContent", "(null)"}}));
}

}  // namespace
