/*
 * Checks when animation and transaction completions run and what they report. The timing tests
 * work on the driver's clock: `advance` moves it by a given number of seconds, while `settle` runs
 * queued turns without ending an animation that still has time left. They step to just short of a
 * boundary, check that nothing has fired, then cross it. Completions record into local variables,
 * so the checks can tell "not run yet" from "ran with false".
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/uikit/Layer.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"
#include "testing/UiDriver.h"

namespace {

class AnimationTest : public ::testing::Test {
 protected:
  testkit::UiDriver ui;
};

TEST_F(AnimationTest, AnimatedRemovalCompletesOnlyWhenTheClockPassesDelayPlusDuration) {
  auto window = ui.showWindow();
  auto toast = ui::make<ui::View>(cg::RectMake(0, 0, 100, 40));
  window->addSubview(toast);
  // Empty until the completion runs, so EXPECT_FALSE below means "has not run", not "ran and
  // reported false".
  std::optional<bool> finished;
  ui::View::animateWithDuration(2.0, 0.3, ui::ViewAnimationOptionAllowUserInteraction, [&] { toast->setAlpha(0); },
                                [&](bool done) {
                                  finished = done;
                                  toast->removeFromSuperview();
                                });
  EXPECT_EQ(toast->alpha(), 0) << "the end value is set at once";
  ui.settle();
  // Delay 2.0 plus duration 0.3 makes 2.3 s. This stops a millisecond short; the next 0.001
  // reaches the end.
  ui.advance(2.299);
  EXPECT_FALSE(finished);
  EXPECT_EQ(toast->superview(), window) << "still in the tree until the completion";
  ui.advance(0.001);
  ASSERT_TRUE(finished);
  EXPECT_TRUE(*finished);
  EXPECT_EQ(toast->superview(), nullptr);
}

TEST_F(AnimationTest, RemovingTheLayersAnimationsEndsThemWithNo) {
  auto a = ui::make<ui::View>(), b = ui::make<ui::View>();
  std::vector<bool> results;
  // One block that changes two views has one completion, which waits until the animations of both
  // layers have ended.
  ui::View::animateWithDuration(0.3, [&] {
    a->setAlpha(0.5);
    b->setCenter({10, 10});
  }, [&](bool done) { results.push_back(done); });
  a->layer()->removeAllAnimations();
  ui.settle();
  EXPECT_TRUE(results.empty()) << "b is still animating";
  b->layer()->removeAllAnimations();
  EXPECT_TRUE(results.empty()) << "the completion comes in a later turn";
  ui.settle();
  EXPECT_EQ(results, (std::vector<bool>{false}));
  ui.advance(1);
  EXPECT_EQ(results.size(), 1u) << "the clock does not run it again";

  // Nothing animatable changed: the completion still waits for the duration, then says YES.
  ui::View::animateWithDuration(0.5, [] {}, [&](bool done) { results.push_back(done); });
  ui.advance(0.4);
  EXPECT_EQ(results.size(), 1u);
  ui.advance(0.1);
  EXPECT_EQ(results, (std::vector<bool>{false, true}));

  // Without animation, the completion runs in the next turn.
  ui::View::performWithoutAnimation([&] {
    // The alpha is 0.5 here, so this is a real change, yet `settle` alone is enough for the
    // completion: the 5 s duration is dropped.
    ui::View::animateWithDuration(5, [&] { a->setAlpha(1); }, [&](bool done) { results.push_back(done); });
  });
  ui.settle();
  EXPECT_EQ(results.size(), 3u);
}

TEST_F(AnimationTest, TransactionCompletionRunsAfterTheOutermostCommit) {
  int done = 0;
  ca::Transaction::begin();
  ca::Transaction::setDisableActions(true);
  ca::Transaction::begin();
  ca::Transaction::setCompletionBlock([&] { ++done; });
  ca::Transaction::commit();
  // The inner commit closes its own level only, so the setting made in the outer transaction still
  // holds.
  EXPECT_TRUE(ca::Transaction::disableActions());
  ca::Transaction::commit();
  EXPECT_FALSE(ca::Transaction::disableActions());
  EXPECT_EQ(done, 0);
  ui.settle();
  EXPECT_EQ(done, 1);

  auto ring = ca::ShapeLayer::layer();
  ring->setFrame(cg::RectMake(0, 0, 48, 48));
  auto spin = ca::BasicAnimation::animationWithKeyPath("transform.rotation");
  spin->repeatCount = HUGE_VAL;
  ring->addAnimation(spin, "spin");
  ring->addAnimation(ca::BasicAnimation::animationWithKeyPath("strokeEnd"), "spin");
  EXPECT_EQ(ring->animationKeys(), (std::vector<std::string>{"spin"})) << "one animation per key";
  // Setting the frame moves the position to its middle: half of 48 is 24 on both axes.
  EXPECT_EQ(ring->position(), (cg::Point{24, 24}));
}

}  // namespace
