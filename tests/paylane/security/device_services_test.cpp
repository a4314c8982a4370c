/*
 * Checks the device lookups, the biometric probe, the reachability notifier and the demo helper
 * against faked platform services. The first three tests change process-wide state (the current
 * device facts, the class registry, the reachability provider), ask the production class what it
 * sees, and put that state back as their last step so that later tests do not inherit it. Work
 * that runs on a run loop or an operation queue is drained before its result is checked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "paylane/security/ASSDemoHelper.h"
#include "paylane/security/ASSLogger.h"
#include "paylane/security/PlnSecXDeviceInfoMXXTIY.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/NetworkReachability.h"
#include "testing/TestHomes.h"
#include "tests/paylane/security/FixedDeviceFacts.h"

namespace {

TEST(PhoneInfoHolder, OneTelephonyObjectThatFollowsTheDevice) {
  auto info = PlnSecXPhoneInfoHolderMXXTIY::sharedInstance();
  ASSERT_TRUE(info);
  EXPECT_EQ(PlnSecXPhoneInfoHolderMXXTIY::sharedInstance(), info);

  FixedDeviceFacts facts;
  facts.install();
  // The object was fetched before these facts were installed, so it has to look values up when
  // asked and not keep what it saw when it was made.
  ASSERT_TRUE(info->subscriberCellularProvider());
  EXPECT_EQ(info->subscriberCellularProvider()->mobileCountryCode, "460");
  EXPECT_EQ(info->currentRadioAccessTechnology(), "CTRadioAccessTechnologyLTE");
  EXPECT_EQ(PlnSecXDeviceInfoMXXTIY::getMobileNetworkCode(), "00");

  facts.carrier.reset();  // the SIM is taken out
  facts.radio.reset();
  facts.install();
  EXPECT_FALSE(info->subscriberCellularProvider());
  EXPECT_FALSE(info->currentRadioAccessTechnology());
  // Without a carrier the name falls back to the text "WiFi" and is not empty.
  EXPECT_EQ(PlnSecXDeviceInfoMXXTIY::carrierName(), "WiFi");
  PlnSecXDeviceFacts::setCurrent(nullptr);
}

// A local-authentication context as a build with biometrics would register it.
struct FakeAuthContext : PlnSecXLocalAuthContext {
  // Static because the registry builds the context itself: the test never holds an instance, so
  // answers go in and records come out through the class.
  static inline bool answersCheck = true, answersState = true, canEvaluate = true;
  static inline std::vector<long> policies;
  static inline int withErrorPointer = 0;

  bool respondsToSelector(std::string_view selector) const override {
    if (selector == "canEvaluatePolicy:error:") return answersCheck;
    if (selector == "evaluatedPolicyDomainState") return answersState;
    return false;
  }
  bool canEvaluatePolicy(long policy, ns::ErrorPtr* error) override {
    // Recorded before answering, so a refused evaluation counts as a call too.
    policies.push_back(policy);
    if (error) ++withErrorPointer;
    return canEvaluate;
  }
  std::optional<ns::Data> evaluatedPolicyDomainState() override { return ns::Data{1, 2, 3}; }
};

// An object of the wrong type under the right class name: the lookup must check what it was given
// before using it as a context.
struct NotAContext : ns::Object {};

TEST(BiometricLookup, DomainStateOnlyFromAContextThatAnswersAndMayEvaluate) {
  EXPECT_FALSE(PlnSecXDeviceInfoMXXTIY::getBiometricDomainState()) << "no such class here";

  ns::ClassRegistry::registerClass("LAContext", [] { return std::make_shared<NotAContext>(); });
  EXPECT_FALSE(PlnSecXDeviceInfoMXXTIY::getBiometricDomainState());

  // Registering the same name again replaces the earlier factory.
  ns::ClassRegistry::registerClass("LAContext", [] { return std::make_shared<FakeAuthContext>(); });
  struct Case {
    bool answersCheck, answersState, canEvaluate, found;
  };
  for (const Case& c : {Case{true, true, true, true}, Case{true, true, false, false},
                        Case{false, true, true, false}, Case{true, false, true, false}}) {
    FakeAuthContext::answersCheck = c.answersCheck;
    FakeAuthContext::answersState = c.answersState;
    FakeAuthContext::canEvaluate = c.canEvaluate;
    auto state = PlnSecXDeviceInfoMXXTIY::getBiometricDomainState();
    EXPECT_EQ(state.has_value(), c.found);
    if (state) {
      EXPECT_EQ(*state, (ns::Data{1, 2, 3}));
    }
  }
  // Only the first two rows get as far as the evaluation, each with policy 1. The other two stop
  // because one of the selectors is not answered.
  EXPECT_EQ(FakeAuthContext::policies, (std::vector<long>{1, 1}));
  EXPECT_EQ(FakeAuthContext::withErrorPointer, 0);
  ns::ClassRegistry::unregisterClass("LAContext");
}

TEST(ReachabilityNotifier, StartsOnTheCurrentLoopAndNeverOutlivesItsObject) {
  std::uint32_t flags = sc::kReachabilityFlagsReachable;
  sc::NetworkReachability::setProviderForTesting(
      [&flags](const sc::NetworkReachability&) { return flags; });
  auto loop = ns::RunLoop::current();
  auto reachability = PlnSecXReachabilityMXXTIY::reachabilityWithHostName("gw.example");
  ASSERT_TRUE(reachability);
  EXPECT_FALSE(reachability->localWiFiRef);
  EXPECT_TRUE(reachability->startNotifier());
  loop->runUntilIdle();  // the first status is delivered
  EXPECT_EQ(reachability->currentReachabilityStatus(), 1);

  // Gone while scheduled: a later change must not reach it.
  std::weak_ptr<sc::NetworkReachability> handle = reachability->reachabilityRef;
  // stopNotifier was not called, so dropping the last reference must itself take the handle off
  // the loop. The test keeps only a weak pointer, which does not prolong the handle's life.
  reachability.reset();
  flags = 0;
  sc::NetworkReachability::reevaluateAll();
  loop->runUntilIdle();
  EXPECT_TRUE(handle.expired()) << "the handle is released with its object";

  auto other = PlnSecXReachabilityMXXTIY::reachabilityWithHostName("gw.example");
  EXPECT_TRUE(other->startNotifier());
  other->stopNotifier();
  flags = sc::kReachabilityFlagsReachable;
  sc::NetworkReachability::reevaluateAll();
  loop->runUntilIdle();
  EXPECT_EQ(PlnSecXReachabilityMXXTIY::reachabilityWithHostName(""), nullptr);
  // The provider refers to the local flags, so it must be removed before this function returns.
  sc::NetworkReachability::setProviderForTesting(nullptr);
}

TEST(DemoHelper, ErrorsGoToTheErrorLog) {
  h5test::TestHomes homes;
  ASSDemoHelper::presentStringOnDemo("shown nowhere");
  ASSDemoHelper::presentStringOnDemo("shown nowhere", "detail");
  ASSDemoHelper::presentErrorOnDemo("demo failure");
  auto logger = ASSLogger::sharedInstance();
  // The log line is written on the logger's queue; reading the folder earlier could miss it.
  logger->queue()->waitUntilAllOperationsAreFinished();
  auto folder = ASSLogger::logFolder();
  ASSERT_TRUE(folder);
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(*folder)) {
    std::ifstream in(entry.path());
    all.append(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_NE(all.find("demo failure"), std::string::npos) << all;
  EXPECT_EQ(all.find("shown nowhere"), std::string::npos);
}

}  // namespace
