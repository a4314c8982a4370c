/*
 * Exercises the in-memory cache: replacement and cost accounting, limits and trims, timed expiry,
 * where removed values are destroyed, system notifications and use from several threads. The
 * fixture puts a manual clock in place before it creates the cache, so ages and the trim timer
 * move only when a test advances that clock. Some of the cache's work runs on the low-priority
 * global queue or the main loop, so tests drain these or poll with waitFor before they check.
 * Tracked counts its instances in static members, which carry over from one test to the next.
 */
#include "image/TQMemoryCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "tests/image/cache_helpers.h"

namespace {

using cachetest::waitFor;
using namespace std::chrono_literals;

// Counts its live instances, to see where and when removed values die.
struct Tracked : ns::Object {
  static inline std::atomic<int> alive{0};
  static inline std::atomic<bool> diedOnMain{false};
  Tracked() { alive++; }
  // The flag keeps only the latest death. It is written before the count drops, so a thread that
  // sees the lower count also sees the flag that belongs to it.
  ~Tracked() override {
    diedOnMain = ns::isMainThread();
    alive--;
  }
};

class MemoryCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = ns::ManualClock::install();
    cache_ = TQMemoryCache::init();
  }
  void TearDown() override {
    cache_.reset();
    drainReleases();
    ns::Clock::setCurrent(nullptr);
  }
  static void drainReleases() {
    // Queue before main loop: whatever the queue's work hands to main still gets run, which the
    // reverse order would miss.
    ns::DispatchQueue::global(ns::QueuePriority::Low)->waitUntilIdle();
    ns::RunLoop::main()->runUntilIdle();
  }
  bool has(const char* key) { return cache_->containsObjectForKey(key); }

  std::shared_ptr<ns::ManualClock> clock_;
  std::shared_ptr<TQMemoryCache> cache_;
};

TEST_F(MemoryCacheTest, StoresReplacesAndRemoves) {
  cache_->setObject(ns::Value("one"), "a", 5);
  cache_->setObject(ns::Value(2), "b", 7);
  EXPECT_EQ(cache_->objectForKey("a"), ns::Value("one"));
  EXPECT_EQ(cache_->totalCount(), 2u);
  EXPECT_EQ(cache_->totalCost(), 12u);

  cache_->setObject(ns::Value("uno"), "a", 1);  // replacing adjusts the cost by the difference
  EXPECT_EQ(cache_->objectForKey("a"), ns::Value("uno"));
  // 12 - 5 + 1 = 8; without taking off the old cost it would be 13.
  EXPECT_EQ(cache_->totalCost(), 8u);

  cache_->setObject(ns::Value(), "a");  // nil removes
  EXPECT_FALSE(has("a"));
  EXPECT_TRUE(cache_->objectForKey("a").isNil());
  cache_->removeObjectForKey("b");
  EXPECT_EQ(cache_->totalCount(), 0u);
  EXPECT_EQ(cache_->totalCost(), 0u);

  cache_->setObject(ns::Value(1), "");  // the empty key stands for nil
  EXPECT_EQ(cache_->totalCount(), 0u);
  EXPECT_FALSE(cache_->containsObjectForKey(""));
}

TEST_F(MemoryCacheTest, CountLimitDropsTheLeastRecentlyUsedAtOnce) {
  cache_->setCountLimit(2);
  cache_->setObject(ns::Value(1), "a");
  cache_->setObject(ns::Value(2), "b");
  // Reading "a" leaves "b" as the least recently used, so "c" pushes out "b" although "a" was
  // written first.
  cache_->objectForKey("a");
  cache_->setObject(ns::Value(3), "c");
  EXPECT_TRUE(has("a"));
  EXPECT_FALSE(has("b"));
  EXPECT_TRUE(has("c"));

  // One entry per insertion: lowering the limit leaves the excess until a trim.
  cache_->setCountLimit(1);
  // "a" and "c" plus "d" make three; the single drop leaves two, one above the new limit.
  cache_->setObject(ns::Value(4), "d");
  EXPECT_EQ(cache_->totalCount(), 2u);
  cache_->trimToCount(1);
  EXPECT_EQ(cache_->totalCount(), 1u);
  EXPECT_TRUE(has("d"));
}

TEST_F(MemoryCacheTest, CostLimitTrimsOnItsQueue) {
  cache_->setCostLimit(100);
  cache_->setObject(ns::Value(1), "old", 60);
  cache_->setObject(ns::Value(2), "new", 60);
  // 60 + 60 = 120 is over 100, and dropping "old" brings it to 60. The trim runs on another queue,
  // so the result is polled.
  EXPECT_TRUE(waitFor([&] { return cache_->totalCost() == 60; }));
  EXPECT_FALSE(has("old"));
  EXPECT_TRUE(has("new"));
}

TEST_F(MemoryCacheTest, TrimsToZeroEmptyTheCache) {
  struct Case {
    const char* name;
    std::function<void(TQMemoryCache&)> trim;
  };
  for (const Case& c : {Case{"count", [](TQMemoryCache& m) { m.trimToCount(0); }},
                        Case{"cost", [](TQMemoryCache& m) { m.trimToCost(0); }},
                        Case{"age", [](TQMemoryCache& m) { m.trimToAge(0); }},
                        Case{"negative age", [](TQMemoryCache& m) { m.trimToAge(-1); }}}) {
    SCOPED_TRACE(c.name);
    cache_->setObject(ns::Value(1), "a", 1);
    cache_->setObject(ns::Value(2), "b", 1);
    // The manual clock stands still between insertion and trim, so both entries are 0 s old; an
    // age of 0 must still drop them, which a plain "older than" test would not.
    c.trim(*cache_);
    EXPECT_EQ(cache_->totalCount(), 0u);
    EXPECT_EQ(cache_->totalCost(), 0u);
  }
}

TEST_F(MemoryCacheTest, TrimsKeepTheMostRecentEntries) {
  for (int i = 0; i < 10; i++) {
    cache_->setObject(ns::Value(i), "k" + std::to_string(i), 10);
    clock_->advance(1s);
  }
  cache_->objectForKey("k0");  // now the most recent, read at t = 10 s
  // Ten entries cost 100, so 50 leaves five: k0, k9, k8, k7 and k6. k5 is the newest one to go.
  cache_->trimToCost(50);
  EXPECT_EQ(cache_->totalCost(), 50u);
  EXPECT_TRUE(has("k0"));
  EXPECT_TRUE(has("k9"));
  EXPECT_FALSE(has("k5"));

  cache_->trimToCount(2);
  EXPECT_TRUE(has("k0"));
  EXPECT_TRUE(has("k9"));

  // At 13 s k9 is 4 s old and k0 3 s, on either side of 3.5. The containment checks at 10 s must
  // not count as a use, or k9 would be 3 s old too and survive.
  clock_->advance(3s);  // k9 was written at 9 s, k0 read at 10 s
  cache_->trimToAge(3.5);
  EXPECT_TRUE(has("k0"));
  EXPECT_FALSE(has("k9"));
}

TEST_F(MemoryCacheTest, AutomaticTrimRunsEveryIntervalOnTheClock) {
  cache_->setAgeLimit(8);  // the interval is 5 s by default
  cache_->setObject(ns::Value(1), "a");
  clock_->advance(5s);
  // The first tick hands its trim to this queue. Without the wait the check could pass before the
  // trim had run at all.
  ns::DispatchQueue::global(ns::QueuePriority::Low)->waitUntilIdle();
  EXPECT_TRUE(has("a"));  // 5 s old: within the limit
  clock_->advance(5s);
  EXPECT_TRUE(waitFor([&] { return !has("a"); }));

  // A cache that is gone stops its timer without being kept alive by it.
  std::weak_ptr<TQMemoryCache> weak = cache_;
  cache_.reset();
  EXPECT_TRUE(waitFor([&] { return weak.expired(); }));
  clock_->advance(10s);
}

TEST_F(MemoryCacheTest, RemovedValuesDieOffTheCallersThread) {
  Tracked::alive = 0;
  cache_->setObject(ns::Value(std::make_shared<Tracked>()), "a");
  cache_->setObject(ns::Value(std::make_shared<Tracked>()), "b");
  cache_->removeObjectForKey("a");
  drainReleases();
  EXPECT_EQ(Tracked::alive, 1);
  EXPECT_FALSE(Tracked::diedOnMain);

  // Synchronous release: gone at once.
  cache_->setReleaseAsynchronously(false);
  cache_->removeObjectForKey("b");
  EXPECT_EQ(Tracked::alive, 0);

  // Main-thread release from another thread waits for the main loop.
  cache_->setReleaseOnMainThread(true);
  cache_->setObject(ns::Value(std::make_shared<Tracked>()), "c");
  // The join ends the removal before the count is read, and since this thread is main and not
  // running its loop, "c" cannot have died yet.
  std::thread([&] { cache_->removeAllObjects(); }).join();
  EXPECT_EQ(Tracked::alive, 1);
  ns::RunLoop::main()->runUntilIdle();
  EXPECT_EQ(Tracked::alive, 0);
  EXPECT_TRUE(Tracked::diedOnMain);
}

TEST_F(MemoryCacheTest, MemoryWarningAndBackgroundNotifications) {
  int warnings = 0;
  int backgrounds = 0;
  cache_->setDidReceiveMemoryWarningBlock([&](TQMemoryCache& c) {
    EXPECT_EQ(&c, cache_.get());
    warnings++;
  });
  cache_->setDidEnterBackgroundBlock([&](TQMemoryCache&) { backgrounds++; });
  cache_->setObject(ns::Value(1), "a");

  auto center = ns::NotificationCenter::defaultCenter();
  // The setting governs only the emptying; the block runs either way, so the count rises while "a"
  // stays.
  cache_->setShouldRemoveAllObjectsOnMemoryWarning(false);
  center->post("UIApplicationDidReceiveMemoryWarningNotification");
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(has("a"));
  cache_->setShouldRemoveAllObjectsOnMemoryWarning(true);
  center->post("UIApplicationDidReceiveMemoryWarningNotification");
  EXPECT_FALSE(has("a"));

  cache_->setObject(ns::Value(1), "a");
  cache_->setShouldRemoveAllObjectsWhenEnteringBackground(false);
  center->post("UIApplicationDidEnterBackgroundNotification");
  EXPECT_EQ(backgrounds, 1);
  EXPECT_TRUE(has("a"));
  cache_->setShouldRemoveAllObjectsWhenEnteringBackground(true);
  center->post("UIApplicationDidEnterBackgroundNotification");
  EXPECT_EQ(backgrounds, 2);
  EXPECT_FALSE(has("a"));

  // A cache that is gone hears nothing.
  cache_.reset();
  center->post("UIApplicationDidReceiveMemoryWarningNotification");
  EXPECT_EQ(warnings, 2);
}

TEST_F(MemoryCacheTest, DescriptionShowsTheNameWhenSet) {
  std::string plain = cache_->description();
  EXPECT_EQ(plain.rfind("<TQMemoryCache: 0x", 0), 0u) << plain;
  EXPECT_EQ(plain.find('('), std::string::npos);
  EXPECT_EQ(plain.back(), '>');
  cache_->setName("icons");
  EXPECT_EQ(cache_->description(), plain + " (icons)");
}

TEST_F(MemoryCacheTest, ReadersWritersAndTrimsOnSeveralThreads) {
  cache_->setCountLimit(64);
  cache_->setCostLimit(400);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3000; i++) {
        // 7 and 100 share no factor, so each thread comes round to all 100 keys, and the offset t
        // makes threads meet on the same ones. 100 keys are more than the count limit of 64, so
        // insertions also evict.
        std::string key = "k" + std::to_string((i * 7 + t) % 100);
        switch (i % 4) {
          case 0:
          case 1:
            cache_->setObject(ns::Value(std::make_shared<Tracked>()), key, static_cast<std::uint64_t>(i % 9));
            break;
          case 2:
            cache_->objectForKey(key);
            break;
          case 3:
            if (i % 40 == 3) cache_->removeObjectForKey(key);
            break;
        }
      }
    });
  }
  std::thread trimmer([&] {
    while (!stop) {
      cache_->trimToCost(200);
      cache_->trimToCount(32);
      cache_->trimToAge(1000);
    }
  });
  for (auto& thread : threads) thread.join();
  stop = true;
  trimmer.join();
  // The cost limit is enforced later on a queue, so the total may still be above 400 here; a
  // direct trim settles it before the check.
  cache_->trimToCost(400);
  EXPECT_LE(cache_->totalCount(), 64u);
  EXPECT_LE(cache_->totalCost(), 400u);
  cache_->removeAllObjects();
  EXPECT_EQ(cache_->totalCount(), 0u);
  EXPECT_EQ(cache_->totalCost(), 0u);
  drainReleases();
  ns::DispatchQueue::global(ns::QueuePriority::Low)->waitUntilIdle();
  EXPECT_TRUE(waitFor([] { return Tracked::alive == 0; }));
}

}  // namespace
