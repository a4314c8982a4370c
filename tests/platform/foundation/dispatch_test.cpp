#include "platform/foundation/Dispatch.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace {

using namespace std::chrono_literals;

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = ns::ManualClock::install();
    ns::RunLoop::main()->discardPending();
  }
  void TearDown() override {
    ns::RunLoop::main()->discardPending();
    ns::Clock::setCurrent(nullptr);
  }
  std::shared_ptr<ns::ManualClock> clock;
};

TEST_F(DispatchTest, SerialQueueRunsInOrderOnOneThreadUnderItsLabel) {
  auto queue = ns::DispatchQueue::create("com.example.serial");
  std::mutex mutex;
  std::vector<int> order;
  std::set<std::thread::id> threads;
  std::vector<std::string> labels;
  for (int i = 0; i < 50; ++i) {
    queue->async([&, i] {
      std::lock_guard lock(mutex);
      order.push_back(i);
      threads.insert(std::this_thread::get_id());
      labels.push_back(ns::DispatchQueue::currentLabel());
    });
  }
  queue->waitUntilIdle();
  std::lock_guard lock(mutex);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
  EXPECT_EQ(labels.front(), "com.example.serial");
}

TEST_F(DispatchTest, ConcurrentQueueRunsWorkSideBySide) {
  // Two blocks that each wait for the other can only finish when they run at the same time.
  auto queue = ns::DispatchQueue::create("com.example.concurrent", ns::DispatchQueue::Kind::Concurrent);
  std::mutex mutex;
  std::condition_variable cv;
  int arrived = 0;
  std::atomic<int> metPartner = 0;
  for (int i = 0; i < 2; ++i) {
    queue->async([&] {
      std::unique_lock lock(mutex);
      ++arrived;
      cv.notify_all();
      if (cv.wait_for(lock, 5s, [&] { return arrived == 2; })) ++metPartner;
    });
  }
  queue->waitUntilIdle();
  EXPECT_EQ(metPartner, 2);
}

// Every hand-off races a worker on its way to sleep: thousands of round trips from several
// threads at once, each waiting for its block, on both kinds of queue. A lost wake-up leaves a
// block waiting.
TEST_F(DispatchTest, HandOffsToSleepingWorkersAreNeverLost) {
  for (auto kind : {ns::DispatchQueue::Kind::Serial, ns::DispatchQueue::Kind::Concurrent}) {
    auto queue = ns::DispatchQueue::create("com.example.handoff", kind);
    std::atomic<int> ran = 0;
    std::atomic<bool> lost = false;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
      posters.emplace_back([&] {
        for (int i = 0; i < 2000 && !lost; ++i) {
          auto done = std::make_shared<std::promise<void>>();
          queue->async([&ran, done] {
            ++ran;
            done->set_value();
          });
          if (done->get_future().wait_for(5s) != std::future_status::ready) lost = true;
        }
      });
    }
    for (auto& poster : posters) poster.join();
    EXPECT_FALSE(lost);
    queue->waitUntilIdle();
    EXPECT_EQ(ran, 8000);
  }
}

TEST_F(DispatchTest, SyncReturnsAfterTheWorkAndCarriesExceptions) {
  auto queue = ns::DispatchQueue::create("com.example.sync");
  int value = 0;
  queue->async([&] { value = 1; });
  queue->sync([&] { value *= 10; });
  EXPECT_EQ(value, 10) << "sync waits behind queued work";
  EXPECT_THROW(queue->sync([] { throw std::logic_error("x"); }), std::logic_error);

  // From the queue itself, sync runs inline instead of waiting for itself forever.
  bool nested = false;
  queue->sync([&] { queue->sync([&] { nested = queue->isCurrent(); }); });
  EXPECT_TRUE(nested);
}

TEST_F(DispatchTest, CurrentQueueIsMainOnMainAndNoneOnAPlainThread) {
  EXPECT_EQ(ns::DispatchQueue::current(), ns::DispatchQueue::main());
  EXPECT_TRUE(ns::DispatchQueue::main()->isCurrent());
  std::shared_ptr<ns::DispatchQueue> seen = ns::DispatchQueue::main();
  std::thread([&] { seen = ns::DispatchQueue::current(); }).join();
  EXPECT_EQ(seen, nullptr);

  std::promise<std::string> label;
  ns::DispatchQueue::global(ns::QueuePriority::Low)->async([&] {
    label.set_value(ns::DispatchQueue::currentLabel());
  });
  EXPECT_EQ(label.get_future().get(), "global.low");
  EXPECT_NE(ns::DispatchQueue::global(ns::QueuePriority::Low),
            ns::DispatchQueue::global(ns::QueuePriority::Default));
}

TEST_F(DispatchTest, MainQueueObjectSharesTheMainFifo) {
  std::vector<std::string> order;
  ns::dispatchMain([&] { order.push_back("dispatchMain"); });
  ns::DispatchQueue::main()->async([&] { order.push_back("main queue"); });
  ns::DispatchQueue::main()->after(0s, [&] { order.push_back("main queue after 0"); });
  ns::RunLoop::main()->runUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"dispatchMain", "main queue", "main queue after 0"}));
}

TEST_F(DispatchTest, AfterOnAWorkerQueueWaitsForTheClock) {
  auto queue = ns::DispatchQueue::create("com.example.after");
  std::atomic<bool> ran = false;
  std::promise<void> done;
  ns::dispatchAfter(5s, queue, [&] {
    ran = true;
    done.set_value();
  });
  clock->advance(4s);
  queue->waitUntilIdle();
  EXPECT_FALSE(ran);
  clock->advance(1s);
  EXPECT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
}

TEST_F(DispatchTest, GroupNotifiesAndWaitsWhenAllWorkLeft) {
  ns::DispatchGroup group;
  std::atomic<int> count = 0;
  auto queue = ns::DispatchQueue::global();
  for (int i = 0; i < 8; ++i) group.async(queue, [&] { ++count; });
  group.enter();
  std::promise<int> notified;
  group.notify(queue, [&] { notified.set_value(count.load()); });
  group.leave();
  group.wait();
  EXPECT_EQ(count, 8);
  EXPECT_EQ(notified.get_future().get(), 8);

  group.leave();  // unbalanced: ignored, the group stays usable
  group.enter();
  EXPECT_FALSE(group.wait(0s));
  group.leave();

  // An empty group notifies at once.
  bool immediate = false;
  group.notify(ns::DispatchQueue::main(), [&] { immediate = true; });
  ns::RunLoop::main()->runUntilIdle();
  EXPECT_TRUE(immediate);
}

TEST_F(DispatchTest, TimedWaitsEndOnlyWhenTheManualClockPassesThem) {
  ns::DispatchSemaphore semaphore(0);
  ns::DispatchGroup group;
  group.enter();
  // Deadlines taken before the threads start, so the test does not depend on when they wait.
  auto start = clock->now();
  auto semaphoreWait =
      std::async(std::launch::async, [&] { return semaphore.waitUntil(start + 30s); });
  auto groupWait = std::async(std::launch::async, [&] { return group.waitUntil(start + 3s); });
  // Real time passing does not time them out.
  EXPECT_EQ(semaphoreWait.wait_for(50ms), std::future_status::timeout);
  clock->advance(3s);
  EXPECT_FALSE(groupWait.get());
  EXPECT_EQ(semaphoreWait.wait_for(20ms), std::future_status::timeout);
  clock->advance(27s);
  EXPECT_FALSE(semaphoreWait.get());

  // A signal before the deadline is taken; counts add up.
  auto taken = std::async(std::launch::async, [&] { return semaphore.wait(30s); });
  semaphore.signal();
  EXPECT_TRUE(taken.get());
  semaphore.signal();
  semaphore.signal();
  EXPECT_TRUE(semaphore.wait(0s));
  EXPECT_TRUE(semaphore.wait(0s));
  EXPECT_FALSE(semaphore.wait(0s));
  group.leave();
}

TEST_F(DispatchTest, QueueDroppedByItsOwnWorkShutsDownCleanly) {
  std::promise<void> done;
  {
    auto queue = ns::DispatchQueue::create("com.example.self");
    queue->async([queue, &done]() mutable {
      queue.reset();
      done.set_value();
    });
  }
  EXPECT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
}

TEST_F(DispatchTest, ReleasingAQueueOnMainDoesNotWaitForWorkThatNeedsMain) {
  std::atomic<bool> hopped = false;
  {
    auto queue = ns::DispatchQueue::create("com.example.release");
    queue->async([&] { ns::dispatchSyncMain([&] { hopped = true; }); });
  }  // last reference gone here, on the main thread, before the work could hop
  EXPECT_TRUE(ns::RunLoop::main()->runUntil([&] { return hopped.load(); }, 5s));
}

// At exit the queues' workers are joined, and nobody runs the main loop any more: a worker
// waiting for a hop to main is let go first, or the exit would wait for it for ever.
TEST(DispatchAtExit, AWorkerWaitingForAHopToMainDoesNotHoldUpTheExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto queue = ns::DispatchQueue::create("com.example.exit");
        std::promise<void> hopping;
        queue->async([&hopping] {
          hopping.set_value();
          ns::dispatchSyncMain([] {});
        });
        hopping.get_future().wait();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

// Late in the exit, after every worker was joined, a thread that lives for the process (the
// network thread) may still queue work: it runs on a worker nobody will join, so that worker is
// detached (a worker kept as joinable would be one never joined: a leaked thread, and a thread
// destroyed joinable ends the process).
namespace lateWork {
std::promise<void> spawned;
std::promise<int> detachState;

// Runs after the exit's join of every worker: registered before the first queue is made, and exit
// handlers run in the reverse order of their registration.
void queueWorkAfterTheJoin() {
  auto queue = ns::DispatchQueue::create("com.example.late");
  queue->async([] {
    spawned.get_future().wait();  // the worker has been started (and detached) by then
    pthread_attr_t attributes;
    int state = -1;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      pthread_attr_getdetachstate(&attributes, &state);
      pthread_attr_destroy(&attributes);
    }
    detachState.set_value(state);
  });
  spawned.set_value();
  int state = detachState.get_future().get();
  _exit(state == PTHREAD_CREATE_DETACHED ? 3 : 4);
}
}  // namespace lateWork

TEST(DispatchAtExit, WorkQueuedAfterTheJoinRunsOnADetachedWorker) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(lateWork::queueWorkAfterTheJoin);
        auto queue = ns::DispatchQueue::create("com.example.early");
        std::promise<void> ran;
        queue->async([&ran] { ran.set_value(); });
        ran.get_future().wait();
        std::exit(0);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST(DispatchOnce, RunsOnceAcrossThreads) {
  static std::once_flag flag;
  std::atomic<int> calls = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { ns::dispatchOnce(flag, [&] { ++calls; }); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls, 1);
}

}  // namespace
