/*
 * Runs the RPC client against a fake gateway with scripted replies, then checks both what the
 * gateway received and what the caller got back. The fixture empties the shared URL cache and
 * points the client's global config at the gateway; tests that need other settings copy that
 * config, so the address is kept. Synchronous calls report failure by throwing DTRpcException,
 * while asynchronous ones pass an error to a completion that the test waits for by running the
 * main run loop. The closing tests need no gateway and cover the choice of config, use from
 * several threads, and the digest and error helpers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "paylane/rpc/DTRpcClient.h"
#include "paylane/rpc/DTRpcUtils.h"
#include "paylane/rpc/DTURLCache.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextUtils.h"
#include "platform/net/UrlError.h"
#include "platform/net/UrlTransport.h"
#include "testing/FakeRpcGateway.h"
#include "testing/TestHomes.h"
#include "tests/paylane/rpc/RpcTestModels.h"

namespace {

using namespace std::chrono_literals;

const char* const kReport = "paylane.security.vkeyDFP.staticData.report";

// The return type decides how the reply's "result" is decoded, so a test that expects plain text
// has to pass the NSString form instead of the default.
DTRpcMethod method(std::string type, std::string returnType = "@\"ReportResult\"") {
  DTRpcMethod m;
  m.operationType = std::move(type);
  m.returnType = std::move(returnType);
  return m;
}

// Call parameters travel as an array, here with the model as its one element. The empty texts are
// set on purpose: a nil property would be left out of the JSON, and the expected body has
// "pldid":"" and the like.
ns::Value requestModel() {
  auto r = std::make_shared<ReportRequest>();
  r->os = "ios";
  r->pldid = r->token = r->umidToken = r->lastTime = "";
  r->version = "3";
  r->dataMap = ns::Value(ns::Dictionary{{"IE1", ns::Value("ios")}});
  return ns::Value(ns::Array{ns::Value(r)});
}

// Members are destroyed in reverse order, so the client goes away before the gateway it talks to.
// Keep the gateway declared first.
class RpcClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache is shared by the whole process; an entry left by an earlier test could add an
    // If-None-Match header to a request here.
    DTURLCache::sharedCache().removeAllCachedResponses();
    auto config = std::make_shared<DTRpcConfig>();
    config->gatewayURL = ns::Url::URLWithString(gateway.url());
    client.setConfig(config, DTRpcConfigManager::Global);
  }

  // The exception of a synchronous call that must fail.
  DTRpcException failure(const DTRpcMethod& m, const ns::Value& params = ns::Value(ns::Array{})) {
    try {
      client.executeMethod(m, params);
    } catch (const DTRpcException& e) {
      return e;
    }
    ADD_FAILURE() << "the call succeeded";
    // Recording a failure does not leave the function, so something must be returned; no test here
    // expects code -1.
    return DTRpcException("", "", {}, -1);
  }

  ns::LogCapture log;
  h5test::TestHomes homes;
  testkit::FakeRpcGateway gateway;
  DTRpcClient client;
};

TEST_F(RpcClientTest, RequestBodyKnownAnswerAndHeaders) {
  // Copying the current config keeps the gateway address. With operationType set, the copy is
  // stored for that operation and leaves the global config alone.
  auto config = std::make_shared<DTRpcConfig>(*client.preferredConfig());
  config->operationType = kReport;
  config->requestGZip = true;
  client.setConfig(config, DTRpcConfigManager::Global);
  gateway.script(kReport, testkit::RpcReply::success(R"({"success":true,"pldid":"P1"})"));

  auto result = client.executeMethod(method(kReport), requestModel()).asObject<ReportResult>();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->success);
  EXPECT_EQ(*result->pldid, "P1");

  // The body is a form: the JSON of the parameters is percent-escaped as one field, so [ becomes
  // %5B, { becomes %7B and each quote %22.
  const std::string expected =
      "operationType=paylane.security.vkeyDFP.staticData.report&requestData=%5B%7B%22os%22%3A%22ios%22%2C%22pldid%22%3A%"
      "22%22%2C%22token%22%3A%22%22%2C%22umidToken%22%3A%22%22%2C%22version%22%3A%223%22%2C%22lastTime%22%3A%22%22%2C%"
      "22dataMap%22%3A%7B%22IE1%22%3A%22ios%22%7D%7D%5D";
  // Fixes the uncompressed size, which the Content-Length check below uses as its upper bound.
  ASSERT_EQ(expected.size(), 272u);
  auto request = gateway.lastRequest();
  // The gateway reports the body already unpacked, although it was sent with gzip. The proof of
  // compression is therefore the Content-Length, which must be below 272.
  EXPECT_EQ(request.http.body, expected);
  EXPECT_EQ(request.operationType, kReport);
  EXPECT_EQ(request.requestData,
            R"([{"os":"ios","pldid":"","token":"","umidToken":"","version":"3","lastTime":"","dataMap":{"IE1":"ios"}}])");
  EXPECT_EQ(request.http.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
  EXPECT_EQ(request.http.header("Connection"), "Keep-Alive");
  EXPECT_EQ(request.http.header("Content-Encoding"), "gzip");
  EXPECT_LT(std::stoul(request.http.header("Content-Length")), 272u);
  std::string uuid = request.http.header("uuid");
  // 32 hex digits and 4 hyphens, in lower case.
  EXPECT_EQ(uuid.size(), 36u);
  EXPECT_EQ(uuid, ns::asciiLowercase(uuid));

  // Nil parameters give a literal [] that is not escaped, while an empty array goes through the
  // encoder and the escaping and ends up as %5B%5D.
  EXPECT_EQ(ns::stringFromData(DTRpcOperation::buildRequestDataWithMethod(method("a.b"), ns::Value())),
            "operationType=a.b&requestData=[]");
  EXPECT_EQ(ns::stringFromData(DTRpcOperation::buildRequestDataWithMethod(method("a.b"), ns::Value(ns::Array{}))),
            "operationType=a.b&requestData=%5B%5D");
}

TEST_F(RpcClientTest, ErrorTableFromGatewayReplies) {
  using testkit::RpcReply;
  // For gateway failures the reason is the memo and the description is the tips. Empty tips fall
  // back to the memo, and if that is empty too, to the code as text, as in the 3003 row.
  struct Case {
    const char* what;
    RpcReply reply;
    long code;
    std::string reason, description;
    std::string returnType = "@\"ReportResult\"";
  } cases[] = {
      {"gateway failure", RpcReply::failure("1001", "m", "t"), 1001, "m", "t"},
      {"status as text, empty tips", RpcReply::failure("\"2002\"", "m", ""), 2002, "m", "m"},
      {"neither tips nor memo", RpcReply::failure("3003", "", ""), 3003, "", "3003"},
      {"no resultStatus", RpcReply::raw(R"({"result":{}})"), 0, "", "0"},
      {"HTTP status", RpcReply::raw(R"({"resultStatus":1000})", 500), 0,
       "服务器返回的 HTTP 状态码: 500", "系统错误，请稍候再试。"},
      {"empty body", RpcReply::raw(""), 1, "服务端返回的数据为空。", "服务端返回的数据为空。"},
      {"undecodable body", RpcReply::raw("\xff\xfe", 200, "application/json; charset=utf-8"), 1,
       "服务端返回的数据为空。", "服务端返回的数据为空。"},
      {"not JSON", RpcReply::raw("oops"), 2, "The response string: oops",
       "服务端返回的数据格式不正确。"},
      {"JSON but not an object", RpcReply::raw("[1000]"), 2, "The response string: [1000]",
       "服务端返回的数据格式不正确。"},
      {"decoding raises", RpcReply::success(R"({"untyped":[]})"), 3,
       "+[Scalars untypedElementClass]: unrecognized selector sent to class", "反序列化对象出错",
       "Scalars"},
      {"transport failure", RpcReply::dropped(), 0, "网络无法连接", "网络无法连接"},
  };
  for (auto& c : cases) {
    gateway.clear();
    gateway.setDefaultReply(c.reply);
    DTRpcException e = failure(method("paylane.test.call", c.returnType));
    EXPECT_EQ(e.name(), "DTRpcException") << c.what;
    EXPECT_EQ(e.code(), c.code) << c.what;
    // The exception's own reason() carries the description, not the failure reason: in the first
    // row reason() is "t" while the user info holds "m" as the failure reason.
    EXPECT_EQ(e.reason(), c.description) << c.what;
    EXPECT_EQ(e.userInfo()[ns::LocalizedFailureReasonErrorKey], ns::Value(c.reason)) << c.what;
    EXPECT_EQ(e.userInfo()[ns::LocalizedDescriptionKey], ns::Value(c.description)) << c.what;
    EXPECT_TRUE(e.userInfo()["operation"].asObject<DTRpcOperation>()) << c.what;
    // Marks the rows whose connection is closed instead of answered. Those must carry the
    // underlying URL error as the cause; a reply that arrived but was refused must have none.
    bool network = c.reply.http.close != testkit::Reply::Close::Never;
    auto cause = e.userInfo()[kDTRpcErrorCauseError].asObject<ns::Error>();
    EXPECT_EQ(static_cast<bool>(cause), network) << c.what;
    if (cause) {
      EXPECT_EQ(cause->domain(), ns::URLErrorDomain);
    }
    // The line break after the number matters: without it, code 1 would also match 1001.
    EXPECT_TRUE(log.contains("operationType=paylane.test.call\nerror.code=" + std::to_string(c.code) + "\n")) << c.what;
  }
}

// "resultStatus" is read as the platform reads an integer: a number as it is, a text by its
// leading digits, anything else as 0.
TEST_F(RpcClientTest, ResultStatusIsReadByItsLeadingDigits) {
  // The status is pasted into the reply as raw JSON, so a text needs its own quotes. 1000 is the
  // success code: "1000abc" and 1000.7 both read as 1000 and succeed, while {} and [1000] read as
  // 0 and fail.
  struct Case {
    std::string status;  // JSON
    long code;           // 1000: the call succeeds
  } cases[] = {
      {"1000", 1000},   {"\"1000\"", 1000},  {"\"1000abc\"", 1000}, {"\" 1000\"", 1000},
      {"1000.7", 1000}, {"\"2002x\"", 2002}, {"\"-7\"", -7},        {"\"abc\"", 0},
      {"\"\"", 0},      {"{}", 0},           {"[1000]", 0},         {"null", 0},
  };
  for (const auto& c : cases) {
    gateway.setDefaultReply(
        testkit::RpcReply::raw(R"({"resultStatus":)" + c.status + R"(,"result":"ok","memo":"m"})"));
    auto m = method("paylane.test.status", "@\"NSString\"");
    // On success the plain result is returned; in the other rows the memo must come through as the
    // failure reason, even for code 0.
    if (c.code == 1000) {
      EXPECT_EQ(client.executeMethod(m, ns::Value()), ns::Value("ok")) << c.status;
      continue;
    }
    DTRpcException e = failure(m);
    EXPECT_EQ(e.code(), c.code) << c.status;
    EXPECT_EQ(e.userInfo()[ns::LocalizedFailureReasonErrorKey], ns::Value("m")) << c.status;
  }
}

// The operation's own jar is the only cookie source: a cookie the gateway sets never comes back
// (neither through the transport's jar nor as a second header).
TEST_F(RpcClientTest, OneEmptyCookieHeaderAlsoAfterTheGatewaySetsACookie) {
  // The transport and its jar are shared by the process, so old cookies must go before the jar can
  // be expected to be empty at the end.
  ns::UrlTransport::shared().deleteAllCookies();
  testkit::RpcReply withCookie = testkit::RpcReply::success("");
  withCookie.http.header("Set-Cookie", "JSESSIONID=gw-session; Path=/");
  gateway.setDefaultReply(withCookie);
  auto m = method("paylane.test.cookie");
  // A cookie set by the first reply could come back from the second call on, so one call would
  // prove nothing.
  for (int i = 0; i < 3; ++i) client.executeMethod(m, ns::Value());
  auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& r : requests) {
    // Exactly one Cookie line, with nothing after the colon.
    std::vector<std::string> cookieLines;
    // Splits the raw request head at each CRLF. Working on the raw text shows repeated or empty
    // header lines that a lookup by name could hide.
    std::size_t start = 0;
    while (start < r.http.rawHead.size()) {
      std::size_t end = r.http.rawHead.find("\r\n", start);
      // The last line may have no CRLF after it; it then runs to the end of the head.
      if (end == std::string::npos) end = r.http.rawHead.size();
      std::string line = r.http.rawHead.substr(start, end - start);
      // Seven characters is the length of "cookie:", compared without regard to case.
      if (ns::asciiLowercase(line.substr(0, 7)) == "cookie:") cookieLines.push_back(line);
      start = end + 2;
    }
    EXPECT_EQ(cookieLines, std::vector<std::string>{"Cookie:"}) << r.http.rawHead;
  }
  // Shows that the empty header is also what goes out on a kept-alive connection.
  EXPECT_TRUE(requests[2].http.reusedConnection);
  EXPECT_TRUE(ns::UrlTransport::shared().cookies().empty());

  // What goes to the transport: one Cookie field, empty, and the transport's jar left out.
  auto op = std::make_shared<DTRpcOperation>(ns::Url::URLWithString(gateway.url()), m, ns::Value());
  auto queue = ns::OperationQueue::create();
  queue->addOperation(op);
  // The request is inspected after the operation has run, so the checks see it as it was used.
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(op->request().valueForHTTPHeaderField("Cookie"), "");
  EXPECT_FALSE(op->request().HTTPShouldHandleCookies());
}

// A connection dropped before the reply is the caller's error: the gateway receives the call
// once, even when the dropped connection was a reused one that libcurl would like to retry.
TEST_F(RpcClientTest, ConnectionDroppedBeforeTheReplyFailsWithCode0AndIsNotResent) {
  // This call leaves an open connection behind; without it the next call would have no connection
  // to reuse and the scripted close would not apply.
  auto m = method("paylane.test.once");
  client.executeMethod(m, ns::Value());
  gateway.server().closeNextReusedConnection();
  DTRpcException e = failure(m);
  EXPECT_EQ(e.code(), 0);
  EXPECT_EQ(e.reason(), "网络无法连接");
  auto cause = e.userInfo()[kDTRpcErrorCauseError].asObject<ns::Error>();
  ASSERT_TRUE(cause);
  EXPECT_EQ(cause->code(), ns::kUrlErrorNetworkConnectionLost);
  auto requests = gateway.requests();
  // One successful call plus one failed call. A silent resend would make it three.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[1].http.reusedConnection);
}

TEST_F(RpcClientTest, SuccessWithoutResultAndPlainTextResults) {
  // An empty result gives nil even though the return type names a model: no empty ReportResult is
  // made and no decoding error is raised.
  gateway.setDefaultReply(testkit::RpcReply::success(""));
  EXPECT_TRUE(client.executeMethod(method("paylane.test.none"), ns::Value()).isNil());
  // A text result comes back as it is, as the log upload's acknowledgement is compared.
  gateway.setDefaultReply(testkit::RpcReply::success(R"("{\"success\":true}")"));
  EXPECT_EQ(client.executeMethod(method("paylane.test.text", "@\"NSString\""), ns::Value()), ns::Value(R"({"success":true})"));
}

TEST_F(RpcClientTest, CancelledRunningCallFailsWithCode4) {
  // The long delay keeps the call unanswered while it is being cancelled.
  gateway.setDefaultReply(testkit::RpcReply::success("{}").after(5s));
  std::atomic<bool> done{false};
  ns::Value result;
  ns::ErrorPtr error;
  auto op = client.executeMethodAsync(method("paylane.test.slow"), ns::Value(), [&](const ns::Value& r, const ns::ErrorPtr& e) {
    result = r;
    error = e;
    // Set last, after result and error, so that both are complete once the waiting side sees the
    // flag.
    done = true;
  });
  // Waits until the request has reached the gateway, so that cancel() hits a running call and not
  // one still in the queue.
  ASSERT_TRUE(gateway.waitForRequests(1, 5s));
  op->cancel();
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return done.load(); }, 5s));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), DTRpcErrorDomain);
  // Cancelling has a code of its own, while other transport failures such as a dropped connection
  // or a timeout give 0. The URL error stays available as the cause.
  EXPECT_EQ(error->code(), 4);
  EXPECT_EQ(error->localizedDescription(), "网络已取消");
  EXPECT_EQ(error->userInfo()[kDTRpcErrorCauseError].asObject<ns::Error>()->code(), ns::kUrlErrorCancelled);
  EXPECT_TRUE(result.isNil());
}

TEST_F(RpcClientTest, AsyncCallUsesTheConfigTimeoutAndNoCompletionIsFine) {
  auto config = std::make_shared<DTRpcConfig>(*client.preferredConfig());
  // Far shorter than the 3 seconds the gateway waits, so the timeout must come first. The
  // operation type set below ties this config to the call under test.
  config->timeout = 0.3;
  config->requestGZip = true;
  config->operationType = "paylane.test.async";
  client.setConfig(config, DTRpcConfigManager::Global);
  gateway.setDefaultReply(testkit::RpcReply::success("{}").after(3s));

  std::atomic<bool> done{false};
  ns::ErrorPtr error;
  auto op = client.executeMethodAsync(method("paylane.test.async"), ns::Value(ns::Array{ns::Value(std::string(300, 'x'))}),
                                      [&](const ns::Value&, const ns::ErrorPtr& e) {
                                        error = e;
                                        done = true;
                                      });
  // The timeout is already on the request when executeMethodAsync returns.
  EXPECT_DOUBLE_EQ(op->request().timeoutInterval(), 0.3);
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return done.load(); }, 5s));
  ASSERT_TRUE(error);
  // A timeout has the same code as a dropped connection; the cause in the user info tells them
  // apart.
  EXPECT_EQ(error->code(), 0);
  EXPECT_EQ(error->userInfo()[kDTRpcErrorCauseError].asObject<ns::Error>()->code(), ns::kUrlErrorTimedOut);
  // The config asks for gzip, which a synchronous call obeys, but the header must be absent here.
  EXPECT_FALSE(testkit::hasHeader(gateway.lastRequest().http.headers, "Content-Encoding"))
      << "the asynchronous call keeps the operation's own compression default";

  gateway.setDefaultReply(testkit::RpcReply::success("{}"));
  auto quiet = client.executeMethodAsync(method("paylane.test.quiet"), ns::Value(), nullptr);
  // Waiting for the operation is not enough: the main loop must also be drained, so that work
  // queued there for the missing completion runs inside this test.
  quiet->waitUntilFinished();
  ns::RunLoop::main()->runUntilIdle();
  EXPECT_FALSE(quiet->error());
}

TEST_F(RpcClientTest, ETagReplyIsServedFromTheCacheOn304) {
  // The result is a text that itself contains JSON, and it must come back as text without a second
  // decoding.
  const std::string reply = R"({"resultStatus":1000,"result":"{\"success\":true}"})";
  gateway.setDefaultReply(testkit::RpcReply::raw(reply).withETag());
  auto m = method("paylane.test.etag", "@\"NSString\"");
  // The same parameters are used for both calls and for the probe below, because the cached reply
  // is found by its request; other parameters miss it.
  ns::Value params(ns::Array{ns::Value("same")});

  EXPECT_EQ(client.executeMethod(m, params), ns::Value(R"({"success":true})"));
  EXPECT_FALSE(testkit::hasHeader(gateway.lastRequest().http.headers, "If-None-Match"));
  // The tag is the MD5 of the body in hex, with the quotes as part of the value.
  EXPECT_EQ(DTURLCache::CalculateETag(ns::dataFromString(reply)), "\"2f04f76a62975bc91dc50ef24c644819\"");

  // The gateway now answers 304, so the result has to come from the body stored by the first call.
  EXPECT_EQ(client.executeMethod(m, params), ns::Value(R"({"success":true})"));
  auto second = gateway.lastRequest();
  EXPECT_EQ(second.http.header("If-None-Match"), "\"2f04f76a62975bc91dc50ef24c644819\"");
  EXPECT_TRUE(second.notModified);

  // The entry is on disk too: a fresh cache over the same folder finds it.
  DTURLCache fresh(DTURLCache::kMemoryCapacity, DTURLCache::kDiskCapacity, DTURLCache::diskPath());
  // This operation is never run. It is built to obtain the same request as the real calls, which
  // the cache lookup needs.
  DTRpcOperation probe(ns::Url::URLWithString(gateway.url()), m, params);
  auto cached = fresh.cachedResponseForRequest(probe.request());
  ASSERT_TRUE(cached);
  EXPECT_EQ(ns::stringFromData(cached->data), reply);

  // A reply whose ETag is not the MD5 of its body is not remembered; a 304 with nothing cached is
  // an empty reply.
  testkit::RpcReply wrongTag = testkit::RpcReply::raw(reply);
  wrongTag.http.header("ETag", "\"00000000000000000000000000000000\"");
  gateway.setDefaultReply(wrongTag);
  ns::Value other(ns::Array{ns::Value("other")});
  // The call itself succeeds despite the wrong tag; the mismatch only keeps the reply out of the
  // cache.
  client.executeMethod(m, other);
  gateway.setDefaultReply(testkit::RpcReply::raw("", 304));
  EXPECT_EQ(failure(m, other).code(), 1);
  // The missing header confirms that nothing was remembered for these parameters.
  EXPECT_FALSE(testkit::hasHeader(gateway.lastRequest().http.headers, "If-None-Match"));
}

// An interceptor that logs its calls and, when told to, acts before the operation is sent: with
// cancel it puts an error on the operation, with supplied it gives the operation a finished
// answer. In both cases the network is skipped.
struct Recorder : DTRpcInterceptor {
  std::vector<std::string> calls;
  double timeout = 0;
  bool cancel = false;
  std::optional<std::string> supplied;
  DTRpcOperationPtr beforeRpcOperation(DTRpcOperationPtr op) override {
    calls.push_back("before");
    timeout = op->request().timeoutInterval();
    if (cancel) op->setError(ns::makeUrlError(ns::kUrlErrorCancelled, ""));
    if (supplied) {
      // The response and the data are set together: the 200 status lets the supplied text pass as
      // a normal HTTP reply.
      op->setResponse(std::make_shared<ns::HttpUrlResponse>(*op->request().URL(), 200, ns::HttpHeaders()));
      op->setResponseData(ns::dataFromString(*supplied));
    }
    return op;
  }
  DTRpcOperationPtr afterRpcOperation(DTRpcOperationPtr op) override {
    // Records whether the operation had finished by the time the after hook ran, which the test
    // requires.
    calls.push_back(op->isFinished() ? "after finished" : "after running");
    return op;
  }
};

TEST_F(RpcClientTest, InterceptorsSeeEveryCallAndMayStopOrAnswerIt) {
  auto config = std::make_shared<DTRpcConfig>(*client.preferredConfig());
  // Deliberately different from 10, to show that a synchronous call does not take its timeout from
  // the config.
  config->timeout = 2;
  client.setConfig(config, DTRpcConfigManager::Global);
  auto recorder = std::make_shared<Recorder>();
  client.addInterceptor(recorder);
  // A null interceptor is ignored, so the count stays at 1.
  client.addInterceptor(nullptr);
  EXPECT_EQ(client.interceptors().size(), 1u);

  client.executeMethod(method("paylane.test.seen"), ns::Value());
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"before", "after finished"}));
  EXPECT_DOUBLE_EQ(recorder->timeout, 10.0) << "the synchronous call always waits 10 seconds";

  recorder->cancel = true;
  // Stopping a call in the before hook gives a nil result, not an exception, unlike cancelling a
  // call that is already running.
  EXPECT_TRUE(client.executeMethod(method("paylane.test.stopped"), ns::Value()).isNil());
  // The recorder is reused, so the flag must be cleared before the case with a supplied answer.
  recorder->cancel = false;

  // The supplied text is a whole reply, status included, and goes through the usual decoding into
  // a ReportResult.
  recorder->supplied = R"({"resultStatus":1000,"result":{"token":"local"}})";
  auto result = client.executeMethod(method("paylane.test.local"), ns::Value()).asObject<ReportResult>();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result->token, "local");
  EXPECT_EQ(gateway.requests().size(), 1u) << "stopped and answered calls never reach the gateway";
}

TEST_F(RpcClientTest, ConfigChoice) {
  auto global = client.configForScope(DTRpcConfigManager::Global);
  auto own = std::make_shared<DTRpcConfig>(*global);
  own->operationType = "paylane.test.own";
  own->requestGZip = true;
  client.setConfig(own, DTRpcConfigManager::CurrentThread);  // kept for its type whatever the scope
  auto local = std::make_shared<DTRpcConfig>(*global);
  local->timeout = 3;
  client.setConfig(local, DTRpcConfigManager::CurrentThread);

  // Looking a config up by scope does not use it up; a scope that is not known gives null.
  EXPECT_EQ(client.configForScope(DTRpcConfigManager::CurrentThread), local);
  EXPECT_EQ(client.configForScope(7), nullptr);
  // The order of these four lookups matters. A config for the operation type wins and leaves the
  // thread's config in place; the first lookup without such a match takes the thread's config, and
  // the next one falls back to the global config.
  EXPECT_EQ(client.preferredConfig("paylane.test.own"), own);
  EXPECT_EQ(client.preferredConfig("paylane.test.other"), local) << "the thread's config serves one call";
  EXPECT_EQ(client.preferredConfig("paylane.test.other"), global);
  EXPECT_EQ(client.preferredConfig("paylane.test.own"), own);

  // The shared client compresses by default; a new one does not.
  EXPECT_TRUE(DTRpcClient::defaultClient().configForScope(0)->requestGZip);
  EXPECT_FALSE(DTRpcClient().configForScope(0)->requestGZip);
  EXPECT_DOUBLE_EQ(DTRpcClient().configForScope(0)->timeout, 10.0);
}

// Registering configs and interceptors while other threads pick them must be safe (run it under
// ThreadSanitizer to see a difference).
TEST(DTRpcClientThreads, ConfigsAndInterceptorsChangeWhileCallsChooseThem) {
  DTRpcClient client;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&client, t] {
      for (int i = 0; i < 200; ++i) {
        auto config = std::make_shared<DTRpcConfig>();
        // The names overlap between threads on purpose: modulo 3 leaves three types, so the
        // threads keep replacing each other's entries and three remain at the end.
        config->operationType = "paylane.test.t" + std::to_string((t + i) % 3);
        client.setConfig(config, DTRpcConfigManager::Global);
        client.setConfig(std::make_shared<DTRpcConfig>(), i % 2);
        // The type may not be registered yet at this moment, but a new client already has a global
        // config, so a lookup must still find something.
        EXPECT_TRUE(client.preferredConfig("paylane.test.t" + std::to_string(i % 3)));
        // True for i = 0, 50, 100 and 150, so 4 per thread and 16 over the four threads; a lost
        // insertion would show in the final count.
        if (i % 50 == 0) client.addInterceptor(std::make_shared<Recorder>());
        client.interceptors();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(client.interceptors().size(), 16u);
  EXPECT_EQ(client.configManager().operationTypeConfigs().size(), 3u);
}

TEST(DTRpcUtilsTest, Md5AndErrors) {
  EXPECT_EQ(DTMD5Util::MD5StringFromString("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // Empty data gives no digest at all, not the MD5 of an empty input.
  EXPECT_FALSE(DTMD5Util::MD5StringFromData({}));
  auto e = DTRpcUtils::errorWithCode(5, "r", std::nullopt);
  EXPECT_EQ(e->domain(), "DTRpcErrorDomain");
  EXPECT_EQ(e->localizedFailureReason(), "r");
  // A missing description leaves its key out instead of storing a null, while an exception made
  // without a reason gets a default text.
  EXPECT_FALSE(e->userInfo().contains(ns::LocalizedDescriptionKey));
  EXPECT_EQ(DTRpcException::exceptionWithName("DTRpcException", std::nullopt, {}, 1).reason(), "发生未知错误");
}

}  // namespace
