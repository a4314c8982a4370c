/*
 * Checks how reachability targets are created and how they report status changes to a run loop or
 * a serial queue. The fixture swaps the system's answer for a value the tests set themselves; a
 * test changes that value, calls reevaluateAll, then drains the loop or queue before looking at
 * what the callback recorded. The last test goes without the fixture and asks the real provider.
 */
#include "platform/net/NetworkReachability.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <thread>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

namespace {

using namespace std::chrono_literals;

sockaddr_in ipv4(const char* text) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, text, &a.sin_addr);
  return a;
}

class ReachabilityTest : public ::testing::Test {
 protected:
  // The provider is shared by all targets and captures this fixture, so TearDown has to remove it
  // before the fixture is destroyed.
  void SetUp() override {
    sc::NetworkReachability::setProviderForTesting([this](const sc::NetworkReachability&) {
      return flags.load();
    });
  }
  void TearDown() override { sc::NetworkReachability::setProviderForTesting(nullptr); }

  // Atomic, so that a provider call on another thread can read it while the test body writes.
  std::atomic<std::uint32_t> flags{sc::kReachabilityFlagsReachable};
};

TEST_F(ReachabilityTest, CreationRules) {
  EXPECT_EQ(sc::NetworkReachability::createWithName(""), nullptr);
  EXPECT_EQ(sc::NetworkReachability::createWithAddress(nullptr), nullptr);
  sockaddr unix{};
  unix.sa_family = AF_UNIX;
  EXPECT_EQ(sc::NetworkReachability::createWithAddress(&unix), nullptr);
  // The all-zero address is a valid target, unlike a null pointer or a socket family other than
  // IPv4 and IPv6.
  auto zero = ipv4("0.0.0.0");
  auto target = sc::NetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&zero));
  ASSERT_TRUE(target);
  EXPECT_EQ(target->addressText(), "0.0.0.0");
  sockaddr_in6 six{};
  six.sin6_family = AF_INET6;
  EXPECT_EQ(sc::NetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&six))->addressText(),
            "::");
}

TEST_F(ReachabilityTest, RunLoopGetsTheFirstStatusOnceThenChangesOnly) {
  auto target = sc::NetworkReachability::createWithName("example.com");
  std::vector<std::uint32_t> seen;
  std::vector<bool> onMain;
  target->setCallback([&](sc::NetworkReachability&, std::uint32_t f) {
    seen.push_back(f);
    onMain.push_back(ns::RunLoop::current() == ns::RunLoop::main());
  });
  auto loop = ns::RunLoop::current();
  ASSERT_TRUE(target->scheduleWithRunLoop(loop));
  loop->runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{sc::kReachabilityFlagsReachable}));

  sc::NetworkReachability::reevaluateAll();  // nothing changed: nothing reported
  loop->runUntilIdle();
  EXPECT_EQ(seen.size(), 1u);

  flags = 0;
  sc::NetworkReachability::reevaluateAll();
  loop->runUntilIdle();
  flags = sc::kReachabilityFlagsReachable | sc::kReachabilityFlagsIsWWAN;
  sc::NetworkReachability::reevaluateAll();
  loop->runUntilIdle();
  // Reachable is 2 and IsWWAN is 262144, so the list reads: first status, connection lost, then
  // back over cellular.
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{2, 0, 2 | 262144}));

  ASSERT_TRUE(target->unscheduleFromRunLoop(loop));
  flags = 0;
  sc::NetworkReachability::reevaluateAll();
  loop->runUntilIdle();
  EXPECT_EQ(seen.size(), 3u);
  // Unscheduling stops the callbacks, not the target: getFlags still answers. Starting from 99
  // proves that the 0 was written by the call.
  std::uint32_t now = 99;
  EXPECT_TRUE(target->getFlags(&now));
  EXPECT_EQ(now, 0u);
}

TEST_F(ReachabilityTest, SerialQueueDelivery) {
  auto queue = ns::DispatchQueue::create("com.example.reachability");
  auto target = sc::NetworkReachability::createWithName("example.com");
  std::mutex m;
  std::vector<std::pair<std::uint32_t, std::string>> seen;
  target->setCallback([&](sc::NetworkReachability&, std::uint32_t f) {
    // The callback runs on the queue while the vector belongs to the test body, so both sides take
    // the lock.
    std::lock_guard lock(m);
    seen.emplace_back(f, ns::DispatchQueue::currentLabel());
  });
  ASSERT_TRUE(target->setDispatchQueue(queue));
  // The flags change without waiting for the queue, so the expected 2 requires the first status to
  // be read while the queue is being attached.
  flags = 0;
  sc::NetworkReachability::reevaluateAll();
  queue->waitUntilIdle();
  // Once detached, the change back to 2 must go unreported, which is why the expected list ends at
  // 0.
  target->setDispatchQueue(nullptr);
  flags = 2;
  sc::NetworkReachability::reevaluateAll();
  queue->waitUntilIdle();
  std::lock_guard lock(m);
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, std::string>>{
                      {2, "com.example.reachability"}, {0, "com.example.reachability"}}));
}

TEST(ReachabilitySystem, LinuxProviderAnswersForLocalAddresses) {
  auto loopback = ipv4("127.0.0.1");
  auto target = sc::NetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&loopback));
  std::uint32_t f = 0;
  ASSERT_TRUE(target->getFlags(&f));
  EXPECT_EQ(f, sc::kReachabilityFlagsReachable | sc::kReachabilityFlagsIsLocalAddress |
                   sc::kReachabilityFlagsIsDirect);
  // The internet target is reachable exactly when there is a default route; never cellular.
  auto zero = ipv4("0.0.0.0");
  auto internet = sc::NetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&zero));
  ASSERT_TRUE(internet->getFlags(&f));
  EXPECT_EQ(f & sc::kReachabilityFlagsIsWWAN, 0u);
  // Masking out Reachable must leave nothing, so the result is either 0 or 2 and the test passes
  // with or without a network.
  EXPECT_EQ(f & ~sc::kReachabilityFlagsReachable, 0u);
}

}  // namespace
