/*
 * Drives run loops through posted blocks, timers, external sources and turn observers. Most tests
 * install a manual clock, so timers fire when a test advances the time, while the timeouts of
 * runUntil are real. The main loop is shared by the tests and has to be emptied between them.
 * Tests with a second thread receive its loop through a promise, then post to it, stop it and join
 * the thread.
 */
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"

namespace {

using namespace std::chrono_literals;

// Gives each test a manual clock and an emptied main loop. Blocks left behind would hold
// references to the finished test's locals and to this fixture, so pending work is discarded both
// before and after.
class RunLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = ns::ManualClock::install();
    loop = ns::RunLoop::main();
    loop->discardPending();
  }
  void TearDown() override {
    loop->discardPending();
    ns::Clock::setCurrent(nullptr);
  }

  std::shared_ptr<ns::ManualClock> clock;
  std::shared_ptr<ns::RunLoop> loop;
  // Filled by blocks on the main loop and read by the test on the same thread, so it needs no
  // lock.
  std::vector<std::string> order;
};

TEST_F(RunLoopTest, MainQueueIsOneFifoFedFromAnyThread) {
  ns::dispatchMain([&] { order.push_back("a"); });
  std::thread([] { ns::dispatchMain([] {}); }).join();
  ns::dispatchMain([&] {
    order.push_back("b");
    // Posted from inside a block, this goes to the back of the queue, behind c, yet the same
    // runUntilIdle call still reaches it.
    ns::dispatchMain([&] { order.push_back("posted while running"); });
  });
  ns::dispatchMain([&] { order.push_back("c"); });
  EXPECT_TRUE(order.empty()) << "posting never runs inline";
  loop->runUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "posted while running"}));
}

TEST_F(RunLoopTest, DelayedMainWorkQueuesBehindWorkAlreadyQueued) {
  ns::dispatchMain([&] { order.push_back("queued first"); });
  // Even a zero delay does not join the queue at once: the block runs after "queued second", which
  // is posted later.
  ns::dispatchMainAfter(0s, [&] { order.push_back("after 0"); });
  ns::dispatchMainAfter(1s, [&] { order.push_back("after 1s"); });
  ns::dispatchMain([&] { order.push_back("queued second"); });
  loop->runUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"queued first", "queued second", "after 0"}));

  clock->advance(999ms);
  EXPECT_EQ(order.size(), 3u);
  // The deadline itself counts as due: 999 ms + 1 ms is exactly 1 s. Advancing the clock runs the
  // work, with no separate call to the loop.
  clock->advance(1ms);
  EXPECT_EQ(order.back(), "after 1s");
}

TEST_F(RunLoopTest, AdvanceStepsThroughDeadlinesRunningQueuedWorkAtEachStep) {
  auto start = clock->now();
  auto wallStart = clock->wallNow();
  // Added before the 3 s timer but due after it, to show that deadlines and not insertion decide
  // the order.
  loop->addTimer(start + 5s, [&] { order.push_back("timer 5s"); });
  loop->addTimer(start + 3s, [&] {
    order.push_back("timer 3s");
    ns::dispatchMain([&] { order.push_back("work queued at 3s"); });
  });
  auto cancelled = loop->addTimer(start + 4s, [&] { order.push_back("cancelled"); });
  EXPECT_TRUE(loop->cancelTimer(cancelled));
  // The second cancel finds nothing left to cancel.
  EXPECT_FALSE(loop->cancelTimer(cancelled));

  clock->advance(10s);
  EXPECT_EQ(order, (std::vector<std::string>{"timer 3s", "work queued at 3s", "timer 5s"}));
  // The clock ends at the full 10 s, not at the last deadline it stopped at, and wall time moves
  // along with it.
  EXPECT_EQ(clock->now() - start, 10s);
  EXPECT_EQ(clock->wallNow() - wallStart, 10s);
  EXPECT_FALSE(loop->nextTimerDeadline().has_value());
}

TEST_F(RunLoopTest, RunStopsWhenAskedFromWithin) {
  ns::dispatchMain([&] { order.push_back("ran"); });
  ns::dispatchMain([&] { loop->stop(); });
  loop->run();
  EXPECT_EQ(order, std::vector<std::string>{"ran"});
}

TEST_F(RunLoopTest, RunUntilReturnsOnPredicateOrRealTimeout) {
  std::atomic<bool> done = false;
  std::thread worker([&] { ns::dispatchMain([&] { done = true; }); });
  EXPECT_TRUE(loop->runUntil([&] { return done.load(); }, 5s));
  worker.join();
  // A manual-clock timer never fires by itself, so this wait ends on its real timeout.
  loop->addTimer(clock->now() + 1s, [&] { order.push_back("timer"); });
  // The 20 ms are real time, so the manual clock stays put and the timer one second ahead is not
  // reached.
  EXPECT_FALSE(loop->runUntil([] { return false; }, 20ms));
  EXPECT_TRUE(order.empty());
}

TEST_F(RunLoopTest, SyncHopToMainRunsInlineOnMainAndWaitsFromAWorker) {
  bool inlineRan = false;
  // No loop is running at this point, so waiting for the main queue here would never end.
  ns::dispatchSyncMain([&] { inlineRan = true; });
  EXPECT_TRUE(inlineRan);

  std::atomic<bool> workerDone = false;
  bool ranOnMain = false;
  std::thread worker([&] {
    // The plain bool is enough: main writes it before the call returns, and the worker reads it
    // afterwards.
    ns::dispatchSyncMain([&] { ranOnMain = ns::isMainThread(); });
    EXPECT_TRUE(ranOnMain) << "returns only after the block ran";
    try {
      // The exception has to cross back to the waiting worker. Only its catch sets workerDone, so
      // the wait below also proves that it arrived.
      ns::dispatchSyncMain([] { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "boom");
      workerDone = true;
    }
  });
  // Main must keep running its loop while the worker waits on it; joining first would leave each
  // waiting for the other.
  EXPECT_TRUE(loop->runUntil([&] { return workerDone.load(); }, 10s));
  worker.join();
}

TEST_F(RunLoopTest, ThreadWithItsOwnLoopReceivesPostedWorkAndTimers) {
  std::promise<std::shared_ptr<ns::RunLoop>> started;
  std::thread thread([&] {
    // Asking for the current loop on a new thread gives that thread a loop of its own.
    auto own = ns::RunLoop::current();
    EXPECT_FALSE(own->isMain());
    started.set_value(own);
    own->run();
  });
  auto threadLoop = started.get_future().get();
  EXPECT_NE(threadLoop, loop);

  std::promise<bool> ranThere;
  threadLoop->post([&] { ranThere.set_value(ns::RunLoop::current() == threadLoop); });
  auto ran = ranThere.get_future();
  ASSERT_EQ(ran.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(ran.get());

  // Its timers follow the manual clock too: moving the clock wakes that thread.
  std::promise<void> fired;
  threadLoop->addTimer(clock->now() + 60s, [&] { fired.set_value(); });
  auto firedFuture = fired.get_future();
  // The clock is advanced here, but the timer runs on the other thread, so the test waits for its
  // promise instead of checking at once.
  clock->advance(60s);
  EXPECT_EQ(firedFuture.wait_for(5s), std::future_status::ready);

  threadLoop->stop();
  thread.join();
  // The thread is gone: later posts are dropped, not kept or run.
  bool ranLate = false;
  // The shared pointer keeps the loop object usable after its thread has ended.
  threadLoop->post([&] { ranLate = true; });
  EXPECT_FALSE(ranLate);
}

// Work posted from other threads while the loop sleeps or is about to: every post must wake it.
TEST_F(RunLoopTest, PostsFromOtherThreadsAlwaysWakeASleepingLoop) {
  std::promise<std::shared_ptr<ns::RunLoop>> started;
  std::thread thread([&] {
    auto own = ns::RunLoop::current();
    started.set_value(own);
    own->run();
  });
  auto threadLoop = started.get_future().get();
  std::atomic<bool> lost = false;
  std::vector<std::thread> posters;
  for (int t = 0; t < 3; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < 2000 && !lost; ++i) {
        // Shared with the block, so the promise outlives this round if the wait gives up or the
        // waiter wakes before set_value has returned.
        auto done = std::make_shared<std::promise<void>>();
        threadLoop->post([done] { done->set_value(); });
        // Each poster waits for its block before sending the next, which lets the loop go idle
        // again and again over 6000 posts. One lost wake-up ends all posters, so a failure does
        // not cost 5 s per round.
        if (done->get_future().wait_for(5s) != std::future_status::ready) lost = true;
      }
    });
  }
  for (auto& poster : posters) poster.join();
  EXPECT_FALSE(lost);
  threadLoop->stop();
  thread.join();
}

// A pipe standing in for a toolkit's main context.
class PipeSource : public ns::RunLoopSource {
 public:
  PipeSource() { EXPECT_EQ(::pipe(fds_), 0); }
  ~PipeSource() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void send(char c) { EXPECT_EQ(::write(fds_[1], &c, 1), 1); }
  // Adds the read end to what the loop polls and returns false, since only the poll can tell
  // whether a byte is there.
  bool prepare(std::vector<pollfd>& fds, int& timeoutMs) override {
    ++prepares;
    fds.push_back(pollfd{fds_[0], POLLIN, 0});
    timeoutMs = 1000;
    return false;
  }
  bool check(std::span<const pollfd> fds) override {
    return fds.size() == 1 && (fds[0].revents & POLLIN);
  }
  void dispatch() override {
    char c;
    // Takes one byte per call. The pipe is blocking, so this relies on check having seen POLLIN
    // first.
    if (::read(fds_[0], &c, 1) == 1) received += c;
  }
  std::string received;
  int prepares = 0;

 private:
  int fds_[2];
};

TEST_F(RunLoopTest, ExternalSourceIsPolledAndDispatchedWithTheLoop) {
  auto source = std::make_shared<PipeSource>();
  loop->addSource(source);
  std::thread writer([&] { source->send('x'); });
  EXPECT_TRUE(loop->runUntil([&] { return source->received == "x"; }, 5s));
  writer.join();

  source->send('y');
  loop->runUntilIdle();
  EXPECT_EQ(source->received, "xy");

  // Once removed, the source is no longer read: z stays in the pipe.
  loop->removeSource(source);
  source->send('z');
  loop->runUntilIdle();
  EXPECT_EQ(source->received, "xy");
}

TEST_F(RunLoopTest, TurnObserversRunAfterTheWorkOfATurn) {
  auto id = loop->addTurnObserver([&] { order.push_back("end of turn"); });
  ns::dispatchMain([&] { order.push_back("work"); });
  loop->runUntilIdle();
  loop->removeTurnObserver(id);
  // An observer may run for more than one turn, so only the first two entries are fixed.
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], "work");
  EXPECT_EQ(order[1], "end of turn");
}

TEST(SystemClockLoop, SleepsUntilTheNextTimerThenFiresIt) {
  // Real time here: a few milliseconds, only to show the loop wakes for its own timers.
  auto loop = ns::RunLoop::main();
  loop->discardPending();
  bool fired = false;
  auto start = std::chrono::steady_clock::now();
  loop->postAfter(15ms, [&] { fired = true; });
  EXPECT_TRUE(loop->runUntil([&] { return fired; }, 5s));
  // Only the lower bound is checked, because a busy machine may fire the timer late.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 15ms);

  std::promise<void> ran;
  ns::dispatchAfter(5ms, ns::DispatchQueue::global(), [&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
}

TEST(Seconds, ConvertsPlatformIntervals) {
  // Zero, negative and NaN intervals become no wait at all. 1e300 seconds exceeds what a duration
  // can hold, so it is clamped to the maximum instead of overflowing.
  struct Case {
    double seconds;
    ns::Duration expected;
  } cases[] = {
      {1.5, 1500ms}, {0, ns::Duration::zero()}, {-3, ns::Duration::zero()},
      {std::nan(""), ns::Duration::zero()}, {1e300, ns::Duration::max()},
  };
  for (const auto& c : cases) EXPECT_EQ(ns::fromSeconds(c.seconds), c.expected) << c.seconds;
  EXPECT_DOUBLE_EQ(ns::toSeconds(250ms), 0.25);
}

}  // namespace
