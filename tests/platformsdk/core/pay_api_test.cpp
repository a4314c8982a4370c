/*
 * Drives the payment API against a fake platform server and checks both directions: the keys,
 * order and path of what is sent, and the callback, message, code or model that each kind of
 * answer produces. The table from requests() is the centre; tests walk it whole or pick a row with
 * find(), set the server's answer for the row's path, then let PayApiTest::send start the request
 * and wait for its callback. The answer must be in place before the request starts. A second
 * fixture, PayQueryTest, covers the balance and pay-way queries, which are not in the table.
 */
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>

#include "platform/foundation/Describe.h"
#include "platform_server_fixture.h"
#include "platformsdk/core/NSObject+TQPayAPI.h"

namespace {

using coretest::keysOf;
using coretest::onMessage;
using coretest::onMessageCode;
using coretest::onModel;
using coretest::Result;
using coretest::str;
using ns::Value;
using testkit::FakePlatformServer;

const char* kAd = coretest::PlatformServerTest::kAdId;
// With tracking off, the kept device id differs from the advertising id; the fixture below
// switches tracking off so the two keys that take the kept one show it.
const char* kKept = "kept-id";

// One row of the table: how to start a request and what the server should then receive.
struct Request {
  // Looked up by find(), and searched for "top-up" to tell top-ups from orders, so renaming a row
  // can change what a test expects.
  const char* name;
  const char* path;
  // Starts the request and lets its callbacks write into r, which therefore has to outlive them.
  std::function<void(Result& r)> send;
  // A vector of pairs and not a dictionary, because the order of the keys is checked too.
  std::vector<std::pair<std::string, Value>> keys;
};

// Builds a new table on each call. The closures capture the arguments by value, since they run
// after this function has returned. Values such as "alice", "g7" and "ch9" are not arguments of
// the calls, so seeing them in a request shows that the API adds them itself.
std::vector<Request> requests() {
  using namespace TQPayAPI;
  // The checkout's arguments, each a distinct text so a swapped key shows.
  const Value m = str("10"), rm = str("9.5"), cid = str("c1"), sb = str("1"), on = str("ON42"),
              dc = str("0.95"), role = str("r1"), srv = str("s2"), pn = str("宝石"),
              pd = str("60宝石"), cp = str("cp77");
  // The two amounts differ on purpose. An order sends m, "10", under "p" and rm, "9.5", under "b";
  // a top-up has only m and sends it under "b".
  return {
      {"wallet top-up",
       "Wallet/pay",
       [=](Result& r) { doBuyWalletWithMoney(m, str("wx"), onModel(r), onMessage(r)); },
       {{"z", str("wx")},
        {"b", m},
        {"c", str("alice")},
        {"os", str("ios")},
        {"h", str(kAd)},
        {"j", str("g7")},
        {"k", str("ch9")}}},
      {"coin top-up by Paylane",
       "Paylane/paylane",
       [=](Result& r) { doBuyPtbByPaylaneWithMoney(m, onModel(r), onMessage(r)); },
       {{"z", str("plw")},
        {"b", m},
        {"c", str("alice")},
        {"os", str("ios")},
        {"h", str(kAd)},
        {"j", str("g7")},
        {"k", str("ch9")}}},
      {"coin top-up by WeChat",
       "Wxh5ptb/wxpay",
       [=](Result& r) { doBuyPtbByWxWithMoney(m, onModel(r), onMessage(r)); },
       {{"z", str("wx")},
        {"b", m},
        {"c", str("alice")},
        {"os", str("ios")},
        {"h", str(kAd)},
        {"j", str("g7")},
        {"k", str("ch9")}}},
      {"wallet order",
       "TtbpayBillionv2/wallet",
       [=](Result& r) {
         // Unlike the other orders this one takes no sb and sends no "z". It is also the only
         // payment the server carries out itself whose failure callback gets no code.
         doWalletPayWithMoney(m, rm, cid, on, dc, role, srv, pn, pd, cp, onModel(r), onMessage(r));
       },
       {{"b", rm},
        {"f", str("alice")},
        {"x", role},
        {"h", srv},
        {"j", str("g7")},
        {"os", str("ios")},
        {"tr", str("alice_1")},
        {"c", str(kAd)},
        {"d", str("app3")},
        {"e", str("ch9")},
        {"k", pn},
        {"l", pd},
        {"y", cp},
        {"xx", dc},
        {"p", m},
        {"cid", cid}}},
      {"Paylane app order",
       "PaylaneappotherBillion/apppay",
       [=](Result& r) {
         // The caller supplies the path. The letters shift against the coin order: here "f" is the
         // game and "x" is the ON42 argument, while there "f" is the user and "x" the role.
         doPaylaneAppPayWithMoney(m, rm, cid, sb, on, dc, role, srv, pn, pd, cp,
                                  "PaylaneappotherBillion/apppay", onModel(r), onMessage(r));
       },
       {{"z", str("plw")},
        {"sb", sb},
        {"p", m},
        {"xx", dc},
        {"b", rm},
        {"cid", cid},
        {"c", str("alice")},
        {"d", role},
        {"e", srv},
        {"f", str("g7")},
        {"x", on},
        {"y", pd},
        {"j", str("app3")},
        {"k", str("ch9")},
        {"tr", str("alice_1")},
        {"h", str(kKept)},
        {"l", pn},
        {"n", cp},
        {"os", str("ios")}}},
      {"WeChat order",
       "Wxh5Billion/h5pay",
       [=](Result& r) {
         // Sends the same keys in the same order as the Paylane order. Only two values differ: "z"
         // is "wx", and "h" holds the advertising id instead of the kept one.
         doWxPayWithMoney(m, rm, cid, sb, on, dc, role, srv, pn, pd, cp, "Wxh5Billion/h5pay",
                          onModel(r), onMessage(r));
       },
       {{"z", str("wx")},
        {"p", m},
        {"sb", sb},
        {"xx", dc},
        {"b", rm},
        {"cid", cid},
        {"c", str("alice")},
        {"d", role},
        {"e", srv},
        {"f", str("g7")},
        {"x", on},
        {"y", pd},
        {"j", str("app3")},
        {"k", str("ch9")},
        {"tr", str("alice_1")},
        {"h", str(kAd)},
        {"l", pn},
        {"n", cp},
        {"os", str("ios")}}},
      {"coin order",
       "TtbpayBillion/ttbnew",
       [=](Result& r) {
         // The ON42 argument is passed in but appears under no expected key, so the exact
         // comparison would fail if it were sent.
         doPtbPayWithMoney(m, rm, cid, sb, on, dc, role, srv, pn, pd, cp, onModel(r),
                           onMessageCode(r));
       },
       {{"z", str("ptb")},
        {"p", m},
        {"xx", dc},
        {"b", rm},
        {"cid", cid},
        {"sb", sb},
        {"c", str(kKept)},
        {"d", str("app3")},
        {"e", str("ch9")},
        {"f", str("alice")},
        {"x", role},
        {"y", cp},
        {"j", str("g7")},
        {"k", pn},
        {"tr", str("alice_1")},
        {"h", srv},
        {"l", pd},
        {"os", str("ios")}}},
      {"voucher order",
       "TtbpayBillion/djqpay",
       [=](Result& r) {
         // Takes no ON42 argument. The key "tr" comes before "k" here.
         doDjqPayWithMoney(m, rm, cid, sb, dc, role, srv, pn, pd, cp, onModel(r), onMessageCode(r));
       },
       {{"z", str("djq")},
        {"p", m},
        {"b", rm},
        {"cid", cid},
        {"xx", dc},
        {"sb", sb},
        {"c", str(kKept)},
        {"d", str("app3")},
        {"e", str("ch9")},
        {"f", str("alice")},
        {"x", role},
        {"h", srv},
        {"j", str("g7")},
        {"tr", str("alice_1")},
        {"k", pn},
        {"l", pd},
        {"y", cp},
        {"os", str("ios")}}},
      {"star-coin order",
       "TtbpayBillion/starcoinpay",
       [=](Result& r) {
         // The same set of keys as the voucher order, but "tr" comes after "y", so the two lists
         // cannot be merged without losing the order check.
         doStarsPayWithMoney(m, rm, cid, sb, dc, role, srv, pn, pd, cp, onModel(r),
                             onMessageCode(r));
       },
       {{"z", str("xb")},
        {"p", m},
        {"b", rm},
        {"cid", cid},
        {"xx", dc},
        {"sb", sb},
        {"c", str(kKept)},
        {"d", str("app3")},
        {"e", str("ch9")},
        {"f", str("alice")},
        {"x", role},
        {"h", srv},
        {"j", str("g7")},
        {"k", pn},
        {"l", pd},
        {"y", cp},
        {"tr", str("alice_1")},
        {"os", str("ios")}}},
      {"SDK information",
       "Service/getkefu",
       [](Result& r) {
         // Success hands over a plain Value and not a model, so it is counted and stored in r.data
         // by hand.
         doGetSdkInfo(
             [&r](const Value& data) {
               ++r.successes;
               r.data = data;
             },
             onMessage(r));
       },
       {{"z", str("app3")},
        {"x", str("ios")},
        {"v", str("8")},
        {"g", str("g7")},
        {"f", str("ch9")}}},
  };
}

// The returned reference points into the caller's vector, which must stay alive while it is used.
// For an unknown name the failure is recorded and the first row returned, so the test can run on
// without a dangling reference; the table must not be empty.
const Request& find(const std::vector<Request>& all, const std::string& name) {
  for (const Request& r : all)
    if (name == r.name) return r;
  ADD_FAILURE() << "no request " << name;
  return all.front();
}

// Runs the table's requests with ad tracking off and a sub-user set.
class PayApiTest : public coretest::PlatformServerTest {
 protected:
  PayApiTest() {
    // Copies the current profile and changes one flag, so the rest of the device data stays as the
    // base fixture left it.
    dev::DeviceProfile profile = *dev::DeviceProfile::current();
    profile.advertisingTrackingEnabled = false;
    dev::DeviceProfile::setCurrent(profile);
    auto s = ShareVale::sharedInstance();
    s->setSubUserName(str("alice_1"));
    // Read only after tracking is off; before that it could be the advertising id, and the two
    // would not differ.
    kept_ = s->idfaStr();
  }

  // The expected value of a key, with the kept device id filled in.
  Value expected(const Value& v) const { return v.isEqual(str(kKept)) ? Value(kept_) : v; }

  // Starts the request on a stored Result, waits for a callback and returns a copy. Calls that
  // arrive after the return change the stored Result, not the copy the test looks at.
  Result send(const std::function<void(Result&)>& request, bool silent = false) {
    Result& r = results_.emplace_back();
    request(r);
    // A silent request is expected to call nothing, so there is no callback to wait for and
    // settling takes its place.
    if (silent) {
      settle();
    } else {
      runUntil([&r] { return r.calls() > 0; });
    }
    return r;
  }

  // The real value behind the kKept marker, known only at run time and filled in by expected().
  std::string kept_;

 private:
  // A deque keeps references to its elements valid when more are added at the end, so callbacks of
  // an earlier request still write to a living Result. A vector could move them.
  std::deque<Result> results_;
};

TEST_F(PayApiTest, EachRequestSendsItsKeysInOrderThroughTheMainFrontEnd) {
  // If both ids were equal, a request that sent the wrong one would still pass.
  ASSERT_NE(kept_, kAd);
  for (const Request& request : requests()) {
    SCOPED_TRACE(request.name);
    server.clearLog();
    // A refusal is enough here, as only the request is examined. It also ends each request through
    // its failure callback, except the SDK information.
    server.answer(request.path, FakePlatformServer::zbc(0));
    // A refused SDK information request calls neither block, so waiting for a callback would be in
    // vain.
    send(request.send, std::string(request.path) == "Service/getkefu");
    auto received = server.received();
    // Exactly one request, which also makes the index 0 below valid.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].path, request.path);
    EXPECT_EQ(received[0].frontEnd, FakePlatformServer::FrontEnd::Main);
    // Content and order are collected separately: the dictionary comparison finds wrong or extra
    // keys, the list finds keys in the wrong order.
    ns::Dictionary want;
    std::vector<std::string> order;
    for (const auto& [key, value] : request.keys) {
      want.setObject(key, expected(value));
      order.push_back(key);
    }
    EXPECT_TRUE(received[0].parameters.isEqual(Value(want)))
        << ns::describe(received[0].parameters);
    EXPECT_EQ(keysOf(received[0].parameters), order);
  }
}

// With no connection the server cannot have taken the payment, so even the orders report a plain
// server error and not an unknown outcome. The SDK information, silent on a refusal, does report
// this failure.
TEST_F(PayApiTest, UnreachableServerGivesServerErrorAnd501WhereACodeIsTaken) {
  unplug();
  for (const Request& request : requests()) {
    SCOPED_TRACE(request.name);
    Result r = send(request.send);
    EXPECT_EQ(r.successes, 0);
    EXPECT_EQ(r.failures, 1);
    EXPECT_TRUE(r.message.isEqual(str("服务器错误"))) << ns::describe(r.message);
    std::string path = request.path;
    // Matches at position 0 only, slash included: "TtbpayBillion/djqpay" takes a code,
    // "TtbpayBillionv2/wallet" does not, because "v2" stands where the slash should be.
    bool coded = path.rfind("TtbpayBillion/", 0) == 0;
    EXPECT_TRUE(r.code.isEqual(coded ? str("501") : Value())) << ns::describe(r.code);
  }
}

// Each row sends a readable refusal and expects the server's own text, whose key depends on the
// request: "b" for the top-ups and the Paylane order, "c" for the wallet, coin, voucher and
// star-coin orders. The wallet row fills both keys to show that "c" wins. Status 11 on the two
// provider orders is special: the message becomes the text "11", whether the status came as number
// or text, and the server's text is dropped. Codes keep their type, so 5 stays a number and "3"
// stays text.
TEST_F(PayApiTest, RefusalsPassTheServersMessage) {
  struct Case {
    const char* name;
    Value reply;
    Value message;
    Value code;
  } cases[] = {
      {"wallet top-up", FakePlatformServer::zbc(0, {{"b", str("余额不足")}}), str("余额不足"),
       Value()},
      {"coin top-up by Paylane", FakePlatformServer::zbc(2, {{"b", str("金额错误")}}),
       str("金额错误"), Value()},
      {"coin top-up by WeChat", FakePlatformServer::zbc(0, {{"b", str("关闭")}}), str("关闭"),
       Value()},
      {"wallet order", FakePlatformServer::zbc(0, {{"b", str("b?")}, {"c", str("钱包不足")}}),
       str("钱包不足"), Value()},
      {"Paylane app order", FakePlatformServer::zbc(0, {{"b", str("下单失败")}}), str("下单失败"),
       Value()},
      {"Paylane app order", FakePlatformServer::zbc(11, {{"b", str("已支付")}}), str("11"),
       Value()},
      {"WeChat order", FakePlatformServer::codeMsgData(0, str("下单失败")), str("下单失败"),
       Value()},
      {"WeChat order", FakePlatformServer::codeMsgData(str("11"), str("x")), str("11"), Value()},
      {"coin order", FakePlatformServer::zbc(0, {{"c", str("平台币不足")}}), str("平台币不足"),
       Value(0)},
      {"voucher order", FakePlatformServer::zbc(str("3"), {{"c", str("代金券不足")}}),
       str("代金券不足"), str("3")},
      {"star-coin order", FakePlatformServer::zbc(5, {{"c", str("星币不足")}}), str("星币不足"),
       Value(5)},
  };
  auto all = requests();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Request& request = find(all, c.name);
    // Some names occur twice with different replies, so the answer is set anew for each row.
    server.answer(request.path, c.reply);
    Result r = send(request.send);
    EXPECT_EQ(r.successes, 0);
    EXPECT_EQ(r.failures, 1);
    EXPECT_TRUE(r.message.isEqual(c.message)) << ns::describe(r.message);
    EXPECT_TRUE(r.code.isEqual(c.code)) << ns::describe(r.code);
  }
}

// No readable answer after the server may have had the request: the four payments the server
// carries out and the two provider orders (which it may settle itself) report an unknown outcome,
// never a refusal the player could try again after; the top-ups, which only ask for an order that
// nobody has paid yet, a server error.
TEST_F(PayApiTest, PaymentsAndProviderOrdersWithoutAReadableAnswerAreUnknown) {
  // Eight faults times nine requests gives 72 runs. The SDK information is left out, as it moves
  // no money.
  auto all = requests();
  // The reply cut in its body is built from a success, so a half-received "paid" must not count as
  // paid either.
  testkit::Reply cutBefore, cutMidBody = server.scrambledReply(FakePlatformServer::zbc(1));
  cutBefore.close = testkit::Reply::Close::BeforeHeaders;
  cutMidBody.close = testkit::Reply::Close::MidBody;
  const std::pair<const char*, testkit::Reply> replies[] = {
      {"garbage", testkit::Reply::text("not a scrambled body")},
      {"HTTP 500", testkit::Reply::text("error", "text/plain", 500)},
      {"HTTP 500 with a readable refusal",
       server.scrambledReply(FakePlatformServer::zbc(0, {{"c", str("no")}}), 500)},
      // An error status is no server's word, whatever its body says.
      {"HTTP 302 with a readable refusal",
       server.scrambledReply(FakePlatformServer::zbc(0, {{"c", str("no")}}), 302)},
      {"HTTP 404 with a readable refusal",
       server.scrambledReply(FakePlatformServer::zbc(0, {{"c", str("no")}}), 404)},
      {"a readable answer without a status", server.scrambledReply(Value(ns::Dictionary{}))},
      {"cut before the headers", cutBefore},
      {"cut in the body", cutMidBody},
  };
  for (const auto& [fault, reply] : replies) {
    for (const char* name : {"coin order", "voucher order", "star-coin order", "wallet order",
                             "Paylane app order", "WeChat order", "wallet top-up",
                             "coin top-up by Paylane", "coin top-up by WeChat"}) {
      SCOPED_TRACE(std::string(name) + ", " + fault);
      const Request& request = find(all, name);
      // Decides the expected message: top-ups give the server error, since asking again costs
      // nothing, and orders give the unknown outcome.
      const bool topUp = std::string(name).find("top-up") != std::string::npos;
      server.answerRaw(request.path, reply);
      Result r = send(request.send);
      EXPECT_EQ(r.successes, 0);
      EXPECT_EQ(r.failures, 1);
      EXPECT_TRUE(r.message.isEqual(str(topUp ? "服务器错误" : TQPayAPI::kOutcomeUnknown)))
          << ns::describe(r.message);
      // The code is separate from the message: the wallet and provider orders have an unknown
      // outcome too, but their callbacks take no code, so it stays nil.
      const bool coded = std::string(request.path).rfind("TtbpayBillion/", 0) == 0;
      EXPECT_TRUE(r.code.isEqual(coded ? str(TQPayAPI::kOutcomeUnknownCode) : Value()))
          << ns::describe(r.code);
    }
  }
}

// Checks which model class each success produces and that the payload lands in the field the
// caller reads.
TEST_F(PayApiTest, SuccessRepliesBuildTheirModels) {
  auto all = requests();
  // Sets the answer, sends, expects exactly one success and returns the Result for closer checks.
  auto succeed = [&](const char* name, const Value& reply) {
    const Request& request = find(all, name);
    server.answer(request.path, reply);
    Result r = send(request.send);
    EXPECT_EQ(r.successes, 1) << name;
    return r;
  };
  // Top-ups: the wallet's "c" becomes an order string whatever the type.
  auto r = succeed("wallet top-up", FakePlatformServer::zbc(1, {{"c", str("sig-w")}}));
  // The result holds a base pointer, so the cast tests the class; it gives null for another model,
  // hence the assert before the fields are read.
  auto info = std::dynamic_pointer_cast<PaylaneInfo>(r.model);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->signStr.isEqual(str("sig-w")));

  r = succeed("coin top-up by WeChat",
              FakePlatformServer::zbc(1, {{"b", str("去支付")}, {"c", str("https://pay/1")}}));
  auto notify = std::dynamic_pointer_cast<NotifyServer>(r.model);
  ASSERT_TRUE(notify);
  EXPECT_TRUE(notify->url.isEqual(str("https://pay/1")));
  EXPECT_TRUE(notify->messge.isEqual(str("去支付")));

  // The same model as the WeChat top-up, filled from another reply shape: the top-up's URL comes
  // from "c", this one's from "data".
  r = succeed("WeChat order", FakePlatformServer::codeMsgData(1, str("ok"), str("https://pay/2")));
  notify = std::dynamic_pointer_cast<NotifyServer>(r.model);
  ASSERT_TRUE(notify);
  EXPECT_TRUE(notify->url.isEqual(str("https://pay/2")));

  for (const char* name : {"coin top-up by Paylane", "Paylane app order"}) {
    r = succeed(name, FakePlatformServer::zbc(1, {{"c", str("sig-p")}}));
    EXPECT_TRUE(std::dynamic_pointer_cast<PaylaneInfo>(r.model)) << name;
  }
  r = succeed("coin order", FakePlatformServer::zbc(1, {{"c", str("o1")}}));
  EXPECT_TRUE(std::dynamic_pointer_cast<PtbPay>(r.model));
  // These three share one model class, while the coin order above has its own.
  for (const char* name : {"wallet order", "voucher order", "star-coin order"}) {
    r = succeed(name, FakePlatformServer::zbc(1, {{"c", str("o2")}}));
    EXPECT_TRUE(std::dynamic_pointer_cast<DiscountPayWay>(r.model)) << name;
  }
  r = succeed("SDK information",
              FakePlatformServer::codeMsgData(
                  1, str("ok"), Value(ns::Dictionary{{"url", str("https://update/")}})));
  // The block receives the content of "data" itself, without the surrounding code and message.
  EXPECT_TRUE(r.data["url"].isEqual(str("https://update/")));
}

TEST_F(PayApiTest, SdkInformationRefusedCallsNeitherBlock) {
  auto all = requests();
  const Request& request = find(all, "SDK information");
  server.answer(request.path, FakePlatformServer::codeMsgData(0, str("no")));
  Result r = send(request.send, true);
  // Proves that the request did go out, so zero calls below means silence and not a request that
  // was never made.
  EXPECT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(r.calls(), 0);
}

}  // namespace

namespace {

using coretest::str;
using ns::Value;
using testkit::FakePlatformServer;

// For queries whose callbacks set done themselves; a callback that forgets it leaves send()
// waiting.
class PayQueryTest : public coretest::PlatformServerTest {
 protected:
  template <typename Send>
  void send(Send request) {
    // Cleared before the request starts, or the end of the previous query would satisfy the wait
    // at once.
    done = false;
    request();
    runUntil([this] { return done; });
  }
  bool done = false;
  Value message;
};

// Runs four queries in sequence on one fixture, clearing the server's log between them so that
// each check sees its own request.
TEST_F(PayQueryTest, BalanceAndPayWayQueriesSendNilAsEmptyAndTakeOnlyStatusOne) {
  // With a nil user name, the balance queries must still send "b", as an empty string, and not
  // leave the key out.
  ShareVale::sharedInstance()->setUserName(Value());
  // The message stays set from one query to the next, so later checks rely on each expected text
  // being different.
  auto fail = [this](const Value& m) {
    message = m;
    done = true;
  };

  server.answer("Ttbpay/getTTB",
                Value(ns::Dictionary{{"z", str("1")}, {"b", str("12.5")}, {"c", str("ok")}}));
  std::shared_ptr<GetMyPtbResult> ptb;
  send([&] {
    TQPayAPI::GetMyPtbMoneyWithsuccess(
        [&](const std::shared_ptr<GetMyPtbResult>& r) {
          ptb = r;
          done = true;
        },
        fail);
  });
  // Stays null if the failure callback ended the wait instead.
  ASSERT_TRUE(ptb);
  EXPECT_TRUE(ptb->ptb.isEqual(str("12.5")));
  Value params = sent();
  EXPECT_TRUE(params.isEqual(Value(ns::Dictionary{{"z", str("app3")}, {"b", str("")}})))
      << ns::describe(params);

  server.clearLog();
  // Status "0" has to go to fail with the text under "c". The success callback sets only done, so
  // taking the wrong path would leave message without that text.
  server.answer("Ttbpay/getDJQ", Value(ns::Dictionary{{"z", str("0")}, {"c", str("无记录")}}));
  send([&] {
    TQPayAPI::GetMyDiscountMoneyWithsuccess(
        [&](const std::shared_ptr<GetMyDiscountResult>&) { done = true; }, fail);
  });
  EXPECT_TRUE(message.isEqual(str("无记录")));
  EXPECT_TRUE(
      sent().isEqual(Value(ns::Dictionary{{"z", str("app3")}, {"b", str("")}, {"c", str("g7")}})));

  server.clearLog();
  // The list is built to pin the choice: the entry with "z" 1 is passed over, the one with the
  // text "2" gives "two", and the later entry with the number 2 must not replace it with "late".
  server.answer("PayBillionv2/getPayWayios",
                FakePlatformServer::codeMsgData(
                    str("1"), str("ok"),
                    Value(ns::Array{Value(ns::Dictionary{{"z", Value(1)}, {"d", str("one")}}),
                                    Value(ns::Dictionary{{"z", str("2")}, {"d", str("two")}}),
                                    Value(ns::Dictionary{{"z", Value(2)}, {"d", str("late")}})})));
  Value way;
  send([&] {
    TQPayAPI::GetPayWayssuccess(
        [&](const Value& w) {
          way = w;
          done = true;
        },
        fail);
  });
  EXPECT_TRUE(way.isEqual(str("two")));
  EXPECT_TRUE(sent().isEqual(Value(ns::Dictionary{
      {"z", str("app3")}, {"b", str("g7")}, {"h", str(kAdId)}, {"os", str("ios")}})));

  // The message still holds the voucher query's text at this point, so the new text can only come
  // from fail running now. These queries word a lost connection differently from the payments
  // above.
  unplug();
  send([&] { TQPayAPI::GetPayWayssuccess([&](const Value&) { done = true; }, fail); });
  EXPECT_TRUE(message.isEqual(str("无法连接服务器")));
}

}  // namespace
