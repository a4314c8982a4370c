// A pay request goes to the gateway once: when the gateway drops a kept-alive connection after
// taking the request, before any reply, the caller gets the network error, the payment log gets
// its "net" entry, and the same sealed request (same session key) is never sent again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "PayFixture.h"
#include "paylane/identity/DVCDevice.h"
#include "paylane/pay/APayNetwork.h"
#include "paylane/pay/APayProcessor.h"
#include "paylane/pay/MQPTrackManager.h"
#include "paylane/pay/envelope/APaySecurity.h"
#include "paylane/security/ASSSecurityManager.h"
#include "paylane/security/ASSSettingModel.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/UrlError.h"
#include "testing/FakePaymentGateway.h"
#include "testing/FakeRpcGateway.h"

namespace {

using namespace std::chrono_literals;
using testkit::GatewayReply;

// Runs payments through the real processor against two fakes, one for the security token and one
// for the pay gateway, which also receives the payment log.
class PayOnceTest : public paytest::PayTest {
 protected:
  // The base URLs are class-wide settings and are set before any payment starts. Saving the fake
  // gateway's own public key makes the client seal requests for that gateway, so the test can read
  // back their contents.
  PayOnceTest() {
    tokenServer_.rescript("paylane.security.vkeyDFP.staticData.report",
                          testkit::RpcReply::success(R"({"success":true,"token":"T"})"));
    ASSCommon::setGatewayURLs(tokenServer_.url(), tokenServer_.url(), tokenServer_.url());
    ASSSecurityManager::resetSharedInstanceForTesting();
    DVCDevice::resetForTesting();
    MQPTrackManager::resetForTesting();
    APayNetwork::setGatewayBaseUrl(gateway_.baseUrl());
    APayNetwork::setLogBaseUrl(gateway_.baseUrl());
    APaySecurity::sharedSecurity()->savePublicKey(gateway_.publicKeyText());
  }
  ~PayOnceTest() override {
    // Waits for queued security tasks first, so that none is still running while the shared
    // instances are reset.
    ASSSecurityManager::sharedInstance()->asyncTaskQueue()->waitUntilAllOperationsAreFinished();
    ASSSecurityManager::resetSharedInstanceForTesting();
    MQPTrackManager::resetForTesting();
    DVCDevice::resetForTesting();
  }

  // Runs one payment to its callback. The main run loop is pumped meanwhile, and the locals stay
  // valid because the function waits for done.
  ns::Value pay(const std::string& order) {
    ns::Value result;
    bool done = false;
    processor_->processOrder(order, [&](const ns::Value& r) {
      result = r;
      done = true;
    });
    EXPECT_TRUE(ns::RunLoop::main()->runUntil([&] { return done; }, 10s));
    return result;
  }

  testkit::FakeRpcGateway tokenServer_;
  testkit::FakePaymentGateway gateway_;
  std::shared_ptr<APayProcessor> processor_ = std::make_shared<APayProcessor>();
};

TEST_F(PayOnceTest, DroppedConnectionEndsThePaymentWithItsNetEntryAndNoResend) {
  // The payment log belongs to a transaction, so one is started, and its tasks finished, before
  // the first payment.
  MQPTrackManager::shared()->transactionWillStart(std::string("trade_no=T1"));
  MQPTrackManager::shared()->waitForTasks();
  gateway_.script(GatewayReply::commands("js://wappay('first')"));
  // Meant to be left over: if the client did resend the second payment, this reply would be there
  // to answer it.
  gateway_.script(GatewayReply::commands("js://wappay('second')"));
  // The first payment succeeds and leaves the kept-alive connection that the second one then uses.
  ASSERT_EQ(pay("o1")["url"], ns::Value("first"));

  gateway_.server().closeNextReusedConnection();
  auto error = pay("o2")["error"].asObject<ns::Error>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), ns::URLErrorDomain);
  EXPECT_EQ(error->code(), ns::kUrlErrorNetworkConnectionLost);

  auto requests = gateway_.requests();
  // One request for o1 and one for o2; a third would be the resend.
  ASSERT_EQ(requests.size(), 2u) << "the pay request was sent again";
  EXPECT_EQ(requests[1].paramJson["external_info"], ns::Value("o2"));
  // Confirms that o2 really travelled on the kept-alive connection. On a new connection the drop
  // would not have been tested.
  EXPECT_TRUE(gateway_.server().requests().back().reusedConnection);
  std::string log = MQPTrackManager::shared()->currentLog()->description();
  EXPECT_NE(
      log.find("net（http err（" + std::to_string(ns::kUrlErrorNetworkConnectionLost) + "））"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find(gateway_.baseUrl() + "/mgw.htm"), std::string::npos) << log;
}

}  // namespace
