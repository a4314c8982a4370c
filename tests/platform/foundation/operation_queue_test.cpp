/*
 * Checks how queues schedule operations: order on the main queue, the concurrency limit,
 * dependencies across queues, slots held by asynchronous operations, cancellation and waiting. The
 * fixture installs a manual clock and empties the main run loop, so main-queue work runs only when
 * a test drives the loop. Work on created queues runs on other threads, so the tests record it
 * under a mutex or in atomics, or read it only after waiting for the operation.
 */
#include "platform/foundation/OperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"

namespace {

using namespace std::chrono_literals;

class OperationQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = ns::ManualClock::install();
    // Drops blocks left over from earlier tests, which would otherwise run in this one.
    ns::RunLoop::main()->discardPending();
  }
  void TearDown() override {
    // Pending blocks may refer to locals of the test body, which are gone by now, so they are
    // dropped without being run.
    ns::RunLoop::main()->discardPending();
    ns::Clock::setCurrent(nullptr);
  }
  std::shared_ptr<ns::ManualClock> clock;
};

TEST_F(OperationQueueTest, MainOperationsShareOneFifoWithMainQueueBlocks) {
  std::vector<std::string> order;
  auto main = ns::OperationQueue::main();
  main->addOperationWithBlock([&] { order.push_back("show"); });
  ns::dispatchMain([&] { order.push_back("block"); });
  main->addOperationWithBlock([&] {
    order.push_back("dismiss");
    // A zero delay still goes to the back of the line: "queued behind dismiss" was queued before
    // the loop started, so it runs first. The manual clock need not advance for it.
    ns::dispatchMainAfter(0s, [&] { order.push_back("dismiss after 0"); });
  });
  ns::dispatchMain([&] { order.push_back("queued behind dismiss"); });
  ns::RunLoop::main()->runUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"show", "block", "dismiss", "queued behind dismiss",
                                             "dismiss after 0"}));
  EXPECT_EQ(main->operationCount(), 0u);
}

// Records how many operations of a queue run at once.
struct Concurrency {
  std::mutex mutex;
  std::condition_variable cv;
  int running = 0;
  int peak = 0;
  int done = 0;
  // Raises the count and the peak under one lock, so no overlap is missed: with two running, a
  // third entry makes both 3.
  void enter() {
    std::lock_guard lock(mutex);
    peak = std::max(peak, ++running);
  }
  void leave() {
    std::lock_guard lock(mutex);
    --running;
    ++done;
    cv.notify_all();
  }
};

TEST_F(OperationQueueTest, NeverRunsMoreThanTheLimitAtOnce) {
  for (long limit : {1L, 3L}) {
    auto queue = ns::OperationQueue::create("limited");
    queue->setMaxConcurrentOperationCount(limit);
    Concurrency c;
    for (int i = 0; i < 12; ++i) {
      queue->addOperationWithBlock([&] {
        c.enter();
        std::this_thread::sleep_for(2ms);  // lets overlapping work show up; no duration under test
        c.leave();
      });
    }
    // The blocks hold c by reference, so they must all be done before it is read and goes out of
    // scope.
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(c.done, 12);
    // The limit is an upper bound. Whether three operations really overlap depends on timing, so
    // the exact peak is checked only for a limit of 1.
    EXPECT_LE(c.peak, limit) << "limit " << limit;
    if (limit == 1) {
      EXPECT_EQ(c.peak, 1);
    }
  }
}

TEST_F(OperationQueueTest, DependenciesOrderWorkAcrossQueues) {
  auto first = ns::OperationQueue::create("first");
  auto second = ns::OperationQueue::create("second");
  std::mutex mutex;
  std::vector<std::string> order;
  auto record = [&](std::string name) {
    return ns::BlockOperation::create([&, name] {
      std::lock_guard lock(mutex);
      order.push_back(name);
    });
  };
  auto fetch = record("fetch");
  auto parse = record("parse");
  auto store = record("store");
  // The chain is store after parse after fetch, while the operations are added in the opposite
  // order, so only the dependencies can give the expected result.
  store->addDependency(parse);
  parse->addDependency(fetch);
  EXPECT_FALSE(store->isReady());
  second->addOperation(store);
  second->addOperation(parse);
  // Suspended before fetch is added, so fetch cannot start and the count of 2 below is certain.
  first->setSuspended(true);
  first->addOperation(fetch);
  EXPECT_EQ(second->operationCount(), 2u);
  first->setSuspended(false);
  // Waiting for the second queue is enough, since parse cannot run until fetch has finished on the
  // first.
  second->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(order, (std::vector<std::string>{"fetch", "parse", "store"}));
  EXPECT_TRUE(store->isFinished());
}

// Starts work elsewhere and finishes when that work says so.
class ManualFinishOperation : public ns::Operation {
 public:
  bool isAsynchronous() const override { return true; }
  // Returns with the operation still executing; only complete() ends it. A cancelled operation
  // must call finish() here as well, or whoever waits for it would wait forever.
  void start() override {
    if (isCancelled()) {
      finish();
      return;
    }
    // Must come before the promise is set: the test wakes on the promise and at once expects
    // isExecuting() to be true.
    markExecuting();
    started.set_value();
  }
  void complete() { finish(); }
  std::promise<void> started;
};

TEST_F(OperationQueueTest, AsynchronousOperationHoldsItsSlotUntilItFinishes) {
  auto queue = ns::OperationQueue::create("async");
  queue->setMaxConcurrentOperationCount(1);
  auto op = std::make_shared<ManualFinishOperation>();
  std::atomic<bool> completionRan = false;
  op->setCompletionBlock([&] { completionRan = true; });
  auto next = ns::BlockOperation::create([] {});
  queue->addOperation(op);
  queue->addOperation(next);
  // The time limit only turns a hang into a failure.
  ASSERT_EQ(op->started.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(op->isExecuting());
  EXPECT_FALSE(op->isFinished());
  EXPECT_FALSE(next->isExecuting() || next->isFinished()) << "waits for the slot";
  EXPECT_EQ(queue->operationCount(), 2u);

  op->complete();
  EXPECT_TRUE(op->isFinished());
  EXPECT_FALSE(op->isExecuting());
  // Read without any wait, so the completion block must have run before complete() returned.
  EXPECT_TRUE(completionRan);
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(next->isFinished());
}

TEST_F(OperationQueueTest, CancelledOperationsSkipTheirWorkButStillComplete) {
  auto queue = ns::OperationQueue::create("cancel");
  // Holds everything back until the cancellation, so no operation can start its work first.
  queue->setSuspended(true);
  std::atomic<int> ran = 0;
  std::atomic<int> completed = 0;
  // It is never added to a queue, so the operations that depend on it can become ready only by
  // being cancelled.
  auto blocker = std::make_shared<ManualFinishOperation>();  // never finishes by itself
  std::vector<std::shared_ptr<ns::Operation>> ops;
  for (int i = 0; i < 3; ++i) {
    auto op = ns::BlockOperation::create([&] { ++ran; });
    op->addDependency(blocker);  // cancelled operations do not wait for dependencies
    op->setCompletionBlock([&] { ++completed; });
    ops.push_back(op);
  }
  auto async = std::make_shared<ManualFinishOperation>();
  ops.push_back(async);
  queue->addOperations(ops, false);
  queue->cancelAllOperations();
  EXPECT_TRUE(ops[0]->isCancelled());
  EXPECT_TRUE(ops[0]->isReady());
  queue->setSuspended(false);
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran, 0);
  // Three and not four, because the asynchronous operation has no completion block.
  EXPECT_EQ(completed, 3);
  EXPECT_TRUE(async->isFinished());
}

TEST_F(OperationQueueTest, CurrentQueueAndWaitingOnAnOperation) {
  auto queue = ns::OperationQueue::create("current");
  std::shared_ptr<ns::OperationQueue> seen;
  auto op = ns::BlockOperation::create([&] { seen = ns::OperationQueue::current(); });
  // The block writes seen on another thread, so it is read only after the wait below.
  queue->addOperation(op);
  op->waitUntilFinished();
  EXPECT_EQ(seen, queue);
  // Outside any operation, the test's own thread counts as being on the main queue.
  EXPECT_EQ(ns::OperationQueue::current(), ns::OperationQueue::main());

  // Waiting for the main queue from the main thread runs the main loop meanwhile.
  bool ran = false;
  ns::OperationQueue::main()->addOperationWithBlock([&] { ran = true; });
  ns::OperationQueue::main()->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(ran);
}

}  // namespace
