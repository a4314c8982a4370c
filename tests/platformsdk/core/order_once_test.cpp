// A payment goes to the platform server once: when the server drops a kept-alive connection after
// taking (and charging) the payment, before any reply, the caller hears that the outcome is
// unknown, never a refusal it could try again after, and nothing is sent a second time.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/foundation/Describe.h"
#include "platform_server_fixture.h"
#include "platformsdk/core/NSObject+TQPayAPI.h"

namespace {

using coretest::str;
using ns::Value;
using testkit::FakePlatformServer;

// Runs one payment at a time against the fake server and counts how it ended.
class OrderOnceTest : public coretest::PlatformServerTest {
 protected:
  // Three separate counters, so a payment that reports twice, or in two ways, shows up. The
  // message is filled only by a refusal.
  struct Outcome {
    int successes = 0, failures = 0, unknown = 0;
    Value message;
  };
  using Pay = std::function<void(const Value& gameOrder, Outcome& o)>;

  // The callbacks keep a reference to the local o, so they must be done before it is returned by
  // value.
  Outcome order(const Pay& pay, const char* gameOrder) {
    Outcome o;
    pay(str(gameOrder), o);
    runUntil([&o] { return o.successes + o.failures + o.unknown > 0; });
    // The wait above ends at the first callback; settling afterwards lets a second callback or a
    // repeated request show before the counts are read.
    settle();
    return o;
  }
};

TEST_F(OrderOnceTest, DroppedConnectionLeavesThePaymentUnknownWithoutSendingItAgain) {
  using namespace TQPayAPI;
  auto paid = [](Outcome& o) { return [&o](const auto&) { ++o.successes; }; };
  // The extra arguments are variadic because the wallet payment refuses with a message alone,
  // while the others add a code.
  auto refused = [](Outcome& o) {
    return [&o](const Value& message, const auto&...) {
      ++o.failures;
      o.message = message;
    };
  };
  auto unknown = [](Outcome& o) { return [&o] { ++o.unknown; }; };
  const Value m = str("10"), one = str("1"), c = str("c1"), r = str("r1"), s = str("s1"),
              n = str("宝石"), d = str("60宝石");
  // The path serves three uses: it selects the server's answer, labels the trace and forms the
  // order names, such as "TtbpayBillion/ttbnew-1".
  const std::pair<const char*, Pay> payments[] = {
      {"TtbpayBillion/ttbnew",
       [&](const Value& cp, Outcome& o) {
         doPtbPayWithMoney(m, m, c, one, str("ON"), one, r, s, n, d, cp, paid(o), refused(o),
                           unknown(o));
       }},
      {"TtbpayBillion/djqpay",
       [&](const Value& cp, Outcome& o) {
         doDjqPayWithMoney(m, m, c, one, one, r, s, n, d, cp, paid(o), refused(o), unknown(o));
       }},
      {"TtbpayBillion/starcoinpay",
       [&](const Value& cp, Outcome& o) {
         doStarsPayWithMoney(m, m, c, one, one, r, s, n, d, cp, paid(o), refused(o), unknown(o));
       }},
      {"TtbpayBillionv2/wallet",
       [&](const Value& cp, Outcome& o) {
         doWalletPayWithMoney(m, m, c, str("ON"), one, r, s, n, d, cp, paid(o), refused(o),
                              unknown(o));
       }},
  };
  for (const auto& [path, pay] : payments) {
    SCOPED_TRACE(path);
    server.clearLog();
    server.answer(path, FakePlatformServer::zbc(1, {{"c", str("o1")}}));
    const std::string first = std::string(path) + "-1", second = std::string(path) + "-2";
    // The first payment has to succeed, because it leaves open the connection that the second one
    // reuses.
    ASSERT_EQ(order(pay, first.c_str()).successes, 1);

    // Set only after the first payment, so the drop hits the second.
    server.server().closeNextReusedConnection();
    Outcome dropped = order(pay, second.c_str());
    EXPECT_EQ(dropped.successes + dropped.failures, 0) << ns::describe(dropped.message);
    EXPECT_EQ(dropped.unknown, 1);

    auto received = server.received();
    // One request for each order; a third would be the resend. The size is asserted first because
    // received[1] is read below.
    ASSERT_EQ(received.size(), 2u) << "the dropped payment was sent again";
    // Shows the drop really happened on a kept-alive connection and not on a fresh one.
    EXPECT_TRUE(received[1].raw.reusedConnection);
    EXPECT_EQ(received[1].path, path);
    // The server did charge the dropped order, which is why reporting a refusal would be wrong.
    EXPECT_EQ(server.charges(second), 1u);
  }
}

}  // namespace
