/*
 * Sends requests over a real local connection to a scripted fake server and checks both what the
 * server received and what the caller was told. Parameters travel from the caller, the device
 * profile and the platform plugin into one encoded form; the answer comes back through the run
 * loop as one success or failure callback. A success means only that JSON arrived, and the
 * envelope class then reads the server's own code out of it. The tests therefore pump the loop
 * until an outcome is counted before they look at anything. The encoding and envelope tests need
 * no server and call the classes directly.
 */
#include <gtest/gtest.h>

#include "gamesdk/SHttpEntityBase.h"
#include "gamesdk/SHttpUtils.h"
#include "gamesdk/SLoginVerify.h"
#include "gamesdk/SPayOrder.h"
#include "platform/foundation/Describe.h"
#include "gamesdk/SPluginManager.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/UrlError.h"
#include "tests/gamesdk/server_road_helpers.h"

namespace {

using namespace std::chrono_literals;
using ns::Dictionary;
using ns::Value;
using testkit::FakeGameServer;
using testkit::Reply;

// Every callback a request delivers.
struct Outcome {
  int successes = 0;
  int failures = 0;
  Value json;
  SErrorPtr error;
  // Waiting for a total above zero ends at the first callback; a duplicate shows up only if the
  // loop runs on afterwards.
  int total() const { return successes + failures; }
  // The callbacks capture this object's address, so an Outcome must stay in place until its
  // request can no longer deliver.
  SRequestSuccess onSuccess() {
    return [this](const SRequestPtr&, const Value& v) { ++successes, json = v; };
  }
  SRequestFailure onFailure() {
    return [this](const SRequestPtr&, const SErrorPtr& e) { ++failures, error = e; };
  }
};

class RequestTest : public ::testing::Test {
 protected:
  roadtest::World world;

  // Sends one request, waits for its callback and returns the form the server saw. Clearing the
  // server's log at the end lets a test call this repeatedly, since each call expects a form count
  // of exactly 1. The checks are EXPECTs because gtest's ASSERT macros cannot be used in a
  // function that returns a value.
  FakeGameServer::Form sendAndReceive(const std::string& path, const Dictionary& params) {
    Outcome out;
    SHttpUtils::requestWithPath(path, params, out.onSuccess(), out.onFailure());
    EXPECT_TRUE(world.runUntil([&] { return out.total() > 0; }));
    EXPECT_EQ(world.server.formCount(), 1u);
    auto form = world.server.forms().back();
    world.server.clearLog();
    return form;
  }
};

TEST_F(RequestTest, PublicParametersGoOutInOrderWithTheDeviceValues) {
  // Both channel ids are given on purpose: the expected chid of "c-77" shows that customChannelId
  // takes precedence over s_channel_id.
  world.plugin->sdkParams = Dictionary{{"customChannelId", "c-77"}, {"s_channel_id", "s-1"},
                                       {"apple_id", "1234567"}, {"qn_app_key", "qk"}};
  world.plugin->customParams = Dictionary{{"extra", "1"}};
  auto form = sendAndReceive("login", Dictionary{{"role", "x"}});

  EXPECT_EQ(form.method, "POST");
  EXPECT_EQ(form.target, "/api/vezover2/lumora/login");
  std::vector<std::string> order = {
      "role",      "vname",      "vcode",   "vcc",      "vhc",      "os_platform", "app_identifier",
      "app_name",  "udid",       "idfa",    "idfv",     "mac",      "cip",         "device",
      "os_vname",  "os_vcode",   "resolution", "net_env", "net_market", "os_brand", "lang",
      "extra",     "timestamp",  "chid",    "appleid",  "appkey"};
  // Comparing the whole list catches a missing, extra or moved name. The caller's "role" comes
  // first, then the device values, the plugin's custom "extra", the timestamp, and last the values
  // taken from the SDK parameters.
  EXPECT_EQ(form.names(), order);
  std::pair<const char*, const char*> expected[] = {
      {"vname", "1.4.0"},
      {"vcode", "140"},
      {"vcc", "3.3"},
      {"vhc", "2.9"},
      {"os_platform", "ios"},
      {"app_identifier", "com.example.game"},
      {"app_name", "游戏 Demo"},
      {"udid", "11111111-2222-3333-4444-555555555555"},
      {"idfa", "11111111-2222-3333-4444-555555555555"},
      {"idfv", "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"},
      {"mac", "02:1A:2B:3C:4D:5E"},
      {"cip", "192.168.1.23"},
      {"device", "iPhone12,1"},
      {"os_vname", "14.2"},
      {"os_vcode", "14.2"},
      {"resolution", "414.0*896.0"},
      {"net_env", "wifi"},
      {"net_market", "中国联通"},
      {"os_brand", "Apple"},
      {"lang", "zh-cn"},
      {"chid", "c-77"},
      {"appleid", "1234567"},
      {"appkey", "qk"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(form.value(name), value) << name;
  // The timestamp depends on the clock, so only its form is checked. A missing one turns into an
  // empty string and fails the next check.
  auto timestamp = form.value("timestamp").value_or("");
  EXPECT_FALSE(timestamp.empty());
  EXPECT_EQ(timestamp.find_first_not_of("0123456789"), std::string::npos) << timestamp;
}

// The app's own bundle: every request names the app and its version.
TEST_F(RequestTest, TheShippedBundleNamesTheAppInEveryRequest) {
  // The bundle is swapped after the fixture has built its world, yet the request carries the new
  // values, so they are not fixed when the world is set up.
  gamesdktest::ScopedMainBundle shipped(gamesdktest::resourcesFolder());
  auto form = sendAndReceive("init", {});
  EXPECT_EQ(form.value("vname"), "1.0.0");
  EXPECT_EQ(form.value("vcode"), "1");
  EXPECT_EQ(form.value("app_identifier"), "com.vezover2.game");
  EXPECT_EQ(form.value("app_name"), "VezovER2");
}

TEST_F(RequestTest, CallerValuesAndMissingSources) {
  // A public parameter replaces the caller's; a caller's timestamp wins; absent sources are left out.
  auto profile = roadtest::testProfile();
  // With no carrier, net_market must be missing from the form altogether, not sent as an empty
  // value.
  profile.carrier.reset();
  dev::DeviceProfile::setCurrent(profile);
  // Without a customChannelId, chid falls back to s_channel_id.
  world.plugin->sdkParams = Dictionary{{"s_channel_id", "s-1"}};
  // The two caller values meet opposite rules: "Other" is replaced by the device's "Apple", while
  // the timestamp "42" is kept.
  auto form = sendAndReceive("order", Dictionary{{"os_brand", "Other"}, {"timestamp", "42"}});
  EXPECT_EQ(form.value("os_brand"), "Apple");
  EXPECT_EQ(form.value("timestamp"), "42");
  EXPECT_EQ(form.value("chid"), "s-1");
  EXPECT_FALSE(form.value("net_market"));
  EXPECT_FALSE(form.value("appleid"));

  // Nil SDK parameters must not stop the request; the fields drawn from them are just left out.
  world.plugin->sdkParams = Value();
  world.plugin->key.reset();
  form = sendAndReceive("init", {});
  EXPECT_EQ(form.target, "/api/vezover2//init") << "an empty platform key leaves two slashes";
  EXPECT_FALSE(form.value("chid"));
}

// Values are escaped byte by byte over their UTF-8 form, with uppercase hex digits. "é" is the two
// bytes C3 A9 and becomes %C3%A9, and a space becomes %20 rather than a plus sign. Letters, digits
// and ~ . _ - pass through unchanged.
TEST(RequestEncoding, ValuesAreEncodedBytewiseKeysAreNot) {
  struct Case {
    std::string in, out;
  } cases[] = {{"x y", "x%20y"},     {"a+b", "a%2Bb"},   {"a&b=c", "a%26b%3Dc"},
               {"~._-Az09", "~._-Az09"}, {"é", "%C3%A9"}, {"中文", "%E4%B8%AD%E6%96%87"},
               {"50%off", "50%25off"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(SRequest::urlEncoded(c.in), c.out) << c.in;
  EXPECT_EQ(SRequest::dic2HttpStr(Dictionary{{"a", "x y"}, {"b", 5}}), "a=x%20y&b=5");
  // The key "k&=" goes out raw, so a name holding & or = would be split differently by the
  // receiver. Parameter names must avoid those characters.
  EXPECT_EQ(SRequest::dic2HttpStr(Dictionary{{"k&=", "v"}}), "k&==v");
  EXPECT_EQ(SRequest::dic2HttpStr({}), "");
}

TEST_F(RequestTest, FormRoundTripsThroughTheServer) {
  Dictionary params{{"space", "a b"}, {"plus", "1+1"}, {"amp", "x&y"}, {"tilde", "~"},
                    {"cjk", "角色名"}};
  Outcome out;
  // The final false leaves out the public parameters, so the body holds exactly these five pairs
  // and can be compared as a whole.
  SHttpUtils::requestWithHttpMethodURL(SRequest::POST, world.server.url("role"), params,
                                       out.onSuccess(), out.onFailure(), false);
  ASSERT_TRUE(world.runUntil([&] { return out.total() > 0; }));
  auto sent = world.server.server().lastRequest();
  EXPECT_EQ(sent.body, "space=a%20b&plus=1%2B1&amp=x%26y&tilde=~&cjk=%E8%A7%92%E8%89%B2%E5%90%8D");
  auto form = world.server.forms().back();
  // The encoded body was checked above; this confirms that decoding it gives back the original
  // text, including the plus sign and the Chinese characters.
  for (const auto& [key, value] : params) EXPECT_EQ(form.value(key), *value.asString()) << key;
}

TEST_F(RequestTest, GetWithoutParametersEndsInQuestionMark) {
  Outcome out;
  // The question mark is appended even when there is nothing to put after it, and the expected
  // target pins that down.
  SHttpUtils::requestWithHttpMethodURL(SRequest::GET, world.server.url("login"), {},
                                       out.onSuccess(), out.onFailure(), false);
  ASSERT_TRUE(world.runUntil([&] { return out.total() > 0; }));
  EXPECT_EQ(world.server.server().lastRequest().target, "/api/vezover2/lumora/login?");
}

// An answer with errno 30001 still counts as a success callback, because readable JSON arrived;
// the refusal shows only in the envelope. The failure callback is for answers that are no JSON, an
// empty body or a dropped connection.
TEST_F(RequestTest, EachOutcomeGivesExactlyOneCallback) {
  struct Case {
    const char* name;
    Reply reply;
    int successes, failures;
    long long envelopeCode;
  } cases[] = {
      {"errno 0", FakeGameServer::envelope(0, "ok", R"({"uid":"9"})"), 1, 0, 0},
      {"errno 30001", FakeGameServer::envelope(30001, "停止"), 1, 0, 30001},
      {"non-JSON 502", FakeGameServer::badGateway(), 0, 1, 0},
      {"empty body", Reply::text("", "text/plain", 200), 0, 1, 0},
      {"closed", [] { Reply r; r.close = Reply::Close::BeforeHeaders; return r; }(), 0, 1, 0},
  };
  for (auto& c : cases) {
    world.server.answer("login", c.reply);
    Outcome out;
    SHttpUtils::requestWithPath("login", {}, out.onSuccess(), out.onFailure());
    ASSERT_TRUE(world.runUntil([&] { return out.total() > 0; })) << c.name;
    // The wait ends at the first callback. Running the loop until it is idle gives a second,
    // unwanted callback the chance to be counted.
    ns::RunLoop::main()->runUntilIdle();
    EXPECT_EQ(out.successes, c.successes) << c.name;
    EXPECT_EQ(out.failures, c.failures) << c.name;
    if (c.successes) {
      SHttpEntityBase envelope(out.json);
      EXPECT_EQ(envelope.code(), c.envelopeCode) << c.name;
      EXPECT_EQ(envelope.success(), c.envelopeCode == 0) << c.name;
    } else {
      ASSERT_TRUE(out.error) << c.name;
      // A failure must carry some text; an absent message is treated like an empty one and fails
      // here.
      EXPECT_FALSE(out.error->message().value_or("").empty()) << c.name;
    }
  }
}

TEST_F(RequestTest, TimeoutFailsOnceAndCancelDeliversNothing) {
  Reply slow = FakeGameServer::envelope(0, "ok");
  // The delay of 1.5 s is well beyond the 0.3 s timeout set below, so the request gives up before
  // the answer is sent.
  slow.delay = 1500ms;
  world.server.answer("login", slow);

  Outcome timedOut;
  auto request = std::make_shared<SRequest>(SRequest::POST, world.server.url("login"), Dictionary{},
                                            timedOut.onSuccess(), timedOut.onFailure());
  EXPECT_EQ(request->timeoutInterval(), 30.0);
  request->setTimeoutInterval(0.3);
  request->asyncExecute();
  request.reset();  // the running connection keeps it
  ASSERT_TRUE(world.runUntil([&] { return timedOut.total() > 0; }));
  EXPECT_EQ(timedOut.failures, 1);
  // -1001 is the URL loading system's code for a timeout.
  EXPECT_EQ(timedOut.error->code(), -1001);

  Outcome cancelled;
  // Drops the form of the timed-out request, so that the wait below for one form can be met only
  // by the second request.
  world.server.clearLog();
  auto second = SHttpUtils::requestWithPath("login", {}, cancelled.onSuccess(), cancelled.onFailure());
  // Cancelling only after the server holds the form makes sure that a request already under way is
  // cancelled, not one that never left.
  ASSERT_TRUE(world.server.waitForForms(1, 5s));
  second->cancel();
  // The cancelled connection lets the request go once its transport has reported the end: after
  // that, and what was already queued on the loop, nothing more can reach the callbacks.
  std::weak_ptr<SRequest> ended = second;
  second.reset();
  ASSERT_TRUE(world.runUntil([&] { return ended.expired(); }));
  ns::RunLoop::main()->runUntilIdle();
  EXPECT_EQ(cancelled.total(), 0);
  // Checked again at the end, after the loop has run further, to show that the timed-out request
  // did not deliver a second time.
  EXPECT_EQ(timedOut.total(), 1);
}

// Whether the server can have acted on a request: an answer keeps its status, and only a failure
// before the request left the device says it cannot.
TEST_F(RequestTest, AFailureTellsWhetherTheRequestCanHaveReachedTheServer) {
  std::string refusedUrl;
  {
    // The server lives only in this block. Its address outlasts it, and connecting there is
    // refused because nobody listens any more.
    testkit::FakeServer gone;
    refusedUrl = gone.url("/api/order");
  }
  Reply cut;
  cut.close = Reply::Close::BeforeHeaders;
  struct Case {
    const char* name;
    std::optional<Reply> reply;  // none: the refused address
    int status;
    bool beforeSending;
  };
  // Status and sending are separate facts. A 500 with a body reports 500, while a dropped
  // connection and a malformed reply both report 0 although the request did go out. Only the
  // refused connection counts as failed before sending.
  const Case cases[] = {
      {"an envelope with an error status", Reply::json(R"({"errno":0})", 500), 500, false},
      {"the connection dropped after the request went out", cut, 0, false},
      {"a reply that is not HTTP", Reply::rawBytes("HTTP/1.1 OK\r\n\r\n"), 0, false},
      {"a refused connection", std::nullopt, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.reply) world.server.answer("order", *c.reply);
    Outcome out;
    auto request = std::make_shared<SRequest>(
        SRequest::POST, c.reply ? world.server.url("order") : refusedUrl, Dictionary{{"a", "1"}},
        out.onSuccess(), out.onFailure());
    request->asyncExecute();
    ASSERT_TRUE(world.runUntil([&] { return out.total() > 0; }));
    EXPECT_EQ(request->statusCode(), c.status);
    EXPECT_EQ(request->failedBeforeSending(), c.beforeSending);
    if (!c.reply) {
      // -1004 is the code for being unable to connect to the host.
      EXPECT_EQ(out.error->code(), -1004);
    }
  }

  // Failures the loopback cannot produce: the transport's mark decides, not the code.
  const std::pair<ns::ErrorPtr, bool> errors[] = {
      // After a server answered a hop (a redirect followed), not even its own cancel's code.
      {ns::makeUrlError(-1004, "", ns::UrlSending::Answered), false},
      {ns::makeUrlError(-999, "", ns::UrlSending::Answered), false},
      {ns::makeUrlError(-999, "", ns::UrlSending::NotSent), true},   // a trust check given up on
      {ns::makeUrlError(-1202, "", ns::UrlSending::NotSent), true},  // an untrusted certificate
      {ns::makeUrlError(-1002, "", ns::UrlSending::Sent), false},
      {ns::makeUrlError(-1004, ""), false},  // unmarked: nothing says it never left
      {std::make_shared<ns::Error>("NSCocoaErrorDomain", 3840), false},  // a body that is no JSON
  };
  // The same code can give either result: -999 is before sending when marked NotSent but not when
  // marked Answered. An unmarked -1004 gives false, since claiming that a request never left needs
  // positive evidence; a caller that resends on a wrong claim could place an order twice.
  for (const auto& [error, before] : errors)
    EXPECT_EQ(SRequest::isBeforeSending(*error), before) << error->domain() << " " << error->code();
}

TEST_F(RequestTest, NoPlatformPluginRaisesRequest) {
  // The fixture's world supplies a platform plugin, so it has to be taken out first.
  SPluginManager::getInstance()->setPlugins({});
  // The exception comes with and without public parameters, so the plugin is required even when
  // none of its parameters are asked for.
  for (bool addPublic : {true, false}) {
    try {
      SHttpUtils::requestWithHttpMethodURL(SRequest::POST, world.server.url("login"), {}, nullptr,
                                           nullptr, addPublic);
      // Reached only if the call returns normally, which would otherwise let the test pass without
      // checking anything.
      ADD_FAILURE() << "no exception";
    } catch (const ns::Exception& e) {
      EXPECT_EQ(e.name(), "request");
      EXPECT_EQ(e.reason(), "SPluginPlatform instance is nil");
    }
  }
  // The exception has to come before anything is sent, so neither attempt may leave a form at the
  // server.
  EXPECT_EQ(world.server.formCount(), 0u);
}

// How an answer reads, and whether it is the server's envelope at all (an errno that is a whole
// number or its text): what reads as code 0 without one is no word of the server's.
TEST(HttpEntityBase, EnvelopeFromAnswers) {
  // The code and the envelope flag are judged separately. The text "1.5" reads as code 1 and 0.5
  // as code 0, yet neither is an envelope, while the double 2.0 is whole and counts as one. An
  // answer that is not an object gives code -1 with "Parse error".
  struct Case {
    const char* name;
    Value response;
    bool success;
    long long code;
    std::optional<std::string> message;
    bool hasData;
    bool envelope;
  } cases[] = {
      {"empty object", Dictionary{}, true, 0, std::nullopt, false, false},
      {"text errno", Dictionary{{"errno", "30002"}, {"errmsg", "更新"}}, false, 30002, "更新", false,
       true},
      {"negative text errno", Dictionary{{"errno", "-3"}}, false, -3, std::nullopt, false, true},
      {"data object", Dictionary{{"errno", 0}, {"data", Dictionary{{"a", 1}}}}, true, 0, std::nullopt,
       true, true},
      {"data not an object", Dictionary{{"errno", 0}, {"data", ns::Array{1, 2}}}, true, 0,
       std::nullopt, false, true},
      {"null errno", Dictionary{{"errno", ns::Null()}, {"data", Dictionary{{"a", 1}}}}, true, 0,
       std::nullopt, true, false},
      {"errno true", Dictionary{{"errno", true}}, false, 1, std::nullopt, false, false},
      {"errno a word", Dictionary{{"errno", "ok"}}, true, 0, std::nullopt, false, false},
      {"errno a fraction", Dictionary{{"errno", 0.5}}, true, 0, std::nullopt, false, false},
      {"empty text errno", Dictionary{{"errno", ""}}, true, 0, std::nullopt, false, false},
      {"errno a bare minus", Dictionary{{"errno", "-"}}, true, 0, std::nullopt, false, false},
      {"errno a fraction in text", Dictionary{{"errno", "1.5"}}, false, 1, std::nullopt, false, false},
      {"errno a signed text", Dictionary{{"errno", "+0"}}, true, 0, std::nullopt, false, false},
      {"errno text with a space", Dictionary{{"errno", " 0"}}, true, 0, std::nullopt, false, false},
      {"errno false", Dictionary{{"errno", false}}, true, 0, std::nullopt, false, false},
      {"errno a whole double", Dictionary{{"errno", 2.0}}, false, 2, std::nullopt, false, true},
      {"array answer", ns::Array{Dictionary{{"errno", 0}}}, false, -1, "Parse error", false, false},
      {"nothing", Value(), false, -1, "Parse error", false, false},
  };
  for (const auto& c : cases) {
    SHttpEntityBase envelope(c.response);
    EXPECT_EQ(envelope.success(), c.success) << c.name;
    EXPECT_EQ(envelope.code(), c.code) << c.name;
    EXPECT_EQ(envelope.message(), c.message) << c.name;
    // Data that is not an object, such as an array, is not passed on, though the envelope itself
    // still reads as a success.
    EXPECT_EQ(envelope.jsonData().isDictionary(), c.hasData) << c.name;
    // An empty object shows why this check exists beside success(): it reads as code 0 and
    // success, but carries no errno.
    EXPECT_EQ(SHttpEntityBase::isEnvelope(c.response), c.envelope) << c.name;
    // The copy must carry over code and message, including a message that is absent rather than
    // empty.
    auto copy = envelope.copy();
    EXPECT_EQ(copy->code(), envelope.code()) << c.name;
    EXPECT_EQ(copy->message(), envelope.message()) << c.name;
  }
}

// "sdk" of a login or order answer that is not an object counts as absent.
TEST(HttpEntityBase, SdkMemberThatIsNotAnObjectIsAbsent) {
  // The samples tempt a loose reader: a text that equals a member name, an array whose element
  // holds a "code", and a plain number. None may yield a pay code or wpu.
  for (const Value& sdk : {Value("wpu"), Value(ns::Array{Dictionary{{"code", "c"}}}), Value(7)}) {
    // One answer serves both classes, as its data holds a uid as well as an order number.
    Dictionary data{{"uid", "u1"}, {"orderno", "O-1"}, {"sdk", sdk}};
    Dictionary answer{{"errno", 0}, {"errmsg", "ok"}, {"data", data}};
    SLoginVerify login(answer);
    EXPECT_TRUE(login.jsonSDK().isNil()) << ns::describe(sdk);
    SPayOrder order(answer);
    // A malformed "sdk" must not spoil its neighbours: the order number beside it is still read.
    EXPECT_EQ(order.orderId(), "O-1");
    EXPECT_TRUE(order.jsonSDK().isNil()) << ns::describe(sdk);
    EXPECT_EQ(order.payCode(), std::nullopt);
    EXPECT_EQ(order.wpu(), std::nullopt);
  }
}

}  // namespace
