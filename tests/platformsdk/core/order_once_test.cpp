// An order goes to the platform server once: when the server drops a kept-alive connection after
// taking the order, before any reply, the checkout sees the server error and no second order.
#include <gtest/gtest.h>

#include "platform/foundation/Describe.h"
#include "platform_server_fixture.h"
#include "platformsdk/core/NSObject+TQPayAPI.h"

namespace {

using coretest::str;
using ns::Value;
using testkit::FakePlatformServer;

class OrderOnceTest : public coretest::PlatformServerTest {
 protected:
  struct Outcome {
    int successes = 0, failures = 0;
    Value message, code;
  };

  Outcome order(const char* orderNumber) {
    Outcome o;
    TQPayAPI::doPtbPayWithMoney(
        str("10"), str("10"), str("c1"), str("1"), str(orderNumber), str("1"), str("r1"), str("s1"),
        str("宝石"), str("60宝石"), str("cp"), [&o](const auto&) { ++o.successes; },
        [&o](const Value& message, const Value& code) {
          ++o.failures;
          o.message = message;
          o.code = code;
        });
    runUntil([&o] { return o.successes + o.failures > 0; });
    settle();
    return o;
  }
};

TEST_F(OrderOnceTest, DroppedConnectionFailsTheOrderWithoutSendingItAgain) {
  server.answer("TtbpayBillion/ttbnew", FakePlatformServer::zbc(1, {{"c", str("o1")}}));
  ASSERT_EQ(order("ON-1").successes, 1);

  server.server().closeNextReusedConnection();
  Outcome second = order("ON-2");
  EXPECT_EQ(second.successes, 0);
  EXPECT_EQ(second.failures, 1);
  EXPECT_TRUE(second.message.isEqual(str("服务器错误"))) << ns::describe(second.message);
  EXPECT_TRUE(second.code.isEqual(str("501"))) << ns::describe(second.code);

  auto received = server.received();
  ASSERT_EQ(received.size(), 2u) << "the dropped order was sent again";
  EXPECT_TRUE(received[1].raw.reusedConnection);
  EXPECT_EQ(received[1].path, "TtbpayBillion/ttbnew");
}

}  // namespace
