/*
 * Runs the SDK's three HTTP clients against a fake server and checks both directions: what the
 * server received and what the caller's blocks were given. NetWorkManager and KPTNetTool send
 * scrambled JSON but read different reply encodings, while KPTSdpNetTool posts form fields and
 * reads plain JSON. A fixture helper sends one request, runs the main loop until a block records
 * into an Outcome, and checks that exactly one block ran. The key table, the API base and the
 * clients are shared by the whole process, so the fixture sets up what a test needs and puts it
 * back afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Describe.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platformsdk/core/DecodeGzipBase64.h"
#include "platformsdk/core/KPTNetTool.h"
#include "platformsdk/core/KPTSdpNetTool.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/TQApi.h"
#include "testing/FakePlatformServer.h"

namespace {

using testkit::FakePlatformServer;
using testkit::Reply;
using namespace std::chrono_literals;

// Builds 64 distinct keys, from "!key" for 0 up to "`key" for 63, since '!' is 33 and 33 + 63 is
// 96. The server and the client must be given the same table in the same order, or neither could
// read the other's text.
std::vector<std::string> testKeys() {
  std::vector<std::string> keys;
  for (int i = 0; i < 64; ++i) keys.push_back(std::string(1, static_cast<char>('!' + i)) + "key");
  return keys;
}

// Counts and keeps what a request's blocks report. Both blocks capture `this`, so an Outcome must
// stay where it is until its request has finished; the helpers ensure this by waiting before they
// return it.
struct Outcome {
  int successes = 0;
  int failures = 0;
  ns::Value reply;
  ns::ErrorPtr error;

  // Counts both kinds together, so a request that reports success and then failure shows up as 2.
  int calls() const { return successes + failures; }
  NetWorkManager::Success success() {
    return [this](const ns::Value& r) {
      ++successes;
      reply = r;
    };
  }
  NetWorkManager::Failure failure() {
    return [this](const ns::ErrorPtr& e) {
      ++failures;
      error = e;
    };
  }
};

class PlatformServer : public ::testing::Test {
 protected:
  // The server is a member built before this body runs, so its address is ready when the API base
  // is pointed at it.
  PlatformServer() : server(testKeys()) {
    DecodeGzipBase64::setKeyTable(testKeys());
    TQApi::setApiBase(server.apiBase());
  }
  ~PlatformServer() override {
    // The timeout tests shorten the interval to 0.3 seconds. NetWorkManager gets its default back
    // here, while KPTNetTool is dropped whole, so a later test starts from the default of 10 with
    // either.
    NetWorkManager::sharedInstance()->setTimeoutInterval(NetWorkManager::kDefaultTimeout);
    KPTNetTool::distroyInstance();
    DecodeGzipBase64::resetKeyTable();
    TQApi::resetAddresses();
  }

  // Takes a path relative to the API base. The old front end's helper has to build the full
  // address itself with TQApi::url.
  Outcome post(const std::string& path, const ns::Value& params) {
    Outcome out;
    NetWorkManager::sharedInstance()->PostCouponURL(path, params, out.success(), out.failure());
    wait(out);
    return out;
  }
  Outcome postOld(const std::string& path, const ns::Value& params) {
    Outcome out;
    KPTNetTool::sharedInstance()->POST(TQApi::url(path), params, out.success(), out.failure());
    wait(out);
    return out;
  }
  Outcome postPlain(const std::string& path, const ns::Value& params) {
    Outcome out;
    KPTSdpNetTool::sharedTool()->PostWithURLString(path, params, out.success(), out.failure());
    wait(out);
    return out;
  }
  // Waits for the first block, then drains the loop so that a wrongly repeated call would be
  // counted too. After 20 seconds without a block the count is still 0, and the last check fails
  // as well.
  static void wait(Outcome& out) {
    EXPECT_TRUE(ns::RunLoop::main()->runUntil([&] { return out.calls() > 0; }, 20s));
    ns::RunLoop::main()->runUntilIdle();
    EXPECT_EQ(out.calls(), 1);
  }

  FakePlatformServer server;
};

// The rows differ in the names of their fields and in whether the status is the number 1 or the
// text "1". The client must pass each through as it came, without reading a status or unwrapping
// the data.
TEST_F(PlatformServer, MainFrontEndSendsScrambledJsonAndReadsEachReplyForm) {
  struct Case {
    const char* path;
    ns::Value reply;
  } cases[] = {
      {"login/dologin", FakePlatformServer::zbc(1, {{"b", "u1"}, {"x", "登录成功"}, {"sid", 77}})},
      {"Sdkhome/bdtel", FakePlatformServer::abc("1", "ok", ns::Value(ns::Dictionary{{"k", 2}}))},
      {"Sdkmsg/getmsg", FakePlatformServer::codeMsgData(
                            1, "", ns::Value(ns::Dictionary{{"content", "hi"}, {"status", 0}}))},
      {"Sdkhome/myxiaohao",
       FakePlatformServer::abc(1, "", FakePlatformServer::pagedList({ns::Value("a")}, 1, 3))},
  };
  // Mixes text, an integer and a fraction, because scrambled JSON keeps types: 12 and 4.5 must
  // reach the server as numbers, not as "12" and "4.5".
  ns::Dictionary params{{"z", "player"}, {"b", "pwd"}, {"c", "3"}, {"n", 12}, {"cid", 4.5}};
  for (const auto& c : cases) {
    // Without clearing, the second row would find two requests in the log and the size check below
    // would fail.
    server.clearLog();
    server.answer(c.path, c.reply);
    Outcome out = post(c.path, ns::Value(params));
    EXPECT_EQ(out.successes, 1) << c.path;
    EXPECT_EQ(out.reply, c.reply) << c.path << ": " << ns::describe(out.reply);

    auto received = server.received();
    // Fatal on purpose, as the next line indexes the first element.
    ASSERT_EQ(received.size(), 1u);
    const auto& r = received[0];
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.frontEnd, FakePlatformServer::FrontEnd::Main);
    EXPECT_EQ(r.raw.method, "POST");
    EXPECT_EQ(r.raw.header("Content-Type"), "text/html");
    ASSERT_TRUE(r.scrambledText);
    EXPECT_EQ(r.scrambledText->front(), 'x');
    EXPECT_EQ(r.parameters, ns::Value(params)) << ns::describe(r.parameters);
  }
}

// Neither the HTTP status nor the content type decides the outcome here: a readable body with
// status 500 is still a success. A body that can't be decoded into an object is a success too,
// with a nil reply, so callers must handle nil in their success block.
TEST_F(PlatformServer, MainFrontEndLooksOnlyAtTheBody) {
  ns::Value ok = FakePlatformServer::zbc(1);
  struct Case {
    const char* what;
    Reply reply;
    // True when the success block is expected to get nil instead of the decoded object.
    bool nilReply;
  } cases[] = {
      {"server error with a body", server.scrambledReply(ok, 500), false},
      {"unlisted content type", Reply::text(server.scrambledBody(ok), "image/png"), false},
      {"empty body", Reply::text("", "text/html"), true},
      {"plain JSON, not scrambled", Reply::json("{\"z\":1}"), true},
      {"base64 with line breaks",
       server.scrambledReply(FakePlatformServer::zbc(1, {{"b", std::string(90, 'q')}}), 200, true),
       true},
      {"an array, not an object", server.scrambledReply(ns::Value(ns::Array{ns::Value(1)})), true},
  };
  for (auto& c : cases) {
    server.answerRaw("login/setTime", c.reply);
    Outcome out = post("login/setTime", ns::Value(ns::Dictionary{}));
    EXPECT_EQ(out.successes, 1) << c.what;
    EXPECT_EQ(out.reply.isNil(), c.nilReply) << c.what << ": " << ns::describe(out.reply);
    if (!c.nilReply) {
      EXPECT_EQ(out.reply["z"].intValue(), 1) << c.what;
    }
  }
}

// Failure blocks are for requests that got no HTTP answer at all: a connection cut before the
// headers, a port with no listener, and an address that can't be used.
TEST_F(PlatformServer, MainFrontEndReportsTransportFailures) {
  Reply closed;
  closed.close = Reply::Close::BeforeHeaders;
  server.answerRaw("login/logout", closed);
  Outcome out = post("login/logout", ns::Value(ns::Dictionary{}));
  EXPECT_EQ(out.failures, 1);
  EXPECT_TRUE(out.error);

  std::string unreachable;
  {
    // Opening a server and letting it go out of scope yields a well-formed address whose port has
    // just been given up, so the connection is refused without guessing a free port number.
    testkit::FakeServer gone;
    unreachable = gone.url("/sdkapicoupon2/");
  }
  TQApi::setApiBase(unreachable);
  out = post("login/logout", ns::Value(ns::Dictionary{}));
  EXPECT_EQ(out.failures, 1);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->domain(), "NSURLErrorDomain");

  Outcome bad;
  // Even an unusable address must report through the failure block, once, so a caller waiting for
  // an answer is not left hanging.
  NetWorkManager::sharedInstance()->POST("not a url", ns::Value(ns::Dictionary{}), bad.success(),
                                         bad.failure());
  wait(bad);
  EXPECT_EQ(bad.failures, 1);
}

TEST_F(PlatformServer, MainFrontEndTimesOut) {
  EXPECT_EQ(NetWorkManager::sharedInstance()->timeoutInterval(), 10);
  // The reply is a good one, so only the timeout can make this fail. If the 0.3 second limit were
  // ignored, the answer would come after 3 seconds, within the helper's 20, and show up as a
  // success.
  Reply slow = server.scrambledReply(FakePlatformServer::zbc(1));
  slow.delay = 3s;
  server.answerRaw("login/setTime", slow);
  NetWorkManager::sharedInstance()->setTimeoutInterval(0.3);
  Outcome out = post("login/setTime", ns::Value(ns::Dictionary{}));
  EXPECT_EQ(out.failures, 1);
  ASSERT_TRUE(out.error);
  // NSURLErrorTimedOut.
  EXPECT_EQ(out.error->code(), -1001);
}

// Form fields carry no types, so the number 1 sent as "pagecode" arrives as the text "1". The user
// name, with its Chinese characters and a space, must come through the form encoding unchanged.
TEST_F(PlatformServer, PlainFrontEndPostsFormsAndReadsJson) {
  ns::Value page = FakePlatformServer::pagedList({ns::Value(ns::Dictionary{{"id", 9}})}, 1, 2);
  server.answer("Sdkhome/bookinglist", page);
  Outcome out = postPlain("Sdkhome/bookinglist",
                          ns::Value(ns::Dictionary{{"username", "玩家 1"}, {"pagecode", 1}}));
  EXPECT_EQ(out.successes, 1);
  EXPECT_EQ(out.reply, page);
  auto r = server.received().at(0);
  EXPECT_EQ(r.frontEnd, FakePlatformServer::FrontEnd::Plain);
  EXPECT_EQ(r.raw.method, "POST");
  EXPECT_EQ(r.parameters, ns::Value(ns::Dictionary{{"pagecode", "1"}, {"username", "玩家 1"}}));

  // The gift list answers a bare array, and "text/html" JSON is accepted.
  server.answerRaw("Sdkdetail1/card", Reply::text("[{\"a\":1}]", "text/html"));
  out = postPlain("Sdkdetail1/card", ns::Value(ns::Dictionary{}));
  EXPECT_EQ(out.successes, 1);
  EXPECT_EQ(out.reply[0]["a"].intValue(), 1);
}

// Stricter than the main front end: a 500 status fails even though its body is valid JSON, and so
// do an unreadable body and a content type outside the accepted ones.
TEST_F(PlatformServer, PlainFrontEndFailures) {
  struct Case {
    const char* what;
    Reply reply;
  } cases[] = {
      {"server error", Reply::json("{\"a\":1}", 500)},
      {"not JSON", Reply::json("<html>")},
      {"unlisted content type", Reply::text("{\"a\":1}", "text/plain")},
  };
  for (auto& c : cases) {
    server.answerRaw("Sdkhome/yzm", c.reply);
    Outcome out = postPlain("Sdkhome/yzm", ns::Value(ns::Dictionary{{"tel", "13800000000"}}));
    EXPECT_EQ(out.failures, 1) << c.what;
    EXPECT_TRUE(out.error) << c.what;
  }
}

// The number after the parameters picks the method: 1 sends a GET, and 2 sends nothing and calls
// neither block.
TEST_F(PlatformServer, PlainFrontEndMethods) {
  server.answer("Mynews/news", FakePlatformServer::abc(1, "read"));
  Outcome none;
  KPTSdpNetTool::sharedTool()->requestWithURLString(TQApi::url("Mynews/news"),
                                                    ns::Value(ns::Dictionary{{"id", 1}}), 2,
                                                    none.success(), none.failure());
  Outcome got;
  KPTSdpNetTool::sharedTool()->requestWithURLString(TQApi::url("Mynews/news"),
                                                    ns::Value(ns::Dictionary{{"id", 3}}), 1,
                                                    got.success(), got.failure());
  // Only the second request can be waited for, since the first never reports. Its id of 3, against
  // 1 in the first, shows below which of the two reached the server.
  wait(got);
  EXPECT_EQ(got.reply["b"], ns::Value("read"));
  EXPECT_EQ(none.calls(), 0);
  auto received = server.received();
  ASSERT_EQ(received.size(), 1u) << "method 2 sends nothing";
  EXPECT_EQ(received[0].raw.method, "GET");
  EXPECT_EQ(received[0].parameters["id"], ns::Value("3"));
}

TEST_F(PlatformServer, OldFrontEndSendsScrambledJsonAndReadsGzippedJson) {
  // The reply's hook below holds this by reference, so the capture has to outlive the request that
  // uses it.
  ns::LogCapture log;
  ns::Value json = FakePlatformServer::abc(1, "好", ns::Value(ns::Dictionary{{"k", 2}}));
  std::string text = ns::JSONSerialization::stringWithJSONObject(json).value();
  Reply reply = Reply::gzip(text, false, "text/html");
  // The second half waits until the client has taken the answer's head, so the body arrives in
  // two pieces; only the whole member decodes.
  reply.chunkSize = reply.body.size() / 2;
  reply.beforeChunk = [&log](std::size_t) {
    // Gives up after 500 waits of 10 ms, about 5 seconds, so a missing log line ends in a failed
    // check below and not in a hang.
    for (int i = 0; i < 500 && !log.contains("请求开始"); ++i) std::this_thread::sleep_for(10ms);
    return true;
  };
  server.answerRaw("Index/old", reply);
  ns::Dictionary params{{"z", "player"}, {"n", 12}};
  Outcome out = postOld("Index/old", ns::Value(params));
  EXPECT_EQ(out.successes, 1);
  EXPECT_EQ(out.reply, json) << ns::describe(out.reply);
  EXPECT_TRUE(log.contains("*********************请求开始*********************"));
  EXPECT_FALSE(log.contains("请求失败"));

  auto r = server.received().at(0);
  EXPECT_EQ(r.raw.method, "POST");
  EXPECT_EQ(r.raw.header("Content-Type"), "text/html");
  EXPECT_EQ(r.frontEnd, FakePlatformServer::FrontEnd::Main);
  EXPECT_EQ(r.parameters, ns::Value(params)) << "the same scrambled body as the main front end";
  EXPECT_EQ(KPTNetTool::sharedInstance()->timeoutInterval(), 10);
  // The tool still holds its blocks after the request has ended.
  EXPECT_TRUE(KPTNetTool::sharedInstance()->successBlock);
  EXPECT_TRUE(KPTNetTool::sharedInstance()->failureBlock);
}

// An HTTP answer that isn't gzipped JSON, even a 500 with no body, counts as a success with a nil
// reply. The scrambled row shows that this client doesn't read the main front end's reply format,
// although it sends the same request format.
TEST_F(PlatformServer, OldFrontEndAnswersEveryReplyOnce) {
  struct Case {
    const char* what;
    Reply reply;
  } cases[] = {
      {"scrambled, as the main front end's replies",
       server.scrambledReply(FakePlatformServer::zbc(1))},
      {"plain JSON", Reply::json("{\"a\":1}")},
      {"empty body", Reply::text("", "text/html")},
      {"gzip of garbage", Reply::gzip("{oops", false, "text/html")},
      {"server error, no body", Reply::text("", "text/html", 500)},
  };
  for (auto& c : cases) {
    server.answerRaw("Index/old", c.reply);
    Outcome out = postOld("Index/old", ns::Value(ns::Dictionary{}));
    EXPECT_EQ(out.successes, 1) << c.what;
    EXPECT_TRUE(out.reply.isNil()) << c.what << ": " << ns::describe(out.reply);
  }
}

TEST_F(PlatformServer, OldFrontEndFailuresAndTimeOut) {
  ns::LogCapture log;
  // Valid gzipped JSON, so the failure can come only from the timeout.
  Reply slow = Reply::gzip("{}", false, "text/html");
  slow.delay = 3s;
  server.answerRaw("Index/old", slow);
  KPTNetTool::sharedInstance()->setTimeoutInterval(0.3);
  Outcome out = postOld("Index/old", ns::Value(ns::Dictionary{}));
  EXPECT_EQ(out.failures, 1);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->code(), -1001);
  EXPECT_TRUE(log.contains("***********************请求失败**************"));
  // The log line is built from the same error the block received, which ties the two together.
  EXPECT_TRUE(log.contains("失败信息: " + out.error->description()));

  Outcome bad;
  KPTNetTool::sharedInstance()->POST("not a url", ns::Value(ns::Dictionary{}), bad.success(),
                                     bad.failure());
  wait(bad);
  EXPECT_EQ(bad.failures, 1);
}

// Two requests under way at once: each answer reaches its own request's blocks, whichever
// request was sent last.
TEST_F(PlatformServer, OldFrontEndKeepsOverlappingRequestsApart) {
  // The delay makes the first request's answer come last. A tool that kept just the latest blocks
  // would hand both answers to `second`, leaving `first` with none.
  Reply slow = Reply::gzip("{\"who\":\"first\"}", false, "text/html");
  slow.delay = 300ms;
  server.answerRaw("Index/first", slow);
  server.answerRaw("Index/second", Reply::gzip("{\"who\":\"second\"}", false, "text/html"));
  Outcome first, second;
  auto tool = KPTNetTool::sharedInstance();
  tool->POST(TQApi::url("Index/first"), ns::Value(ns::Dictionary{}), first.success(),
             first.failure());
  tool->POST(TQApi::url("Index/second"), ns::Value(ns::Dictionary{}), second.success(),
             second.failure());
  ASSERT_TRUE(
      ns::RunLoop::main()->runUntil([&] { return first.calls() > 0 && second.calls() > 0; }, 20s));
  ns::RunLoop::main()->runUntilIdle();
  EXPECT_EQ(first.successes, 1);
  EXPECT_EQ(second.successes, 1);
  // The counts alone would not notice two swapped answers; the names inside the replies do.
  EXPECT_EQ(first.reply["who"], ns::Value("first"));
  EXPECT_EQ(second.reply["who"], ns::Value("second"));
}

}  // namespace
