/*
 * Checks a progress HUD, its background view and its round and bar progress views by driving them
 * through a simulated UI and reading back public state. The fixture supplies a window with one 320
 * by 480 host view, and its driver moves time and the main queue forward, so delays, queued tasks
 * and layout happen only when a test asks for them. The later tests swap the current device
 * profile to reach the looks of older systems, and they draw the round view into a bitmap to
 * inspect single pixels.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platformsdk/uikit/sd_GXProgressHUD.h"
#include "testing/UiDriver.h"

namespace {

using ui::Color;

// The host's size matters to the layout checks: its centre is (160, 240), and a HUD's offset is
// measured from there. The driver is declared first, so it is built before the window and
// destroyed after it.
class SecondHUDTest : public ::testing::Test {
 protected:
  SecondHUDTest() {
    window = ui.showWindow();
    host = ui::make<ui::View>(cg::Rect{0, 0, 320, 480});
    window->addSubview(host);
  }
  bool inTree(const std::shared_ptr<sd_GXProgressHUD>& hud) const {
    return hud->superview() == host;
  }

  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> window;
  ui::ViewPtr host;
};

TEST_F(SecondHUDTest, DefaultsAndForwardingProperties) {
  auto hud = sd_GXProgressHUD::showHUDAddedTo(host, false);
  ui.settle();
  EXPECT_EQ(hud->contentColor(), Color::colorWithWhite(0, 0.7));
  auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(hud->indicator());
  ASSERT_TRUE(spinner);
  EXPECT_EQ(spinner->activityIndicatorViewStyle(), ui::ActivityIndicatorViewStyle::WhiteLarge);
  EXPECT_EQ(spinner->color(), hud->contentColor());
  EXPECT_EQ(hud->bezelView()->color(), Color::colorWithWhite(0.8, 0.6));
  ASSERT_TRUE(hud->bezelView()->effectView());
  auto plain = sd_GXBackgroundView::create();
  // With another subview present, the check on the last subview proves stacking order; an effect
  // view that was the only child would pass wherever it had been inserted.
  plain->addSubview(ui::make<ui::View>());
  plain->setStyle(sd_GXBackgroundViewStyle::SolidColor);
  EXPECT_EQ(plain->effectView(), nullptr);
  plain->setStyle(sd_GXBackgroundViewStyle::Blur);
  EXPECT_EQ(plain->subviews().back(), plain->effectView()) << "the blur goes on top";
  EXPECT_EQ(hud->bezelView()->motionEffects().size(), 1u);

  hud->setActivityIndicatorColor(Color::redColor());
  EXPECT_EQ(spinner->color(), Color::redColor());
  // Once the spinner has a colour of its own, a new content colour no longer reaches it, though
  // the label still follows.
  hud->setContentColor(Color::blueColor());
  EXPECT_EQ(spinner->color(), Color::redColor());
  EXPECT_EQ(hud->labelColor(), Color::blueColor());

  hud->setLabelText("Working");
  hud->setDetailsLabelText("please wait");
  EXPECT_EQ(hud->label()->text(), "Working");
  EXPECT_EQ(hud->detailsLabelText(), "please wait");
  hud->setXOffset(10);
  hud->setYOffset(-20);
  EXPECT_EQ(hud->offset(), (cg::Point{10, -20}));
  hud->setCornerRadius(9);
  EXPECT_EQ(hud->bezelView()->layer()->cornerRadius, 9);
  ui.settle();
  EXPECT_GT(hud->size().width, hud->label()->intrinsicContentSize().width);
  EXPECT_EQ(hud->size(), hud->bezelView()->frame().size);
  // The host's centre (160, 240) plus the offset (10, -20) gives (170, 220).
  EXPECT_EQ(hud->bezelView()->center(), (cg::Point{170, 220}));

  EXPECT_FALSE(hud->disd_GXackground());
  // The getter reflects what the background view looks like now, not a stored flag: changing
  // either its colour or its style by hand turns the answer back to false.
  hud->setDisd_GXackground(true);
  EXPECT_TRUE(hud->disd_GXackground());
  hud->backgroundView()->setColor(Color::colorWithWhite(0, 0.3));
  EXPECT_FALSE(hud->disd_GXackground());
  hud->setDisd_GXackground(true);
  hud->backgroundView()->setStyle(sd_GXBackgroundViewStyle::Blur);
  EXPECT_FALSE(hud->disd_GXackground());

  // Opacity is the bezel's alpha when shown; the button needs only an action to take space.
  hud->setOpacity(0.6);
  hud->show(false);
  EXPECT_EQ(hud->bezelView()->alpha(), 0.6);
  hud->button()->addTarget(
      nullptr, [](ui::Control&) {}, ui::ControlEventTouchUpInside);
  EXPECT_NE(hud->button()->intrinsicContentSize(), (cg::Size{0, 0}));
}

TEST_F(SecondHUDTest, HideAllAndMotionEffects) {
  EXPECT_EQ(sd_GXProgressHUD::hideAllHUDsForView(host, false), 0u);
  auto a = sd_GXProgressHUD::showHUDAddedTo(host, false);
  auto b = sd_GXProgressHUD::showHUDAddedTo(host, false);
  // The HUDs come back in the order they were added, which is why the vector is compared as a
  // whole.
  EXPECT_EQ(sd_GXProgressHUD::allHUDsForView(host),
            (std::vector<std::shared_ptr<sd_GXProgressHUD>>{a, b}));
  EXPECT_EQ(sd_GXProgressHUD::hideAllHUDsForView(host, false), 2u);
  EXPECT_FALSE(inTree(a));
  EXPECT_FALSE(inTree(b));

  auto hud = sd_GXProgressHUD::initWithView(host);
  auto bezel = hud->bezelView();
  bezel->addMotionEffect(std::make_shared<ui::MotionEffectGroup>());  // someone else's
  // Switching the default effects off empties the bezel's whole list, including the group added
  // from outside. Switching them on again brings back just the one default effect.
  hud->setDefaultMotionEffectsEnabled(false);
  EXPECT_TRUE(bezel->motionEffects().empty());
  hud->setDefaultMotionEffectsEnabled(true);
  hud->show(false);  // showing adds none
  EXPECT_EQ(bezel->motionEffects().size(), 1u);
}

TEST_F(SecondHUDTest, EveryDelayedHideFiresUntilAHideEnds) {
  auto hud = sd_GXProgressHUD::initWithView(host);
  host->addSubview(hud);
  int completions = 0;
  hud->setCompletionBlock([&] { ++completions; });

  // Both delays fire: each request waits out the minimum show time, and both waits end the HUD.
  hud->setMinShowTime(3);
  // Time starts at 0. The hide due at 1 has 2 seconds of the minimum left and the one due at 2 has
  // 1 second left, so both waits end at 3. Nothing has completed at 2.9, and both completions
  // arrive with the last 0.1.
  hud->show(false);
  hud->hide(false, 1);
  hud->hide(false, 2);
  ui.advance(2.9);
  EXPECT_EQ(completions, 0);
  ui.advance(0.1);
  EXPECT_EQ(completions, 2);

  // Without the wait the first hide ends the HUD, and its end cancels the later delay.
  hud->setMinShowTime(0);
  hud->show(false);
  hud->hide(false, 1);
  hud->hide(false, 2);
  ui.advance(1);
  EXPECT_EQ(completions, 3);
  // The HUD is shown again one second in, while the second hide would have been due at two.
  // Advancing two seconds passes that moment, so an uncancelled delay would hide the new showing
  // and raise the count to 4.
  hud->show(false);
  ui.advance(2);
  EXPECT_EQ(completions, 3);
  EXPECT_TRUE(hud->isShowing());
}

TEST_F(SecondHUDTest, TaskRunsWhileShownThenHides) {
  auto hud = sd_GXProgressHUD::initWithView(host);
  hud->setRemoveFromSuperViewOnHide(true);
  host->addSubview(hud);
  bool ran = false, completed = false;
  hud->showAnimated(
      false, [&] { ran = true; }, ns::DispatchQueue::main(), [&] { completed = true; });
  // The task is queued on the main queue, which does not run until the driver settles. The HUD is
  // therefore already up and marked busy before any of the work has started.
  EXPECT_TRUE(hud->taskInProgress());
  EXPECT_TRUE(hud->isShowing());
  ui.settle();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(hud->taskInProgress());
  EXPECT_TRUE(completed);
  EXPECT_FALSE(inTree(hud));
}

TEST_F(SecondHUDTest, WhileExecutingCallsTheTargetOnTheGlobalQueue) {
  struct Target : ns::Object {
    // Atomic because the worker writes it while the test thread reads it.
    std::atomic<int> got{0};
    std::promise<void> done;
    void work(int value) {
      got = value;
      // Signalled after the value is stored, so whoever waits on the future sees it. A promise can
      // be set only once, so a second run of the task would throw here.
      done.set_value();
    }
  };
  auto target = std::make_shared<Target>();
  auto hud = sd_GXProgressHUD::initWithView(host);
  host->addSubview(hud);
  hud->showWhileExecuting(&Target::work, target, 7, false);
  // The task runs on a worker; its clean-up comes back through the main queue right after it.
  target->done.get_future().wait();
  // The future becomes ready inside the task, before the clean-up has been queued, so one settle
  // could come too early. The bound turns a clean-up that never arrives into a failed check
  // instead of a hang.
  for (int i = 0; i < 100000 && hud->taskInProgress(); ++i) ui.settle();
  EXPECT_EQ(target->got, 7);
  EXPECT_FALSE(hud->taskInProgress());
}

TEST_F(SecondHUDTest, OldSystemsUseSolidBezelAndToolbar) {
  const dev::DeviceProfile saved = *dev::DeviceProfile::current();
  // Puts the saved profile back on every way out, including the early return of a failed ASSERT,
  // so later tests do not inherit an old system. It holds a reference, so the saved copy must be
  // declared before it.
  struct Restore {
    const dev::DeviceProfile& profile;
    ~Restore() { dev::DeviceProfile::setCurrent(profile); }
  } restore{saved};
  dev::DeviceProfile profile = saved;
  profile.systemVersion = "6.1";
  dev::DeviceProfile::setCurrent(profile);
  EXPECT_TRUE(sd_GXIsOldSystem());
  auto old = sd_GXBackgroundView::create();
  EXPECT_EQ(old->style(), sd_GXBackgroundViewStyle::SolidColor);
  EXPECT_EQ(old->color(), Color::colorWithWhite(0, 0.8));
  // On an old system the request for a blur is ignored and the view stays solid.
  old->setStyle(sd_GXBackgroundViewStyle::Blur);
  EXPECT_EQ(old->style(), sd_GXBackgroundViewStyle::SolidColor);
  auto hud = sd_GXProgressHUD::initWithView(host);
  EXPECT_EQ(hud->contentColor(), Color::whiteColor());
  EXPECT_EQ(sd_GXBarProgressView().intrinsicContentSize(), (cg::Size{120, 20}));
  // The round view becomes a pie over a filled disc: a quarter from the top, clockwise.
  sd_GXRoundProgressView pie;
  pie.setProgressTintColor(Color::redColor());
  pie.setBackgroundTintColor(Color::blueColor());
  pie.setProgress(0.25f);
  auto canvas = cg::BitmapContext::create(37, 37, cg::BitmapDisplayAlpha);
  // Flips the vertical axis, mapping y to 37 - y, so that y grows downward as it does in a view
  // and the pixel coordinates below can be read from the top left.
  canvas->translateCTM(0, 37);
  canvas->scaleCTM(1, -1);
  pie.drawInContext(*canvas);
  auto red = [&](int x, int y) {
    const std::uint8_t* p =
        canvas->data() + static_cast<std::size_t>(y) * canvas->bytesPerRow() + x * 4;
    // Red is the third byte of a pixel and blue the first. The loose limits leave room for
    // blending at edges.
    return p[2] > 200 && p[0] < 50;
  };
  EXPECT_TRUE(red(24, 12));   // inside the first quarter
  EXPECT_FALSE(red(12, 24));  // the disc elsewhere
  EXPECT_EQ(pie.annularLineWidth(), 5);

  // The old ring (width 5) ends its quarter with a round cap: half a disc of radius 2.5 past the
  // end, at twice the size; the corners a square cap would fill stay background.
  sd_GXRoundProgressView ring;
  ring.setAnnular(true);
  ring.setProgressTintColor(Color::redColor());
  ring.setBackgroundTintColor(Color::blueColor());
  ring.setProgress(0.25f);
  auto big = cg::BitmapContext::create(74, 74, cg::BitmapDisplayAlpha);
  big->translateCTM(0, 74);
  big->scaleCTM(2, -2);
  ring.drawInContext(*big);
  auto colour = [&](int x, int y) {
    const std::uint8_t* p = big->data() + static_cast<std::size_t>(y) * big->bytesPerRow() + x * 4;
    return p[2] > 200 && p[0] < 50 ? 'r' : p[0] > 200 && p[2] < 50 ? 'b' : '?';
  };
  // The middle of the 5-point line runs 16 points from the centre (18.5, 18.5), so the quarter
  // ends at (34.5, 18.5). This pixel's middle is at (34.75, 20.25), about 1.8 points from that end
  // and within the cap's 2.5.
  EXPECT_EQ(colour(69, 40), 'r');  // on the cap, 1.5 points past the end
  // This pixel's middle, (36.25, 20.75), is 1.75 across and 2.25 down from the end. That is about
  // 2.85 away, outside the round cap but inside the square one.
  EXPECT_EQ(colour(72, 41), 'b');  // a square cap's corner

  // The system between the two looks: it is no longer old, yet the blur comes from a toolbar
  // instead of an effect view. The toolbar's tint has to follow the view's colour, and a solid
  // style removes the toolbar.
  profile.systemVersion = "7.1";
  dev::DeviceProfile::setCurrent(profile);
  EXPECT_FALSE(sd_GXIsOldSystem());
  auto seven = sd_GXBackgroundView::create();
  EXPECT_EQ(seven->color(), Color::colorWithWhite(0.95, 0.6));
  ASSERT_TRUE(seven->toolbar());
  EXPECT_EQ(seven->effectView(), nullptr);
  EXPECT_EQ(seven->toolbar()->barTintColor, seven->color());
  seven->setColor(Color::redColor());
  EXPECT_EQ(seven->toolbar()->barTintColor, Color::redColor());
  seven->setStyle(sd_GXBackgroundViewStyle::SolidColor);
  EXPECT_EQ(seven->toolbar(), nullptr);
}

}  // namespace
