// The payment SDK's gateway exchange against a loopback gateway: the sealed request frame and its
// headers, reply frames with and without gzip, command lists, the public-key refresh, gateway
// errors, bad frames, network failures and the payment log upload.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PayFixture.h"
#include "paylane/identity/DVCDevice.h"
#include "paylane/pay/APPayKeys.h"
#include "paylane/pay/APayNetwork.h"
#include "paylane/pay/APayProcessor.h"
#include "paylane/pay/MQPTrackManager.h"
#include "paylane/pay/UIDevice+APEX.h"
#include "paylane/pay/envelope/APaySecurity.h"
#include "paylane/pay/ui/APayLoadView.h"
#include "paylane/security/ASSSecurityManager.h"
#include "paylane/security/ASSSettingModel.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpHeaders.h"
#include "testing/FakePaymentGateway.h"
#include "testing/FakeRpcGateway.h"
#include "testing/GatewayEnvelope.h"
#include "testing/UiDriver.h"

namespace {

using namespace std::chrono_literals;
using testkit::GatewayReply;
using testkit::Reply;

// Fixture that wires the process-wide SDK state to two loopback servers and drives payments
// through one processor. A test scripts replies in the order they will be used, starts a request
// through await or pay, then checks both the callback's result and what the gateway recorded.
// Addresses, the public key and the singletons outlive a single test, so the constructor sets them
// afresh and the destructor drains and resets what it can.
class GatewayTest : public paytest::PayTest {
 protected:
  // The members are already built when this body runs, so both servers have their addresses.
  // Saving the gateway's own key makes client and gateway agree from the start; tests about a
  // stale key save a different one over it.
  GatewayTest() {
    tokenServer_.rescript("paylane.security.vkeyDFP.staticData.report",
                          testkit::RpcReply::success(R"({"success":true,"token":"T"})"));
    ASSCommon::setGatewayURLs(tokenServer_.url(), tokenServer_.url(), tokenServer_.url());
    ASSSecurityManager::resetSharedInstanceForTesting();
    DVCDevice::resetForTesting();
    MQPTrackManager::resetForTesting();
    APayNetwork::setGatewayBaseUrl(gateway.baseUrl());
    APayNetwork::setLogBaseUrl(gateway.baseUrl());
    APaySecurity::sharedSecurity()->savePublicKey(gateway.publicKeyText());
  }
  ~GatewayTest() override {
    // Queued token work may still be talking to tokenServer_. The queue is drained here, before
    // the singleton is reset and before the members are destroyed, so no task is left calling a
    // server that has gone.
    ASSSecurityManager::sharedInstance()->asyncTaskQueue()->waitUntilAllOperationsAreFinished();
    ASSSecurityManager::resetSharedInstanceForTesting();
    MQPTrackManager::resetForTesting();
    DVCDevice::resetForTesting();
  }

  // Runs a request and waits for its one result.
  ns::Value await(const std::function<void(APayProcessor::Callback)>& start) {
    // Stays nil if the callback does not come in time; the expectation below then fails and the
    // caller still gets a value to compare.
    ns::Value result;
    bool done = false;
    start([&](const ns::Value& r) {
      result = r;
      done = true;
    });
    // Turns the main run loop while waiting, so that callbacks delivered through it can run;
    // simply blocking this thread would hold them up until the ten seconds were over.
    EXPECT_TRUE(ns::RunLoop::main()->runUntil([&] { return done; }, 10s));
    return result;
  }
  ns::Value pay(const std::optional<std::string>& order) {
    return await([&](auto cb) { processor->processOrder(order, cb); });
  }
  // Checks for the general "system busy" error, whose user-visible text sits in the domain and not
  // in a separate message. ASSERT_TRUE needs a void function and leaves only this helper, so the
  // calling test carries on after a missing error.
  static void expectBusy(const ns::Value& result) {
    auto error = result["error"].asObject<ns::Error>();
    ASSERT_TRUE(error) << "no error in the result";
    EXPECT_EQ(error->domain(), "系统繁忙，请稍后再试");
    EXPECT_EQ(error->code(), 1000);
  }
  // The expected result of a one-argument wappay. It has no params key, so it does not equal the
  // result of a command that carried a second argument.
  static ns::Value wappay(const std::string& url) {
    return ns::Dictionary{{"command", "wappay"}, {"url", url}};
  }

  // Declared first and therefore destroyed last, after the gateway and this fixture's hold on the
  // processor.
  testkit::FakeRpcGateway tokenServer_;  // answers the token runs the user agent starts
  testkit::FakePaymentGateway gateway;
  std::shared_ptr<APayProcessor> processor = std::make_shared<APayProcessor>();
};

TEST_F(GatewayTest, OrderTravelsSealedAndCommandComesBack) {
  // One reply with two commands split by a semicolon: update changes stored state, wappay supplies
  // the result. The second argument adds an end_code field beside the command list, which is
  // looked up in the user defaults further down.
  gateway.script(GatewayReply::commands(
      "js://update('x','T1','CK1234567890');js://wappay('https://cashier/pay','a=1')",
      R"("end_code":"E7")"));
  ns::Value result = pay(std::string("partner=\"P\"&total_fee=\"1\""));

  // The whole dictionary is compared, so nothing from the update command may leak into what the
  // caller receives.
  EXPECT_EQ(result,
            (ns::Value(ns::Dictionary{
                {"command", "wappay"}, {"url", "https://cashier/pay"}, {"params", "a=1"}})));
  // An assertion, because everything below reads the last recorded request and would mean nothing
  // without one.
  ASSERT_EQ(gateway.requestCount(), 1u);
  testkit::GatewayRequest request = gateway.lastRequest();
  EXPECT_EQ(request.path, "/mgw.htm");
  EXPECT_EQ(request.openError, "");
  EXPECT_EQ(request.header("Operation-Type"), "paylane.msp.cashier.dispatch.bytes");
  EXPECT_EQ(request.header("Msp-Gzip"), "true");
  // The last dot-separated part of the bundle identifier in upper case: com.example.game gives
  // GAME. GatewayAppIdTest covers the odd identifiers.
  EXPECT_EQ(request.header("AppId"), "GAME");
  EXPECT_EQ(request.header("Version"), "2.0");
  EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(request.proto["data"]["api_name"], ns::Value("com.paylane.mcpay"));
  EXPECT_EQ(request.proto["data"]["api_version"], ns::Value("4.9.0"));

  const ns::Value& param = request.paramJson;
  EXPECT_EQ(param["action"]["type"], ns::Value("cashier"));
  EXPECT_EQ(param["action"]["method"], ns::Value("main"));
  EXPECT_EQ(param["external_info"], ns::Value("partner=\"P\"&total_fee=\"1\""));
  EXPECT_EQ(param["app_key"], ns::Value(APPayKeys::kAppKey));
  EXPECT_EQ(param["pa"], ns::Value("(com.example.game;42)"));
  // For the client key and the device id only the length is fixed here, 10 and 24 characters;
  // their contents are not compared.
  EXPECT_EQ(param["new_client_key"].stringValue().size(), 10u);
  EXPECT_EQ(param["dvcid"].stringValue().size(), 24u);
  // Searching backwards from position 0 can match at index 0 alone, so this is a starts-with test.
  EXPECT_EQ(param["user_agent"].stringValue().rfind("Msp/", 0), 0u);

  // The update command's second and third arguments are the terminal id and client key.
  EXPECT_EQ(APEX::tid(), std::optional<std::string>("T1"));
  EXPECT_EQ(APEX::clientKey(), "CK1234567890");
  EXPECT_EQ(ns::UserDefaults::standardUserDefaults()->stringForKey(APPayKeys::kEndCode),
            std::optional<std::string>("E7"));

  // The next request carries the stored tid, and a nil order is sent as the empty text.
  gateway.script(GatewayReply::commands("js://wappay('u')"));
  // With no params argument in the command, the result has just the command and the url.
  EXPECT_EQ(pay(std::nullopt), wappay("u"));
  EXPECT_EQ(gateway.lastRequest().paramJson["tid"], ns::Value("T1"));
  EXPECT_EQ(gateway.lastRequest().paramJson["external_info"], ns::Value(""));
}

TEST_F(GatewayTest, ReplyShapes) {
  // The command sits under form, onload, name. The raw string needs its own delimiter because the
  // text contains a closing parenthesis followed by a quote, which would end a plain raw string
  // early.
  const std::string onload = R"j({"form":{"onload":{"name":"js://wappay('p')"}}})j";
  GatewayReply protoOnly;  // the first length covers the rest of the body exactly
  protoOnly.proto = onload;
  struct Case {
    const char* name;
    GatewayReply reply;
    bool busy;
  };
  // A frame is a five-digit decimal length, that many bytes of JSON, then a second length and the
  // sealed bytes. In "00002{}00008abcdefgh" the lengths are 2 and 8; "00099{}" promises 99 bytes
  // where 2 follow, and "001" is too short to hold a length at all. The last row has well-formed
  // commands, yet neither exit nor bogus is a route, so it ends busy too.
  std::vector<Case> cases = {
      {"sealed, gzipped", GatewayReply::sealed(onload, true), false},
      {"sealed, plain", GatewayReply::sealed(onload, false), false},
      // Commands come only from a frame's sealed part.
      {"plain JSON, no Msp-Gzip", GatewayReply::plain(R"({"data":{"params":)" + onload + "}}"),
       true},
      {"plain JSON without data/params", GatewayReply::plain(onload), true},
      {"proto part only", protoOnly, true},
      {"zero first length", GatewayReply::raw("00000{}", {{"Msp-Gzip", "true"}}), true},
      {"letters as first length", GatewayReply::raw("abcde{}", {{"Msp-Gzip", "true"}}), true},
      {"first length past the body", GatewayReply::raw("00099{}", {{"Msp-Gzip", "true"}}), true},
      {"shorter than a length", GatewayReply::raw("001", {{"Msp-Gzip", "true"}}), true},
      {"sealed part that does not open",
       GatewayReply::raw("00002{}00008abcdefgh", {{"Msp-Gzip", "true"}}), true},
      {"no command list", GatewayReply::sealed(R"({"form":{}})"), true},
      {"command list without a route", GatewayReply::commands("js://exit;bogus"), true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one processor and one gateway, so a broken reply must also leave both fit for
    // the next payment.
    gateway.script(c.reply);
    ns::Value result = pay(std::string("o"));
    if (c.busy) {
      expectBusy(result);
    } else {
      EXPECT_EQ(result, wappay("p"));
    }
  }
}

TEST_F(GatewayTest, UnopenableReplyIsTracked) {
  MQPTrackManager::shared()->transactionWillStart(std::string("trade_no=T1"));
  // The manager does its work in queued tasks. Waiting here makes sure the transaction is open
  // before the payment reports its decrypt error, which would otherwise have no log to land in.
  MQPTrackManager::shared()->waitForTasks();
  // Seven bytes are no whole cipher block: no key opens them (eight random bytes open under one
  // key in about 256, as padding that happens to read right).
  gateway.script(GatewayReply::raw("00002{}00007abcdefg", {{"Msp-Gzip", "true"}}));
  expectBusy(pay(std::string("o")));
  auto log = MQPTrackManager::shared()->currentLog();
  ASSERT_TRUE(log);
  // The log keeps its own brackets: parentheses in entries are stored full-width.
  EXPECT_NE(log->description().find("deCryptGzip（decrypt err）"), std::string::npos)
      << log->description();
}

TEST_F(GatewayTest, TidAndInfoRequests) {
  gateway.script(GatewayReply::commands("js://update('x','T9','CK9876543210')"));
  // This reply has an update and no wappay, so it tests that side effects are applied even when
  // the request as a whole ends in an error.
  ns::Value tid = await([&](auto cb) { processor->processGenTid(cb); });
  // The tid is stored, yet a reply without a route is still an error.
  expectBusy(tid);
  EXPECT_EQ(APEX::tid(), std::optional<std::string>("T9"));
  EXPECT_EQ(gateway.lastRequest().paramJson["action"]["method"], ns::Value("gentid"));

  // This request needs no command list: the caller gets the value found under st_sdk_config, here
  // the dictionary with interval 5.
  gateway.script(GatewayReply::sealed(R"({"st_sdk_config":{"interval":5}})"));
  ns::Value info = await([&](auto cb) { processor->processGetConfigInfo(cb); });
  EXPECT_EQ(info, (ns::Value(ns::Dictionary{{"interval", 5}})));
  testkit::GatewayRequest request = gateway.lastRequest();
  // The api version depends on the kind of request: 5.0.0 here, 4.9.0 for an order.
  EXPECT_EQ(request.proto["data"]["api_version"], ns::Value("5.0.0"));
  EXPECT_EQ(request.paramJson["action"]["type"], ns::Value("sdkConfig"));
  EXPECT_EQ(request.paramJson["action"]["method"], ns::Value("obtain"));
}

TEST_F(GatewayTest, AuthOrderText) {
  // The auth text given by the caller is kept at the front and the fixed login fields are appended
  // to it, joined with an ampersand, before it travels as external_info like an ordinary order.
  gateway.script(GatewayReply::commands("js://wappay('a')"));
  ns::Value result = await([&](auto cb) { processor->processAuthInfo("apiname=x", cb); });
  EXPECT_EQ(result, wappay("a"));
  EXPECT_EQ(gateway.lastRequest().paramJson["external_info"],
            ns::Value("apiname=x&view=wap&scope=kuaijie&login_goal=auth&prod_code=WAP_FAST_LOGIN"));
}

TEST_F(GatewayTest, NetworkFailuresReachTheCallerAndTheLog) {
  MQPTrackManager::shared()->transactionWillStart(std::string("trade_no=T1"));
  MQPTrackManager::shared()->waitForTasks();

  // The connection closes before any response header, so there is no HTTP status to judge and the
  // error comes from the transport's domain.
  Reply dropped;
  dropped.close = Reply::Close::BeforeHeaders;
  gateway.script(GatewayReply::fault(dropped));
  auto error = pay(std::string("o"))["error"].asObject<ns::Error>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), "NSURLErrorDomain");

  // Here a full HTTP response arrives, but with status 503. That is reported under the networking
  // library's domain, which lets a caller tell a refused request from a lost connection.
  gateway.script(GatewayReply::fault(Reply::text("down", "text/plain", 503)));
  error = pay(std::string("o"))["error"].asObject<ns::Error>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), "APNetworkingErrorDomain");

  std::string log = MQPTrackManager::shared()->currentLog()->description();
  // The variable error was reused, so the code looked for is that of the 503 failure, not of the
  // dropped connection. The parentheses are full-width because the log rewrites those inside
  // entries.
  EXPECT_NE(log.find("net（http err（" + std::to_string(error->code()) + "））"), std::string::npos)
      << log;
  EXPECT_NE(log.find(gateway.baseUrl() + "/mgw.htm"), std::string::npos) << log;
}

TEST_F(GatewayTest, PublicKeyRefreshResendsUnderTheNewKey) {
  // The client still holds an old key: the gateway cannot open the first request and hands out
  // its key; the resend is sealed under it.
  const std::string gatewayKey = gateway.publicKeyText();
  // Replaces the key saved by the fixture with the built-in one, for which this gateway has no
  // private half.
  APaySecurity::sharedSecurity()->savePublicKey(std::string(APaySecurity::builtInPublicKey()));
  gateway.script(GatewayReply::publicKey(gatewayKey));
  gateway.script(GatewayReply::commands("js://wappay('k')"));
  ns::LogCapture logged;
  EXPECT_EQ(pay(std::string("o")), wappay("k"));
  EXPECT_TRUE(logged.contains("public key replaced"));
  auto requests = gateway.requests();
  // Two requests for one payment: the caller saw a single wappay result and nothing of the refused
  // first attempt.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].openError, "");
  EXPECT_EQ(requests[1].openError, "");
  EXPECT_NE(requests[0].sessionKey, requests[1].sessionKey);
  EXPECT_EQ(APaySecurity::sharedSecurity()->publicKey(), gatewayKey);

  // A gateway that hands out a key on every reply gets a bounded number of resends.
  gateway.setDefault(GatewayReply::publicKey(gatewayKey));
  expectBusy(pay(std::string("o")));
  // The first payment took 2 requests. The second adds 1 first send and then kMaxKeyResends
  // resends, although the key handed out is the one already held; without the limit the exchange
  // would never end.
  EXPECT_EQ(gateway.requestCount(), 2u + 1u + APayProcessor::kMaxKeyResends);
}

TEST_F(GatewayTest, KeyRotationAndBadKeys) {
  // The gateway moves to a new key: the next payment is refused once, then goes through.
  gateway.rotateKey();
  const std::string rotated = gateway.publicKeyText();
  gateway.script(GatewayReply::publicKey(rotated));
  gateway.script(GatewayReply::commands("js://wappay('r')"));
  EXPECT_EQ(pay(std::string("o")), wappay("r"));
  EXPECT_EQ(APaySecurity::sharedSecurity()->publicKey(), rotated);

  // Keys that would not seal, or that come outside a frame, are never taken: the reply is a
  // re-key answer all the same, so the payment ends busy, nothing it carries runs, and the next
  // request is still sealed under the good key.
  const std::string bigKey = testkit::publicKeyText(*cc::RsaKey::generate(2048));
  // The sealed part is valid and would store T7 and E7 and return a wappay. Only the plain part is
  // then swapped for one with a refused key, which shows that the key answer takes precedence over
  // commands in the same frame.
  GatewayReply keyAndCommands =
      GatewayReply::commands("js://update('x','T7','CK7777777777');js://wappay('w')",
                             R"("end_code":"E7")");
  keyAndCommands.proto = R"({"data":{"params":{"public_key":"bm90IGEga2V5"}}})";
  struct Case {
    const char* name;
    GatewayReply reply;
  };
  // In the wrong-type row the length 00036 is the exact size of the JSON, so the frame itself is
  // sound and the refusal comes from public_key being the number 7 where text is expected.
  std::vector<Case> cases = {
      {"not a key", GatewayReply::publicKey("bm90IGEga2V5")},
      {"a 2048-bit key", GatewayReply::publicKey(bigKey)},
      {"a key of the wrong type", GatewayReply::raw(R"(00036{"data":{"params":{"public_key":7}}})",
                                                    {{"Msp-Gzip", "true"}})},
      {"a refused key beside commands", keyAndCommands},
      {"a good key in bare JSON",
       GatewayReply::plain(R"({"data":{"params":{"public_key":")" + rotated + "\"}}}")},
  };
  APaySecurity::sharedSecurity()->savePublicKey(rotated);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This row offers the rotated key, which the client already holds. Switching to the built-in
    // key first makes a wrongly accepted key visible as a change; otherwise the comparison below
    // would pass either way.
    if (std::string(c.name) == "a good key in bare JSON") {
      APaySecurity::sharedSecurity()->savePublicKey(std::string(APaySecurity::builtInPublicKey()));
    }
    const std::string before = APaySecurity::sharedSecurity()->publicKey();
    const std::size_t sent = gateway.requestCount();
    gateway.script(c.reply);
    expectBusy(pay(std::string("o")));
    EXPECT_EQ(gateway.requestCount(), sent + 1);  // no resend
    EXPECT_EQ(APaySecurity::sharedSecurity()->publicKey(), before);
  }
  // These were the side effects waiting in the sealed part of the row with commands. Neither may
  // have been applied.
  EXPECT_NE(APEX::tid(), std::optional<std::string>("T7"));
  EXPECT_NE(ns::UserDefaults::standardUserDefaults()->stringForKey(APPayKeys::kEndCode),
            std::optional<std::string>("E7"));
  // The last row left the built-in key in place, so the good one is put back before checking that
  // payments still work.
  APaySecurity::sharedSecurity()->savePublicKey(rotated);
  gateway.script(GatewayReply::commands("js://wappay('s')"));
  EXPECT_EQ(pay(std::string("o")), wappay("s"));
  EXPECT_EQ(gateway.lastRequest().openError, "");
}

TEST_F(GatewayTest, LogHostNeverReplacesTheGatewayKey) {
  const std::string gatewayKey = APaySecurity::sharedSecurity()->publicKey();
  // Replies for the log upload are scripted apart from those for payments. The key offered is a
  // real, freshly made one, so the refusal rests on who offers it.
  gateway.scriptLog(GatewayReply::publicKey(testkit::publicKeyText(*cc::RsaKey::generate(1024))));
  ns::LogCapture logged;
  ns::Value reply = await(
      [&](auto cb) { processor->processLog(MQPTrackManager::uploadRequest(MQPTrackModel()), cb); });
  EXPECT_TRUE(reply.isNil()) << "a re-key answer is not an accepted upload";
  EXPECT_EQ(APaySecurity::sharedSecurity()->publicKey(), gatewayKey);
  EXPECT_EQ(gateway.requestCount(), 1u);  // and the log is not sent again under it
  EXPECT_TRUE(logged.contains("log host offered a public key: refused"));
}

TEST_F(GatewayTest, AddressesComeFromTheBundle) {
  const std::string folder = bundleDir + "/PaylaneSDK.bundle";
  std::filesystem::create_directories(folder);
  auto configure = [&](const std::string& json) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. The reload on the next line would otherwise risk reading an empty or partial file.
    std::ofstream(folder + "/PaylaneConfig.json") << json;
    APayNetwork::reloadConfiguration();
  };
  // The configured gateway answers, with a trailing slash dropped.
  configure(R"({"gatewayBaseUrl":")" + gateway.baseUrl() + R"(/","logBaseUrl":"https://log.example"})");
  gateway.script(GatewayReply::commands("js://wappay('c')"));
  EXPECT_EQ(pay(std::string("o")), wappay("c"));
  // The fixture had set the log address by a call, yet the file's address shows here: a reload
  // drops addresses set before it.
  EXPECT_EQ(APayNetwork::logUrl(), "https://log.example/sdklog.do");

  // Plain http is taken to this machine only (the local world, tests), its host read as an
  // address: a name that only looks like one is somewhere else.
  struct Host {
    const char* host;
    bool loopback;
  };
  for (const Host& h :
       {Host{"localhost", true}, Host{"LocalHost", true}, Host{"127.0.0.1", true},
        Host{"127.255.255.254", true}, Host{"[::1]", true}, Host{"[0:0:0:0:0:0:0:1]", true},
        Host{"127.0.0.1.example", false}, Host{"127.example", false},
        Host{"localhost.example", false}, Host{"128.0.0.1", false}, Host{"1.127.0.0", false},
        Host{"[::2]", false}, Host{"[::ffff:7f00:1]", false}, Host{"0x7f000001", false}}) {
    SCOPED_TRACE(h.host);
    // Nothing is sent to port 9; the loop only looks at the addresses put together. An accepted
    // base is kept as written, so LocalHost keeps its capitals.
    const std::string base = std::string("http://") + h.host + ":9";
    configure(R"({"gatewayBaseUrl":")" + base + R"(","logBaseUrl":")" + base + R"("})");
    // The parentheses around the choice matter: addition binds tighter than the conditional, so
    // without them the path would be added to the default address alone.
    EXPECT_EQ(APayNetwork::defaultGatewayUrl(),
              (h.loopback ? base : std::string(APayNetwork::kDefaultGatewayBaseUrl)) + "/mgw.htm");
    EXPECT_EQ(APayNetwork::logUrl(),
              (h.loopback ? base : std::string(APayNetwork::kDefaultLogBaseUrl)) + "/sdklog.do");
  }

  // Plain http elsewhere, other schemes and values that are no address are refused, each with a
  // line that says which; a file that does not parse gives the loopback ones as well.
  struct Case {
    const char* json;
    std::vector<std::string> refused;
  };
  const Case cases[] = {
      {R"({"gatewayBaseUrl":"http://gw.example","logBaseUrl":"http://10.0.0.1:80/"})",
       {R"(gatewayBaseUrl "http://gw.example" refused)", R"(logBaseUrl "http://10.0.0.1:80" refused)"}},
      {R"({"gatewayBaseUrl":"ftp://x","logBaseUrl":7})",
       {R"(gatewayBaseUrl "ftp://x" refused)", R"(logBaseUrl "7" refused)"}},
      {"{not json", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Created anew for each row and before the reload, so it holds the lines of this configuration
    // and not those of the rows before it.
    ns::LogCapture logged;
    configure(c.json);
    EXPECT_EQ(APayNetwork::defaultGatewayUrl(),
              std::string(APayNetwork::kDefaultGatewayBaseUrl) + "/mgw.htm");
    EXPECT_EQ(APayNetwork::logUrl(), std::string(APayNetwork::kDefaultLogBaseUrl) + "/sdklog.do");
    for (const auto& line : c.refused) EXPECT_TRUE(logged.contains(line)) << line;
    // A file that cannot be parsed has no values to refuse, so the defaults are used without a
    // refusal line.
    if (c.refused.empty()) {
      EXPECT_FALSE(logged.contains("refused"));
    }
  }
  // A caller's address wins over the file.
  APayNetwork::setLogBaseUrl(gateway.baseUrl());
  EXPECT_EQ(APayNetwork::logUrl(), gateway.baseUrl() + "/sdklog.do");
}

TEST_F(GatewayTest, TwoRequestsOfAKindEachGetTheirOwnReply) {
  // Replies to the order method are held back so that both payments are under way at once. If they
  // ran one after the other, mixed-up callbacks could not show.
  gateway.holdReplies("main");
  gateway.script(GatewayReply::commands("js://wappay('first')"));
  gateway.script(GatewayReply::commands("js://wappay('second')"));
  // Lists, not single strings, so that a callback that comes twice or to the wrong caller is seen
  // in the comparison.
  std::vector<std::string> firstGot, secondGot;
  processor->processOrder(std::string("1"),
                          [&](const ns::Value& r) { firstGot.push_back(r["url"].stringValue()); });
  // Waiting for the first request before sending the second fixes their order of arrival, and with
  // it which scripted reply belongs to which payment.
  ASSERT_TRUE(gateway.waitForRequests(1));
  processor->processOrder(std::string("2"),
                          [&](const ns::Value& r) { secondGot.push_back(r["url"].stringValue()); });
  ASSERT_TRUE(gateway.waitForRequests(2));
  gateway.releaseHeld();
  ASSERT_TRUE(ns::RunLoop::main()->runUntil(
      [&] { return firstGot.size() + secondGot.size() == 2; }, 10s));
  EXPECT_EQ(firstGot, std::vector<std::string>{"first"});
  EXPECT_EQ(secondGot, std::vector<std::string>{"second"});
}

TEST_F(GatewayTest, LogUploadThroughTheTracking) {
  auto manager = MQPTrackManager::shared();
  // The tracking manager sends its logs through this processor, so the upload passes through the
  // same sealing as a payment, but to the log address.
  manager->setLogProcessor(processor->logProcessor());
  manager->transactionWillStart(std::string("trade_no=T5"));
  manager->onTrackBizError(std::string("biz(code)"), std::string("detail text"));
  manager->transactionDidFinish();
  manager->waitForTasks();
  // Both conditions are needed: the gateway counts the request before the client has dealt with
  // the reply, and an empty task list alone could also mean that no upload had begun.
  ASSERT_TRUE(ns::RunLoop::main()->runUntil(
      [&] { return gateway.requestCount() == 1 && manager->uploadTasks().empty(); }, 10s));

  testkit::GatewayRequest request = gateway.lastRequest();
  EXPECT_EQ(request.path, "/sdklog.do");
  EXPECT_EQ(request.openError, "");
  EXPECT_EQ(request.header("Msp-Gzip"), "true");
  // The cashier's routing headers belong to the payment address and must be absent here; the plain
  // part of the frame names the log call instead.
  EXPECT_FALSE(testkit::hasHeader(request.headers, "Operation-Type"));
  EXPECT_FALSE(testkit::hasHeader(request.headers, "AppId"));
  EXPECT_EQ(request.proto["data"]["api_name"], ns::Value("/sdk/log"));
  EXPECT_NE(request.param.find("biz（code）"), std::string::npos);

  // A failed upload calls back with the error.
  gateway.scriptLog(GatewayReply::fault(Reply::text("no", "text/plain", 500)));
  ns::Value reply = await(
      [&](auto cb) { processor->processLog(MQPTrackManager::uploadRequest(MQPTrackModel()), cb); });
  EXPECT_TRUE(reply["error"].asObject<ns::Error>());
}

TEST_F(GatewayTest, LoadingOverlayOnlyForPayments) {
  testkit::UiDriver ui;
  auto window = ui.showWindow();
  gateway.setDefault(GatewayReply::commands("js://wappay('u')"));
  // Each flag starts as the opposite of what is expected, so a callback that never sets it makes
  // the test fail.
  bool shownDuringPay = false, shownDuringTid = true;
  await([&](auto cb) {
    // The callback is captured by copy because it is a parameter of the outer lambda, which has
    // returned by the time the reply arrives. The flags live in the test body and can be captured
    // by reference.
    processor->processOrder(std::string("o"), [&, cb](const ns::Value& r) {
      shownDuringPay = APayLoadView::currentLoadView() != nullptr;
      cb(r);
    });
  });
  // The overlay is still up while the callback runs, so pending UI work is finished before
  // checking that it has gone. This also keeps it from being counted in the tid request that
  // follows.
  ui.settle();
  EXPECT_TRUE(shownDuringPay);
  EXPECT_EQ(APayLoadView::currentLoadView(), nullptr);  // hidden after the callback
  await([&](auto cb) {
    processor->processGenTid([&, cb](const ns::Value& r) {
      shownDuringTid = APayLoadView::currentLoadView() != nullptr;
      cb(r);
    });
  });
  EXPECT_FALSE(shownDuringTid);
}

TEST(GatewayProtocol, RequestCarriesTheEmptyMspParam) {
  // The given headers do not include Content-Type, so the value checked below is supplied by the
  // builder itself.
  ns::UrlRequest request = APayNetwork::requestWithUrl(
      "https://gw.example/mgw.htm", ns::Dictionary{{"Msp-Param", ""}, {"Version", "2.0"}},
      ns::dataFromString("frame"));
  EXPECT_EQ(request.HTTPMethod(), "POST");
  EXPECT_EQ(request.timeoutInterval(), 30);
  EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"),
            std::optional<std::string>("application/octet-stream"));
  // An absent header would give an empty optional. Comparing with a present but empty string
  // proves that the blank header is set and not dropped.
  EXPECT_EQ(request.valueForHTTPHeaderField("Msp-Param"), std::optional<std::string>(""));
  EXPECT_EQ(request.valueForHTTPHeaderField("Version"), std::optional<std::string>("2.0"));
  EXPECT_EQ(request.HTTPBody(), ns::dataFromString("frame"));
}

// Pure parts of the protocol: no gateway needed.

TEST(GatewayCommands, SingleCommands) {
  // The third openweb argument is base64 of a JSON object, which comes out decoded under
  // ap_h5_options.
  const std::string options = ns::base64::encode(std::string(R"({"full":"1"})"));
  struct Case {
    std::string text;
    ns::Value expected;
  };
  // Commands are cut at single quotes, so n quoted arguments give 2n + 1 pieces. Six confirm
  // arguments make 13; five make 11, and six with a stray quote make 14, and both are refused.
  // Openweb is more lenient: options that do not decode are left out while the url and title are
  // kept. A refused command gives nil.
  std::vector<Case> cases = {
      {"js://wappay('u')", ns::Dictionary{{"command", "wappay"}, {"url", "u"}}},
      {"js://wappay('u','p')",
       ns::Dictionary{{"command", "wappay"}, {"url", "u"}, {"params", "p"}}},
      {"js://wappay('u','p','q')", {}},
      {"js://update('a','b')", {}},
      {"js://confirm('t','m','o','c','e')", {}},        // 11 pieces
      {"js://confirm('t','m','o','c','e','f')x'", {}},  // 14 pieces
      {"js://exit", ns::Dictionary{{"command", "exit"}}},
      {"js://download",
       ns::Dictionary{{"command", "download"}, {"url", APayProcessor::walletStoreUrl()}}},
      {"js://download(https://d/app)",
       ns::Dictionary{{"command", "download"}, {"url", "https://d/app"}}},
      {"loc:openweb('w')", ns::Dictionary{{"command", "h5pay"}, {"url", "w"}}},
      {"loc:openweb('w','T')",
       ns::Dictionary{
           {"command", "h5pay"}, {"url", "w"}, {"params", ns::Dictionary{{"title", "T"}}}}},
      {"loc:openweb('w','T','" + options + "')",
       ns::Dictionary{
           {"command", "h5pay"},
           {"url", "w"},
           {"params",
            ns::Dictionary{{"title", "T"}, {"ap_h5_options", ns::Dictionary{{"full", "1"}}}}}}},
      {"loc:openweb('w','T','not base64!')",
       ns::Dictionary{
           {"command", "h5pay"}, {"url", "w"}, {"params", ns::Dictionary{{"title", "T"}}}}},
      {"loc:openweb", {}},
      {"js://other('a')", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(APayProcessor::processJSCommand(c.text), c.expected) << c.text;
  }
}

TEST(GatewayCommands, ConfirmActionsAndLastRouteWins) {
  // The confirm comes after a wappay and replaces it, since the later route wins. Its fifth
  // argument is itself a command and arrives parsed, while the sixth is not one and stays plain
  // text.
  ns::Value confirm = APayProcessor::analyseJSCommand(
      "js://wappay('early');js://confirm('t','m','ok','no','js://exit','later')");
  EXPECT_EQ(confirm["command"], ns::Value("confirm"));
  EXPECT_EQ(confirm["confirm_param"]["ok_action"],
            (ns::Value(ns::Dictionary{{"command", "exit"}})));
  EXPECT_EQ(confirm["confirm_param"]["cancel_action"], ns::Value("later"));
  EXPECT_EQ(confirm["confirm_param"]["title"], ns::Value("t"));

  EXPECT_EQ(
      APayProcessor::analyseJSCommand("js://confirm('t','m','o','c','a','b');js://wappay('z')"),
      (ns::Value(ns::Dictionary{{"command", "wappay"}, {"url", "z"}})));
  // Both commands parse when given alone, as SingleCommands shows, but neither counts as a route
  // in a list, so the result is nil.
  EXPECT_TRUE(APayProcessor::analyseJSCommand("js://exit;js://download").isNil());
}

TEST(GatewayProtocol, ZipTypeFromHeaders) {
  struct Case {
    ns::HttpHeaders headers;
    APZipType expected;
  };
  auto headers = [](std::vector<std::pair<std::string, std::string>> fields) {
    ns::HttpHeaders h;
    for (auto& [n, v] : fields) h.add(n, v);
    return h;
  };
  // The result is 0 without the header, 1 when it is present but not true, and 2 when it is true.
  // The header's name matches in any case, and the value 1 counts as true just as the word does.
  std::vector<Case> cases = {
      {headers({}), 0},
      {headers({{"Content-Type", "x"}}), 0},
      {headers({{"MSP-GZIP", "true"}}), 2},
      {headers({{"msp-gzip", "1"}}), 2},
      {headers({{"Msp-Gzip", "false"}}), 1},
      {headers({{"Msp-Gzip", "no"}}), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(APayProcessor::getZipTypeFromHeader(c.headers), c.expected);
}

TEST(GatewayProtocol, SessionKeysAndGzip) {
  // Keys differ from call to call, so one sample could pass by luck; 200 keys of 24 characters put
  // 4800 characters through the check. The bytes after the key must be zero up to the full size of
  // the structure.
  for (int i = 0; i < 200; ++i) {
    APTaskInfoData info = APayProcessor::makeSessionKey();
    std::string key = info.sessionKey();
    ASSERT_EQ(key.size(), 24u);
    EXPECT_EQ(key.find('x'), std::string::npos);
    for (std::size_t b = 24; b < APTaskInfoData::kSize; ++b) EXPECT_EQ(info.bytes[b], 0);
  }
  // Empty input is refused in both directions, and bytes that are not gzip give no value instead
  // of partial output.
  EXPECT_FALSE(APayProcessor::gzipCompressWithData({}));
  EXPECT_FALSE(APayProcessor::gzipDecompressWithData({}));
  EXPECT_FALSE(APayProcessor::gzipDecompressWithData(ns::dataFromString("not gzip")));
  ns::Data text = ns::dataFromString(std::string(50000, 'a'));
  EXPECT_EQ(APayProcessor::gzipDecompressWithData(*APayProcessor::gzipCompressWithData(text)),
            text);
  // A reply that inflates past what the gateway ever sends is refused, not unpacked.
  ns::Data big(APayProcessor::kMaxReplyInflated + 1, 0);
  EXPECT_FALSE(APayProcessor::gzipDecompressWithData(*APayProcessor::gzipCompressWithData(big)));
  // One byte less is exactly the limit, and that is still accepted. Together the two checks pin
  // down the boundary, which matters because a run of zeros packs very small and the compressed
  // size says little about the result.
  big.pop_back();
  EXPECT_TRUE(APayProcessor::gzipDecompressWithData(*APayProcessor::gzipCompressWithData(big)));
}

// Uses the base fixture directly, since the header is worked out from the bundle's property list
// and no server takes part.
class GatewayAppIdTest : public paytest::PayTest {};

TEST_F(GatewayAppIdTest, AppIdFromTheBundle) {
  struct Case {
    std::string plist;
    std::string expected;
  };
  // The part after the last dot is put in upper case, and an identifier without dots is used
  // whole. When that part is empty, either because the identifier is empty or because it ends in a
  // dot, the fixed name PAYLANESDK stands in for it.
  std::vector<Case> cases = {
      {"<key>CFBundleIdentifier</key><string>a.b.myGame</string>", "MYGAME"},
      {"<key>CFBundleIdentifier</key><string>nodots</string>", "NODOTS"},
      {"<key>CFBundleIdentifier</key><string></string>", "PAYLANESDK"},
      {"<key>CFBundleIdentifier</key><string>a.b.</string>", "PAYLANESDK"},
  };
  for (const auto& c : cases) {
    writeInfoPlist(c.plist);
    EXPECT_EQ(APayProcessor::appIdHeader(), c.expected) << c.plist;
  }
}

}  // namespace
