/*
 * Checks how network reachability flags become answers, callbacks and notifications, with no real
 * network involved. The fixture installs a provider that returns a shared atomic flag word, and
 * its setter changes that word and then forces a re-evaluation. One test queries a monitor that is
 * never started, one follows a started monitor through two states up to its release, and one
 * checks which target a URL yields.
 */
#include "app/ZUReachability.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/NetworkReachability.h"

namespace {

using namespace std::chrono_literals;
using namespace sc;

class ZUReachabilityTest : public ::testing::Test {
 protected:
  ZUReachabilityTest() {
    // The lambda copies the shared_ptr rather than capturing the fixture, so the flag word lives
    // as long as the provider does.
    NetworkReachability::setProviderForTesting([flags = flags](const NetworkReachability&) {
      return flags->load();
    });
  }
  ~ZUReachabilityTest() override {
    NetworkReachability::setProviderForTesting(nullptr);
    // Drains work still queued on the main loop, so that it does not run during a later test.
    ns::RunLoop::main()->runUntilIdle();
  }
  // The store must come first: re-evaluation reads the flags through the provider and would
  // otherwise see the old value.
  void set(std::uint32_t f) {
    flags->store(f);
    NetworkReachability::reevaluateAll();
  }
  std::shared_ptr<std::atomic<std::uint32_t>> flags =
      std::make_shared<std::atomic<std::uint32_t>>(kReachabilityFlagsReachable);
};

TEST_F(ZUReachabilityTest, ReachabilityOfFlags) {
  auto monitor = ZUReachability::reachabilityForInternetConnection();
  ASSERT_TRUE(monitor);
  const std::uint32_t R = kReachabilityFlagsReachable, W = kReachabilityFlagsIsWWAN,
                      C = kReachabilityFlagsConnectionRequired, T = kReachabilityFlagsTransientConnection;
  // R|C still counts as reachable, while R|C|T does not; R|W depends on onWWAN.
  struct Case {
    std::uint32_t flags;
    bool onWWAN, reachable;
    ZUReachability::NetworkStatus status;
  } cases[] = {
      {R, true, true, ZUReachability::ReachableViaWiFi},
      {R | W, true, true, ZUReachability::ReachableViaWWAN},
      {R | W, false, false, ZUReachability::NotReachable},
      {R | C | T, true, false, ZUReachability::NotReachable},
      {R | C, true, true, ZUReachability::ReachableViaWiFi},
      {0, true, false, ZUReachability::NotReachable},
  };
  for (const auto& c : cases) {
    set(c.flags);
    monitor->reachableOnWWAN = c.onWWAN;
    EXPECT_EQ(monitor->isReachable(), c.reachable) << c.flags;
    EXPECT_EQ(monitor->currentReachabilityStatus(), c.status) << c.flags;
  }
  set(R | W);
  monitor->reachableOnWWAN = false;
  // This query ignores reachableOnWWAN: with R|W and the switch off, isReachable() is false but
  // this stays true.
  EXPECT_TRUE(monitor->isReachableViaWWAN());
  EXPECT_EQ(monitor->currentReachabilityFlags(), "WR -------");
}

TEST_F(ZUReachabilityTest, ChangesReachCallbacksOffMainThenTheNotificationOnMain) {
  set(0);
  auto monitor = ZUReachability::reachabilityForInternetConnection();
  std::mutex mutex;
  std::vector<std::string> events;
  // Starts true and can only drop to false, so a single callback on the main thread is remembered.
  std::atomic<bool> offMain{true};
  auto note = [&](std::string e) {
    if (ns::isMainThread()) offMain = false;
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
  };
  monitor->reachableBlock = [&](ZUReachability&) { note("reachable"); };
  monitor->unreachableBlock = [&](ZUReachability&) { note("unreachable"); };
  monitor->reachabilityBlock = [&](ZUReachability&, std::uint32_t) { note("flags"); };
  std::atomic<int> notifications{0};
  auto token = ns::NotificationCenter::defaultCenter()->addObserver(
      std::string(kZUReachabilityChangedNotification), nullptr, [&](const ns::Notification& n) {
        EXPECT_TRUE(ns::isMainThread());
        EXPECT_EQ(n.object.get(), monitor.get());
        ++notifications;
      });

  EXPECT_TRUE(monitor->startNotifier());
  EXPECT_TRUE(monitor->startNotifier()) << "already running";
  // Starting alone reports the current state. Waiting for it before changing the flags keeps the
  // two rounds apart, giving four events in a fixed order.
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return notifications == 1; }, 5s));
  set(kReachabilityFlagsReachable);
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return notifications == 2; }, 5s));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(events, (std::vector<std::string>{"unreachable", "flags", "reachable", "flags"}));
  }
  EXPECT_TRUE(offMain);

  // A running monitor lives on without its owner until stopped.
  std::weak_ptr<ZUReachability> weak = monitor;
  monitor.reset();
  ns::RunLoop::main()->runUntilIdle();
  ASSERT_FALSE(weak.expired());
  // The temporary shared_ptr from lock() dies with this statement, so it cannot itself keep the
  // monitor alive during the wait below.
  weak.lock()->stopNotifier();
  ns::RunLoop::main()->runUntil([&] { return weak.expired(); }, 5s);
  EXPECT_TRUE(weak.expired());
  // The observer captures locals by reference, so it must be gone before they are.
  ns::NotificationCenter::defaultCenter()->removeObserver(token.get());
}

TEST_F(ZUReachabilityTest, TargetsFromUrls) {
  struct Case {
    const char* url;
    NetworkReachability::Kind kind;
    std::string text;
  } cases[] = {
      {"https://10.1.2.3/x", NetworkReachability::Kind::Address, "10.1.2.3"},
      {"http://10.1.2.3:8080/", NetworkReachability::Kind::Address, "10.1.2.3"},
      {"https://game.example.org/a", NetworkReachability::Kind::HostName, "game.example.org"},
  };
  for (const auto& c : cases) {
    auto monitor = ZUReachability::reachabilityWithURL(c.url);
    ASSERT_TRUE(monitor) << c.url;
    EXPECT_EQ(monitor->reachabilityRef()->kind(), c.kind) << c.url;
    EXPECT_EQ(c.kind == NetworkReachability::Kind::Address ? monitor->reachabilityRef()->addressText()
                                                           : monitor->reachabilityRef()->hostName(),
              c.text);
  }
  EXPECT_FALSE(ZUReachability::reachabilityWithURL("not a url"));
  EXPECT_TRUE(ZUReachability::isIpAddress("192.168.0.1"));
  EXPECT_FALSE(ZUReachability::isIpAddress("example.org"));
}

}  // namespace
