/*
 * Drives timers and display links with a manual clock, so that minutes of scheduled time pass
 * without waiting. The fixture installs the clock and empties the main run loop around each test;
 * a test then schedules something, advances the clock and counts the calls made during the
 * advance. Blocks run inside advance, on the calling path, so counters need no locking. Several
 * tests also check lifetime: scheduled objects stay alive without an outside owner until they are
 * invalidated.
 */
#include "platform/foundation/Timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/DisplayLink.h"
#include "platform/foundation/RunLoop.h"

namespace {

using namespace std::chrono_literals;

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = ns::ManualClock::install();
    // Work left in the shared main run loop by earlier code would otherwise run during this test's
    // first advance.
    ns::RunLoop::main()->discardPending();
  }
  void TearDown() override {
    // Blocks capture locals of the test body by reference, so pending ones must be dropped before
    // another test can run them.
    ns::RunLoop::main()->discardPending();
    ns::Clock::setCurrent(nullptr);
  }
  std::shared_ptr<ns::ManualClock> clock;
};

TEST_F(TimerTest, OneShotFiresOnceWhenTheClockReachesIt) {
  int fired = 0;
  auto timer = ns::Timer::scheduledTimer(2s, false, [&] { ++fired; });
  EXPECT_EQ(timer->fireDate(), clock->now() + 2s);
  // One millisecond short of the date nothing may fire; reaching the date exactly is enough.
  clock->advance(1999ms);
  EXPECT_EQ(fired, 0);
  clock->advance(1ms);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer->isValid());
  clock->advance(10s);
  EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, RepeatingReportTimerFiresOncePerPeriodWithoutWaiting) {
  std::vector<ns::Duration> firedAt;
  auto start = clock->now();
  auto timer = ns::Timer::scheduledTimer(120s, true, [&] { firedAt.push_back(clock->now() - start); });
  clock->advance(120s);
  EXPECT_EQ(firedAt, (std::vector<ns::Duration>{120s}));
  // One jump over two periods gives two calls, and the times read inside the block are 240 s and
  // 360 s, so the clock stops at each due time instead of going straight to the end.
  clock->advance(240s);
  EXPECT_EQ(firedAt, (std::vector<ns::Duration>{120s, 240s, 360s}));
  timer->invalidate();
  clock->advance(600s);
  EXPECT_EQ(firedAt.size(), 3u);
}

TEST_F(TimerTest, InvalidateFromItsOwnBlockAndFromOutside) {
  int fired = 0;
  std::shared_ptr<ns::Timer> self;
  // The block captures self by reference because the variable receives the timer only after the
  // block has been built.
  self = ns::Timer::scheduledTimer(1s, true, [&] {
    if (++fired == 3) self->invalidate();
  });
  clock->advance(10s);
  EXPECT_EQ(fired, 3);

  auto never = ns::Timer::scheduledTimer(1s, false, [&] { ADD_FAILURE() << "invalidated timer fired"; });
  never->invalidate();
  clock->advance(2s);
}

TEST_F(TimerTest, ChangingTheFireDateMovesTheNextFiring) {
  std::vector<ns::Duration> firedAt;
  auto start = clock->now();
  auto timer = ns::Timer::scheduledTimer(10s, true, [&] { firedAt.push_back(clock->now() - start); });
  // The first firing moves from 10 s to 3 s and later ones count from there: 3, 13 and 23 fall
  // within the 25 s, while 33 does not.
  timer->setFireDate(start + 3s);
  clock->advance(25s);
  // Earlier first firing, then the period continues from there.
  EXPECT_EQ(firedAt, (std::vector<ns::Duration>{3s, 13s, 23s}));

  // A far-future fire date parks the timer.
  timer->setFireDate(ns::TimePoint::max());
  clock->advance(100s);
  EXPECT_EQ(firedAt.size(), 3u);
  // Parking differs from invalidating: the timer stays valid and could be given a new date.
  EXPECT_TRUE(timer->isValid());
}

TEST_F(TimerTest, ScheduledTimerKeepsItsTargetUntilInvalidated) {
  struct Target {
    int ticks = 0;
  };
  auto target = std::make_shared<Target>();
  std::weak_ptr<Target> watch = target;
  std::weak_ptr<ns::Timer> timerWatch;
  {
    // The block owns a copy of target, so once the local pointers are gone only the scheduled
    // timer keeps the object alive.
    auto timer = ns::Timer::scheduledTimer(1s, true, [target] { ++target->ticks; });
    timerWatch = timer;
  }
  target.reset();
  clock->advance(2s);
  ASSERT_FALSE(watch.expired()) << "the scheduled timer holds its target";
  EXPECT_EQ(watch.lock()->ticks, 2);
  // The pointer from lock keeps the timer alive during the call. Once the statement ends, both the
  // timer and the captured target must be gone.
  timerWatch.lock()->invalidate();
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(timerWatch.expired());
}

TEST_F(TimerTest, FireRunsNowAndEndsAOneShotTimer) {
  int fired = 0;
  auto timer = ns::Timer::scheduledTimer(5s, false, [&] { ++fired; });
  // Firing by hand uses up the single shot, so the original date at 5 s brings no second call.
  timer->fire();
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer->isValid());
  clock->advance(5s);
  EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, DisplayLinkTicksAtSixtyHertzWhileAddedAndNotPaused) {
  int ticks = 0;
  ns::TimePoint last{};
  auto link = ns::DisplayLink::create([&](ns::DisplayLink& l) {
    ++ticks;
    last = l.timestamp();
  });
  clock->advance(1s);
  EXPECT_EQ(ticks, 0) << "not added yet";
  link->addToRunLoop(ns::RunLoop::main());
  clock->advance(1s);
  EXPECT_EQ(ticks, 60);
  EXPECT_EQ(last, clock->now()) << "the 60th frame falls on the second";

  link->setPaused(true);
  clock->advance(1s);
  EXPECT_EQ(ticks, 60);
  link->setPaused(false);
  // Two frame lengths after the pause give two ticks, 60 to 62; frames missed while paused are not
  // made up.
  clock->advance(ns::DisplayLink::kFrameDuration * 2);
  EXPECT_EQ(ticks, 62) << "resumes on the frame grid";

  std::weak_ptr<ns::DisplayLink> watch = link;
  link.reset();
  EXPECT_FALSE(watch.expired()) << "an added link lives until invalidated";
  // Invalidation removes the run loop's hold, so no tick follows and the link is freed.
  watch.lock()->invalidate();
  clock->advance(1s);
  EXPECT_EQ(ticks, 62);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
