/*
 * Checks how raw reachability flags become a status and how a manager announces changes of it. The
 * flag mapping is tested as a plain function with a table. For the manager, the fixture replaces
 * the source of the flags with a value the test sets, so the result does not depend on the
 * machine's network. A change takes two steps, storing the flags and then asking for a new
 * evaluation, and the events arrive while the main loop runs.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>

#include <atomic>
#include <chrono>

#include "httpclient/SDPNetworkReachabilityManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace {

using namespace std::chrono_literals;

TEST(ReachabilityStatus, FromFlags) {
  struct Case {
    std::uint32_t flags;
    SDPNetworkReachabilityStatus status;
  };
  const std::uint32_t R = sc::kReachabilityFlagsReachable;
  const std::uint32_t needs = sc::kReachabilityFlagsConnectionRequired;
  // A required connection counts as unreachable unless it can come up by itself, on traffic or on
  // demand, and needs no intervention. The WWAN flag picks the kind only once the target counts as
  // reachable.
  const Case cases[] = {
      {0, SDPNetworkReachabilityStatusNotReachable},
      {R, SDPNetworkReachabilityStatusReachableViaWiFi},
      {R | sc::kReachabilityFlagsIsWWAN, SDPNetworkReachabilityStatusReachableViaWWAN},
      {R | needs, SDPNetworkReachabilityStatusNotReachable},
      {R | needs | sc::kReachabilityFlagsConnectionOnTraffic, SDPNetworkReachabilityStatusReachableViaWiFi},
      {R | needs | sc::kReachabilityFlagsConnectionOnDemand | sc::kReachabilityFlagsIsWWAN,
       SDPNetworkReachabilityStatusReachableViaWWAN},
      {R | needs | sc::kReachabilityFlagsConnectionOnTraffic | sc::kReachabilityFlagsInterventionRequired,
       SDPNetworkReachabilityStatusNotReachable},
      {R | needs | sc::kReachabilityFlagsInterventionRequired, SDPNetworkReachabilityStatusNotReachable},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SDPNetworkReachabilityStatusForFlags(c.flags), c.status) << std::hex << c.flags;

  EXPECT_EQ(SDPReachabilityStatusString(-1), "Unknown");
  EXPECT_EQ(SDPReachabilityStatusString(0), "Not Reachable");
  EXPECT_EQ(SDPReachabilityStatusString(1), "Reachable via WWAN");
  EXPECT_EQ(SDPReachabilityStatusString(2), "Reachable via WiFi");
  // A number outside the known statuses gets the same text as -1.
  EXPECT_EQ(SDPReachabilityStatusString(7), "Unknown");
}

class ReachabilityManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sc::NetworkReachability::setProviderForTesting(
        [this](const sc::NetworkReachability&) { return flags.load(); });
  }
  // The provider holds a pointer to the fixture, so it has to be removed before the fixture and
  // its flags are destroyed.
  void TearDown() override { sc::NetworkReachability::setProviderForTesting(nullptr); }
  // Atomic because the provider may be asked from another thread. Starting on WWAN makes the first
  // reported status 1.
  std::atomic<std::uint32_t> flags{sc::kReachabilityFlagsReachable | sc::kReachabilityFlagsIsWWAN};
};

TEST_F(ReachabilityManagerTest, NeverStartedStaysUnknown) {
  // The shared manager lives on between tests, so a test in this program that started it would
  // break the expectations here.
  const auto manager = SDPNetworkReachabilityManager::sharedManager();
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager, SDPNetworkReachabilityManager::sharedManager());
  EXPECT_EQ(manager->networkReachability()->addressText(), "::");
  // The flags already say reachable over WWAN, yet they are not consulted before monitoring
  // starts.
  EXPECT_EQ(manager->networkReachabilityStatus(), SDPNetworkReachabilityStatusUnknown);
  EXPECT_FALSE(manager->isReachable());
  EXPECT_EQ(manager->localizedNetworkReachabilityStatusString(), "Unknown");
  EXPECT_FALSE(SDPNetworkReachabilityManager::managerForDomain(""));
}

TEST_F(ReachabilityManagerTest, CallbackRunsBeforeTheNotificationOnTheMainQueue) {
  const auto manager = SDPNetworkReachabilityManager::managerForDomain("example.com");
  std::vector<std::string> events;
  manager->setReachabilityStatusChangeBlock([&](SDPNetworkReachabilityStatus status) {
    events.push_back("block " + std::to_string(status) + (ns::isMainThread() ? " main" : " other"));
  });
  auto token = ns::NotificationCenter::defaultCenter()->addObserver(
      std::string(SDPNetworkingReachabilityDidChangeNotification), nullptr,
      [&](const ns::Notification& n) {
        events.push_back("note " +
                         n.userInfo[SDPNetworkingReachabilityNotificationStatusItem].stringValue() +
                         (ns::isMainThread() ? " main" : " other"));
      });
  manager->startMonitoring();
  // The first status arrives twice: from the one-time read and from the scheduled target.
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return events.size() >= 4; }, 10s));
  EXPECT_EQ(events[0], "block 1 main");
  EXPECT_EQ(events[1], "note 1 main");
  EXPECT_TRUE(manager->isReachableViaWWAN());

  // Relies on the wait for four events above: after a wait for two, the repeated first status
  // would land in the next comparison.
  events.clear();
  flags = 0;
  sc::NetworkReachability::reevaluateAll();
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return events.size() >= 2; }, 10s));
  EXPECT_EQ(events, (std::vector<std::string>{"block 0 main", "note 0 main"}));
  EXPECT_EQ(manager->localizedNetworkReachabilityStatusString(), "Not Reachable");

  manager->stopMonitoring();
  events.clear();
  // A status unlike the last one, so the silence comes from stopping and not from an unchanged
  // value.
  flags = sc::kReachabilityFlagsReachable;
  sc::NetworkReachability::reevaluateAll();
  ns::RunLoop::main()->runUntilIdle();
  EXPECT_TRUE(events.empty());
  // The observer writes to the local events list, so it must be gone before that list is.
  ns::NotificationCenter::defaultCenter()->removeObserver(token.get());
}

}  // namespace
