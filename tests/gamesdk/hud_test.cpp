/*
 * Checks the progress HUD through its SHUD wrapper and directly through SRQProgressHUD, on a
 * simulated window and clock. Shows and dismissals are queued, so a test makes its calls, then
 * settles or advances the clock, and only then looks at the shared view and the notifications
 * collected by the fixture. The HUD is one process-wide object, so the fixture applies the default
 * settings before a test and drains timers and fades after it. The last test covers the spinner
 * and ring views on their own, mainly when they keep or rebuild their layers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gamesdk/SHUD.h"
#include "gamesdk/SRQIndefiniteAnimatedView.h"
#include "gamesdk/SRQProgressAnimatedView.h"
#include "gamesdk/SRQProgressHUD.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/AttributedString.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/VisualEffectView.h"
#include "testing/UiDriver.h"
#include "tests/gamesdk/gamesdk_helpers.h"

namespace {

// Copied from the notification as it arrives, so later changes to the HUD do not alter what was
// recorded. fromHUD tells whether the notification carried the shared view as its object.
struct Posted {
  std::string name;
  bool fromHUD;
  std::string status;  // the user info's text, "" when absent
};

// Gives each test a window, the shipped resources for the HUD's images and a record of posted
// notifications. The shared view outlives the fixture, which is why TearDown has to bring it back
// to rest.
class HUD : public ::testing::Test {
 protected:
  void SetUp() override {
    window = ui.showWindow();
    SHUD::defaultSettings();
    // Observes without a name filter, so the callback drops other notifications by prefix. The
    // fixture's address is the observer key with which TearDown removes it.
    ns::NotificationCenter::defaultCenter()->addObserver(
        static_cast<const void*>(this), std::nullopt, nullptr, [this](const ns::Notification& n) {
          if (n.name.rfind("SRQProgressHUD", 0) != 0) return;
          posted.push_back({n.name, n.object == hud(),
                            n.userInfo[SRQProgressHUDStatusUserInfoKey].stringValue()});
        });
  }
  void TearDown() override {
    // Leave the process-wide HUD detached, without a pending timer, for the next test.
    SRQProgressHUD::show();
    SRQProgressHUD::dismiss();
    ui.advance(1);
    // Removed only after the drain, but before the fixture goes away: the callback holds a pointer
    // to it and would otherwise be called on a dead object.
    ns::NotificationCenter::defaultCenter()->removeObserver(static_cast<const void*>(this));
    ui::Keyboard::reset();
  }
  static std::shared_ptr<SRQProgressHUD> hud() { return SRQProgressHUD::sharedView(); }
  bool attached() const { return hud()->controlView()->superview() == window; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& p : posted) out.push_back(p.name);
    return out;
  }

  gamesdktest::ScopedMainBundle bundle{gamesdktest::resourcesFolder()};
  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> window;
  std::vector<Posted> posted;
};

TEST_F(HUD, ShowDismissAndErrorRunInTheOrderQueued) {
  SHUD::showWithStatus("验证中···");
  EXPECT_TRUE(posted.empty()) << "shows are queued, not run inside the call";
  ui.settle();
  EXPECT_TRUE(attached());
  EXPECT_TRUE(SRQProgressHUD::isVisible());
  // settle ran the queued show; the extra 0.2 seconds let its fade finish, so the did-appear
  // notification is posted before the dismissal starts.
  ui.advance(0.2);
  SHUD::dismiss();
  ui.advance(0.2);
  EXPECT_FALSE(SRQProgressHUD::isVisible());
  EXPECT_EQ(hud()->controlView()->superview(), nullptr);
  SHUD::showErrorWithStatus("角色等级不能为空");
  ui.advance(0.2);
  EXPECT_TRUE(SRQProgressHUD::isVisible());
  EXPECT_EQ(hud()->imageView()->image(), hud()->errorImage());

  std::vector<std::string> expected = {
      SRQProgressHUDWillAppearNotification,    SRQProgressHUDDidAppearNotification,
      SRQProgressHUDWillDisappearNotification, SRQProgressHUDDidDisappearNotification,
      SRQProgressHUDWillAppearNotification,    SRQProgressHUDDidAppearNotification};
  // Fatal on a mismatch, because the checks below index into the list.
  ASSERT_EQ(names(), expected);
  EXPECT_EQ(posted[0].status, "验证中···");
  EXPECT_TRUE(posted[0].fromHUD);
  EXPECT_FALSE(posted[2].fromHUD) << "the will-disappear notification has no object";
  EXPECT_EQ(posted[2].status, "验证中···");
  EXPECT_TRUE(posted[3].fromHUD);
  EXPECT_EQ(posted[5].status, "角色等级不能为空");
}

TEST_F(HUD, ADismissQueuedJustBeforeAnErrorStillHidesIt) {
  SHUD::showWithStatus("loading");
  ui.advance(0.2);
  // Drops the appear notifications of the first show, so that only what follows the dismissal is
  // compared.
  posted.clear();
  SHUD::dismiss();
  // No time passes between the two calls, unlike in the test before, where the dismissal could
  // finish first. The error show therefore does not keep the HUD on screen.
  SHUD::showErrorWithStatus("oops");
  ui.advance(0.2);
  EXPECT_FALSE(SRQProgressHUD::isVisible()) << "the dismissal's fade runs after the error show";
  EXPECT_EQ(names(), (std::vector<std::string>{SRQProgressHUDWillDisappearNotification,
                                               SRQProgressHUDDidDisappearNotification}));
  EXPECT_TRUE(hud()->fadeOutTimer()) << "the error's own timer dismisses once more later";
}

TEST_F(HUD, ImageMessagesStayForTheirComputedTime) {
  // The time is 0.06 seconds per character plus 0.5, but at least 5. For 20 characters that is
  // 1.7, raised to 5; for 75 it is exactly 5; for 100 it is 6.5.
  struct Case {
    std::string text;
    double seconds;
  } cases[] = {
      {std::string(20, 'x'), 5},
      {std::string(75, 'x'), 5},
      {std::string(100, 'x'), 6.5},
      {"", 5},
  };
  std::string emoji;
  // Each emoji is a surrogate pair, so 60 of them count as 120 and give 7.7 seconds. Counting
  // whole characters would give 4.1, raised to 5.
  for (int i = 0; i < 60; ++i) emoji += "😀";  // 120 UTF-16 units
  EXPECT_DOUBLE_EQ(SRQProgressHUD::displayDurationForString(emoji), 0.06 * 120 + 0.5);
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(SRQProgressHUD::displayDurationForString(c.text), c.seconds) << c.text.size();
    SHUD::showErrorWithStatus(c.text);
    ui.settle();
    // Stops just short of the end to show that the message is still up; the second step passes the
    // end and leaves 0.2 seconds for the fade.
    ui.advance(c.seconds - 0.01);
    EXPECT_TRUE(SRQProgressHUD::isVisible()) << c.text.size();
    ui.advance(0.01 + 0.2);
    EXPECT_FALSE(SRQProgressHUD::isVisible()) << c.text.size();
    EXPECT_FALSE(attached());
  }
}

TEST_F(HUD, DarkDefaultsTintTheErrorImageWhite) {
  SHUD::showErrorWithStatus(std::string(20, 'e'));
  ui.advance(0.2);
  auto image = hud()->imageView();
  EXPECT_FALSE(image->isHidden());
  ASSERT_TRUE(image->image());
  // A tint colours only images drawn as templates, so the white tint below would have no effect in
  // another rendering mode.
  EXPECT_EQ(image->image()->renderingMode(), ui::ImageRenderingMode::AlwaysTemplate);
  EXPECT_EQ(image->tintColor(), ui::Color::whiteColor());
  EXPECT_EQ(hud()->statusLabel()->textColor(), ui::Color::whiteColor());
  // The cast gives null for any other kind of effect, so the fatal check comes before the style is
  // read.
  auto blur = std::dynamic_pointer_cast<ui::BlurEffect>(hud()->hudView()->effect());
  ASSERT_TRUE(blur);
  EXPECT_EQ(blur->style, ui::BlurEffectStyle::Dark);
  EXPECT_EQ(hud()->backgroundView()->backgroundColor(), ui::Color::clearColor());
}

TEST_F(HUD, SpinnerShowsCountAndPopActivityHidesAtZero) {
  SHUD::showWithStatus("a");
  SHUD::showWithStatus("b");
  ui.advance(0.2);
  // Each spinner show adds one and each popActivity takes one away: two shows give 2, the first
  // pop leaves 1 and the HUD visible, and the second reaches 0 and hides it.
  EXPECT_EQ(hud()->activityCount(), 2u);
  SRQProgressHUD::popActivity();
  ui.advance(0.2);
  EXPECT_TRUE(SRQProgressHUD::isVisible());
  SRQProgressHUD::popActivity();
  ui.advance(0.2);
  EXPECT_FALSE(SRQProgressHUD::isVisible());

  SHUD::showWithStatus("a");
  SHUD::showWithStatus("b");
  SHUD::dismiss();
  ui.advance(0.2);
  EXPECT_FALSE(SRQProgressHUD::isVisible()) << "dismiss hides whatever the count";
  EXPECT_EQ(hud()->activityCount(), 0u);
}

TEST_F(HUD, ASpinnerShowCancelsThePendingImageTimer) {
  SHUD::showErrorWithStatus("bad role");
  // Two seconds is less than the shortest display time of 5, so the error's timer is still pending
  // when the spinner is shown.
  ui.advance(2);
  SHUD::showWithStatus("loading");
  // Long past the moment the old timer would have fired; had it survived, the spinner would be
  // gone by now.
  ui.advance(10);
  EXPECT_TRUE(SRQProgressHUD::isVisible());
  EXPECT_FALSE(hud()->fadeOutTimer());
  EXPECT_TRUE(hud()->imageView()->isHidden());
  EXPECT_TRUE(hud()->indefiniteAnimatedView()->superview());
  EXPECT_EQ(hud()->activityCount(), 1u) << "the pending timer reset the count before this show";
}

TEST_F(HUD, ProgressRingAndItsTrack) {
  SRQProgressHUD::showProgress(0.5f);
  ui.advance(0.2);
  // A real progress value is not an activity, so the count stays 0. A progress of 0 further down
  // counts as one and gives 1.
  EXPECT_EQ(hud()->activityCount(), 0u);
  EXPECT_DOUBLE_EQ(hud()->ringView()->strokeEnd(), 0.5);
  EXPECT_DOUBLE_EQ(hud()->backgroundRingView()->strokeEnd(), 1);
  EXPECT_TRUE(hud()->ringView()->superview());
  EXPECT_FALSE(hud()->indefiniteAnimatedView()->superview());
  // The expected value is a float literal because the alpha went through float; 0.1 as a double
  // differs by more than the comparison allows.
  EXPECT_DOUBLE_EQ(hud()->backgroundRingView()->strokeColor().alpha, 0.1f);
  SRQProgressHUD::showProgress(0.0f);
  ui.settle();
  EXPECT_EQ(hud()->activityCount(), 1u);
}

TEST_F(HUD, BezelFitsTheTextUnderTheSpinner) {
  std::string twoLines = "status text that wraps onto a second line";
  SHUD::showWithStatus(twoLines);
  ui.advance(0.2);
  // Measures the text the way the bezel must: wrapped within 200 by 300, in the HUD's own font.
  cg::Rect text = ui::boundingRectWithSize(twoLines, cg::SizeMake(200, 300),
                                           {{ui::FontAttributeName, hud()->font()}});
  double labelHeight = std::ceil(text.size.height);
  // Guards the premise. If the text fitted on one line, the checks below would pass without
  // testing wrapping.
  ASSERT_DOUBLE_EQ(labelHeight, 2 * hud()->font().pointSize() * 1.2) << "two lines";
  auto spinner = hud()->indefiniteAnimatedView();
  EXPECT_DOUBLE_EQ(spinner->frame().size.height, 48);
  cg::Rect bezel = hud()->hudView()->bounds();
  // From top to bottom: margin 12, spinner 48, gap 8, the label and margin 12, so the height is
  // the label's plus 80. The width is the wider of text and spinner plus 12 on either side.
  EXPECT_DOUBLE_EQ(bezel.size.height, 12 + labelHeight + 48 + 8 + 12);
  EXPECT_DOUBLE_EQ(bezel.size.width, 12 + std::max(std::ceil(text.size.width), 48.0) + 12);
  EXPECT_DOUBLE_EQ(hud()->statusLabel()->center().y,
                   cg::RectGetMaxY(spinner->frame()) + 8 + labelHeight / 2);

  SHUD::dismiss();
  // Shown without a text, so the label and its gap drop out: the bezel is 12 + 60 + 12 = 84 high
  // and the larger spinner sits in its middle.
  SRQProgressHUD::show();
  ui.advance(0.2);
  spinner = hud()->indefiniteAnimatedView();
  EXPECT_DOUBLE_EQ(spinner->frame().size.width, 60) << "radius 24 without a text";
  bezel = hud()->hudView()->bounds();
  EXPECT_DOUBLE_EQ(bezel.size.height, 12 + 60 + 12);
  EXPECT_EQ(spinner->center(), cg::PointMake(cg::RectGetMidX(bezel), cg::RectGetMidY(bezel)));
  EXPECT_TRUE(hud()->statusLabel()->isHidden());

  cg::Rect w = window->bounds();
  // The centre lies at 45 percent of the window height. The product is narrowed to float before
  // floor, which near a whole number can give another result than double, so the expected value is
  // computed the same way.
  EXPECT_EQ(
      hud()->hudView()->center(),
      cg::PointMake(cg::RectGetMidX(w), std::floor(static_cast<float>(w.size.height * 0.45))));
}

TEST_F(HUD, TheKeyboardMovesTheBezelUp) {
  SHUD::showWithStatus("typing");
  ui.advance(0.2);
  // The height is set before the keyboard appears, so that the HUD is told of the right size.
  ui::Keyboard::setHeight(300);
  ui::Keyboard::show(nullptr);
  ui.advance(0.5);
  double h = window->bounds().size.height;
  double bar = ui::Application::sharedApplication()->statusBarHeight();
  // The 300 points of keyboard come off the height before the 45 percent is taken, which moves the
  // bezel up by 135; twice the status bar height is added back first.
  EXPECT_DOUBLE_EQ(hud()->hudView()->center().y,
                   std::floor(static_cast<float>((h + 2 * bar - 300) * 0.45)));
}

TEST_F(HUD, TouchesAreSwallowedAndReported) {
  int taps = 0;
  auto button = ui::make<ui::Button>(cg::RectMake(0, 0, 80, 40));
  button->addTarget(
      nullptr, [&](ui::Control&) { ++taps; }, ui::ControlEventTouchUpInside);
  // The button lies in the window below the HUD, and the tap at (40, 20) hits its middle, so a
  // touch passing through would be counted.
  window->addSubview(button);
  SHUD::showWithStatus("busy");
  ui.advance(0.2);
  posted.clear();

  ui.tapAt(cg::PointMake(40, 20));
  EXPECT_EQ(taps, 0) << "the game below gets nothing while the HUD is shown";
  EXPECT_EQ(names(), (std::vector<std::string>{SRQProgressHUDDidReceiveTouchEventNotification}));
  EXPECT_EQ(posted[0].status, "busy");

  posted.clear();
  // A touch on the bezel posts the general notification first and then the inside one; the touch
  // outside it posted only the first.
  ui.tapAt(hud()->hudView()->center());
  EXPECT_EQ(names(), (std::vector<std::string>{SRQProgressHUDDidReceiveTouchEventNotification,
                                               SRQProgressHUDDidTouchDownInsideNotification}));

  SHUD::dismiss();
  ui.advance(0.2);
  ui.tapAt(cg::PointMake(40, 20));
  EXPECT_EQ(taps, 1) << "touches reach the game again once the HUD is gone";
}

TEST_F(HUD, AShowsOwnMaskTypeIsUsedWithoutChangingTheDefault) {
  // The mask passed here applies to this show alone: the default stays clear, and the next show
  // without a mask goes back to it.
  SRQProgressHUD::showWithStatus("x", SRQProgressHUDMaskTypeBlack);
  ui.advance(0.2);
  EXPECT_EQ(hud()->backgroundView()->backgroundColor(), ui::Color::colorWithWhite(0, 0.4));
  EXPECT_EQ(hud()->defaultMaskType(), SRQProgressHUDMaskTypeClear);
  SHUD::showWithStatus("y");
  ui.settle();
  EXPECT_EQ(hud()->backgroundView()->backgroundColor(), ui::Color::clearColor());
}

TEST_F(HUD, DismissCallbacksRunOnlyWhenTheHUDReallyWentAway) {
  int done = 0;
  // Nothing is shown, yet the dismissal runs its full course, posting both disappear notifications
  // and calling the completion.
  SRQProgressHUD::dismissWithCompletion([&] { ++done; });
  ui.advance(0.2);
  EXPECT_EQ(done, 1) << "a dismissal with nothing shown still completes";
  EXPECT_EQ(names(), (std::vector<std::string>{SRQProgressHUDWillDisappearNotification,
                                               SRQProgressHUDDidDisappearNotification}));

  SHUD::showWithStatus("a");
  ui.advance(0.2);
  SRQProgressHUD::dismissWithDelay(1, [&] { ++done; });
  // The delay of 1 second has passed and the fade has begun but not finished, so the next show
  // interrupts it halfway.
  ui.advance(1.05);  // the fade has started
  SHUD::showWithStatus("b");
  ui.advance(0.5);
  EXPECT_TRUE(SRQProgressHUD::isVisible()) << "the show made the content visible again";
  EXPECT_TRUE(attached());
  EXPECT_EQ(done, 1) << "the interrupted dismissal's callback is not run";
}

TEST_F(HUD, NoFrontWindowStillPostsButShowsNothing) {
  // A hidden window does not count as a front window, so the HUD finds nothing to attach to. The
  // appear notifications come all the same, so they do not prove that something is on screen.
  window->setHidden(true);
  SHUD::showWithStatus("nowhere");
  ui.advance(0.2);
  EXPECT_EQ(hud()->controlView()->superview(), nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{SRQProgressHUDWillAppearNotification,
                                               SRQProgressHUDDidAppearNotification}));
}

TEST(HUDRings, SizesAndLayerRebuilds) {
  testkit::UiDriver ui;
  auto parent = ui::make<ui::View>(cg::RectMake(0, 0, 200, 200));
  // With a stroke of 2 the side is twice the radius plus 12: radius 18 gives 48 and radius 24
  // gives 60.
  for (auto [radius, side] : {std::pair{18.0, 48.0}, {24.0, 60.0}}) {
    auto spinner = ui::make<SRQIndefiniteAnimatedView>(cg::RectZero);
    spinner->setStrokeThickness(2);
    spinner->setRadius(radius);
    spinner->sizeToFit();
    EXPECT_EQ(spinner->frame().size, cg::SizeMake(side, side));
    EXPECT_EQ(spinner->indefiniteAnimatedLayer()->bounds().size, cg::SizeMake(side, side));
  }

  auto ring = ui::make<SRQProgressAnimatedView>(cg::RectMake(0, 0, 48, 48));
  ring->setStrokeThickness(2);
  ring->setRadius(18);
  parent->addSubview(ring);
  // Kept to tell a reused layer from a rebuilt one in the checks that follow.
  auto layer = ring->ringAnimatedLayer();
  EXPECT_EQ(layer->superlayer(), ring->layer());
  EXPECT_EQ(layer->position(), cg::PointMake(24, 24));
  ring->setRadius(18);
  EXPECT_EQ(ring->ringAnimatedLayer(), layer) << "the same radius keeps the layer";
  // Stroke end and colour are passed on to the existing layer; unlike a new radius, they do not
  // need a rebuild.
  ring->setStrokeEnd(0.25);
  EXPECT_DOUBLE_EQ(layer->strokeEnd, 0.25);
  ring->setStrokeColor(ui::Color::redColor());
  EXPECT_EQ(layer->strokeColor, cg::Color(ui::Color::redColor()));

  ring->removeFromSuperview();
  EXPECT_EQ(layer->superlayer(), nullptr);
  // Removal has detached the old layer, so adding the view again makes a new one. The view itself
  // remembers colour and stroke end and applies them to it: red and 0.25 must come back.
  parent->addSubview(ring);
  auto fresh = ring->ringAnimatedLayer();
  EXPECT_NE(fresh, layer) << "added again, it builds a fresh layer";
  EXPECT_EQ(fresh->strokeColor, cg::Color(ui::Color::redColor()));
  EXPECT_DOUBLE_EQ(fresh->strokeEnd, 0.25);
  // A different radius changes the size of the ring, so the layer is replaced, now 60 by 60.
  ring->setRadius(24);
  EXPECT_NE(ring->ringAnimatedLayer(), fresh);
  EXPECT_EQ(ring->ringAnimatedLayer()->bounds().size, cg::SizeMake(60, 60));

  auto spinner = ui::make<SRQIndefiniteAnimatedView>(cg::RectZero);
  spinner->setRadius(18);
  auto spin = spinner->indefiniteAnimatedLayer();
  // Fatal when there is no mask, because the next check reads through it. The rotation runs on the
  // mask, while the progress animation belongs to the layer itself.
  ASSERT_TRUE(spin->mask());
  EXPECT_TRUE(spin->mask()->animationForKey("rotate"));
  EXPECT_TRUE(spin->animationForKey("progress"));
}

}  // namespace
