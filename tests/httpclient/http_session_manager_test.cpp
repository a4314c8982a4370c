/*
 * Drives the session manager against a loopback server and checks both ends of the exchange. A
 * test sends a request with the closures of a Routed as its callbacks, runs the main loop until
 * one of them has been called, then compares what Routed recorded with what the server says it
 * received. The fixture supplies a server and a manager per test, and managers that a test builds
 * itself are handed to release() at its end. The last two tests send no request: they compare a
 * manager with its copy and with its decoded archive.
 */
#include <gtest/gtest.h>

#include "SessionTestKit.h"
#include "httpclient/SDPHTTPSessionManager.h"
#include "httpclient/SDPMultipartFormData.h"
#include "httpclient/SDPSecurityPolicy.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/KeyedArchiver.h"
#include "testing/FakeServer.h"

namespace {

using namespace sessiontest;
using testkit::FakeServer;
using testkit::Reply;

// Which callback ran, with what, and where.
struct Routed {
  // Counters instead of flags, so a callback that runs twice, or a success followed by a failure,
  // shows up in the checks.
  int successes = 0;
  int failures = 0;
  ns::UrlSessionTaskPtr task;
  ns::Value object;
  ns::ErrorPtr error;
  bool onMain = false;

  // The closures keep a bare pointer to this object, so a Routed has to stay in scope until its
  // request has finished; tests call wait() before leaving the scope.
  SDPHTTPSessionManager::Success success() {
    return [this](const ns::UrlSessionTaskPtr& t, const ns::Value& o) {
      ++successes;
      task = t;
      object = o;
      onMain = ns::RunLoop::main()->isCurrent();
    };
  }
  SDPHTTPSessionManager::Failure failure() {
    return [this](const ns::UrlSessionTaskPtr& t, const ns::ErrorPtr& e) {
      ++failures;
      task = t;
      error = e;
      onMain = ns::RunLoop::main()->isCurrent();
    };
  }
  // All callbacks here run on main, where the loop runs; waiting settles late extra calls too.
  bool wait() {
    // Either kind of callback ends the wait, so an unexpected failure is reported by the counts at
    // once. The result is taken before settling and says only that some callback ran, not which
    // one.
    bool done = runMainUntil([this] { return successes + failures > 0; });
    settle();
    return done;
  }
};

std::string echoedBody(const ns::Value& echo) {
  // The echo route returns the request body as base64 text. Text that does not decode becomes an
  // empty string, so compare against a body that is not empty.
  auto bytes = ns::base64::decode(echo["body"].stringValue());
  return bytes ? ns::stringFromData(*bytes) : "";
}

class HTTPSessionManagerTest : public ::testing::Test {
 protected:
  // TearDown runs before the members are destroyed, so the manager is released while the server
  // still exists.
  void TearDown() override { release(manager); }

  FakeServer server;
  std::shared_ptr<SDPHTTPSessionManager> manager = SDPHTTPSessionManager::manager();
};

TEST_F(HTTPSessionManagerTest, BaseURLGetsATrailingSlashWhenItHasAPath) {
  // Only a base with a path gains the slash, and it is not doubled: "/api" becomes "/api/",
  // "/api/" stays, and a bare host is left alone.
  struct Case {
    std::string given, kept;
  } cases[] = {
      {"http://h.test/api", "http://h.test/api/"},
      {"http://h.test/api/", "http://h.test/api/"},
      {"http://h.test", "http://h.test"},
  };
  for (const auto& c : cases) {
    auto url = ns::Url::URLWithString(c.given);
    auto m = SDPHTTPSessionManager::initWithBaseURL(&*url);
    ASSERT_TRUE(m->baseURL());
    EXPECT_EQ(m->baseURL()->absoluteString(), c.kept);
    EXPECT_NE(m->description().find("baseURL: " + c.kept), std::string::npos);
    release(m);
  }
  EXPECT_FALSE(manager->baseURL());

  // A relative text resolves below the base's last segment.
  server.route("GET", "/api/items", Reply::json(R"({"at":"items"})"));
  // The added slash is what makes this work: "items" against "/api/" resolves to "/api/items",
  // while against "/api" it would replace the last segment and ask for "/items", which has no
  // route here.
  auto base = ns::Url::URLWithString(server.url("/api"));
  auto based = SDPHTTPSessionManager::initWithBaseURL(&*base);
  Routed routed;
  based->GET("items", ns::Value(), routed.success(), routed.failure());
  ASSERT_TRUE(routed.wait());
  EXPECT_EQ(routed.object["at"].stringValue(), "items");
  release(based);
}

TEST_F(HTTPSessionManagerTest, FormPostSucceedsOnceOnMainWithTheParsedReply) {
  Routed routed;
  ns::Value parameters(ns::Dictionary{{"uid", 7}, {"name", "a b"}});
  auto task = manager->POST(server.url("/echo"), parameters, routed.success(), routed.failure());
  ASSERT_TRUE(task);
  // Only Suspended is ruled out, because the state may already have moved on by the time it is
  // read.
  EXPECT_NE(task->state(), ns::UrlSessionTaskState::Suspended);  // already resumed
  ASSERT_TRUE(routed.wait());
  EXPECT_EQ(routed.successes, 1);
  EXPECT_EQ(routed.failures, 0);
  EXPECT_TRUE(routed.onMain);
  EXPECT_EQ(routed.task, task);
  EXPECT_EQ(routed.object["method"].stringValue(), "POST");
  // Keys go out sorted, so "name" precedes "uid" although the dictionary lists them the other way
  // round, and the space becomes %20, not a plus sign.
  EXPECT_EQ(echoedBody(routed.object), "name=a%20b&uid=7");
  EXPECT_EQ(server.lastRequest().header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(HTTPSessionManagerTest, EachCallSendsItsMethodWithParametersInQueryOrBody) {
  using M = SDPHTTPSessionManager;
  ns::Value parameters(ns::Dictionary{{"k", "v"}});
  struct Case {
    std::string method;
    // A closure per method lets one loop drive calls that differ only in the member function. The
    // server URL and parameters are captured by reference from the test.
    std::function<ns::UrlSessionTaskPtr(M&, Routed&)> call;
    std::string query, body;
  } cases[] = {
      {"GET",
       [&](M& m, Routed& r) {
         return m.GET(server.url("/echo"), parameters, r.success(), r.failure());
       },
       "k=v", ""},
      {"PUT",
       [&](M& m, Routed& r) {
         return m.PUT(server.url("/echo"), parameters, r.success(), r.failure());
       },
       "", "k=v"},
      {"PATCH",
       [&](M& m, Routed& r) {
         return m.PATCH(server.url("/echo"), parameters, r.success(), r.failure());
       },
       "", "k=v"},
      {"DELETE",
       [&](M& m, Routed& r) {
         return m.DELETE(server.url("/echo"), parameters, r.success(), r.failure());
       },
       "k=v", ""},
  };
  for (const auto& c : cases) {
    // A fresh Routed per case starts the counts at zero; a shared one would satisfy wait() at once
    // from the second case on.
    Routed routed;
    ASSERT_TRUE(c.call(*manager, routed));
    ASSERT_TRUE(routed.wait()) << c.method;
    EXPECT_EQ(routed.successes, 1) << c.method;
    EXPECT_EQ(server.lastRequest().method, c.method);
    EXPECT_EQ(server.lastRequest().query, c.query) << c.method;
    EXPECT_EQ(server.lastRequest().body, c.body) << c.method;
  }

  // HEAD: success with the task alone.
  server.route("HEAD", "/head", Reply::json("{}"));
  int heads = 0;
  ns::UrlSessionTaskPtr seen;
  // With no failure callback given, a failed HEAD would leave the counter at 0 and show up as the
  // wait below running out.
  auto task = manager->HEAD(
      server.url("/head"), ns::Value(), [&](const ns::UrlSessionTaskPtr& t) { ++heads, seen = t; },
      nullptr);
  ASSERT_TRUE(runMainUntil([&] { return heads > 0; }));
  // Gives a second, unwanted call the chance to arrive before the count is compared with 1.
  settle();
  EXPECT_EQ(heads, 1);
  EXPECT_EQ(seen, task);
}

TEST_F(HTTPSessionManagerTest, ErrorsGoToFailureOnly) {
  // A JSON 500: the failure gets the task and the status error; the parsed body is not passed on.
  server.route("POST", "/down", Reply::json(R"({"msg":"down"})", 500));
  Routed routed;
  auto task = manager->POST(server.url("/down"), ns::Value(), routed.success(), routed.failure());
  ASSERT_TRUE(routed.wait());
  EXPECT_EQ(routed.successes, 0);
  EXPECT_EQ(routed.failures, 1);
  EXPECT_EQ(routed.task, task);
  // The body is valid JSON, so it is the status 500 alone that makes this a failure.
  EXPECT_EQ(routed.error->code(), SDPURLErrorBadServerResponse);

  // A reply that is not JSON at all.
  server.route("GET", "/html", Reply::text("<html></html>", "text/html"));
  Routed refused;
  manager->GET(server.url("/html"), ns::Value(), refused.success(), refused.failure());
  ASSERT_TRUE(refused.wait());
  EXPECT_EQ(refused.failures, 1);
  // A different code from the 500 above, so callers can tell an unusable reply from a refused
  // request.
  EXPECT_EQ(refused.error->code(), SDPURLErrorCannotDecodeContentData);
}

TEST_F(HTTPSessionManagerTest, ARequestThatCannotBeBuiltFailsLaterWithoutATask) {
  auto serializer = SDPHTTPRequestSerializer::serializer();
  // The form serializer uses this block for POST bodies as well as for queries. The error it sets
  // marks the failure; the returned empty string alone would not.
  serializer->setQueryStringSerializationWithBlock(
      [](const ns::UrlRequest&, const ns::Value&, ns::ErrorPtr* error) {
        *error = ns::Error::errorWithDomain(SDPURLRequestSerializationErrorDomain,
                                            SDPURLRequestSerializationErrorCode);
        return std::string();
      });
  manager->setRequestSerializer(serializer);
  Routed routed;
  auto task = manager->POST(server.url("/echo"), ns::Value(ns::Dictionary{{"a", 1}}),
                            routed.success(), routed.failure());
  EXPECT_FALSE(task);
  // The failure is delivered through the main loop, which does not run until wait(), so a count
  // above 0 here would mean it was called from inside POST.
  EXPECT_EQ(routed.failures, 0) << "the failure must not run inside the call";
  ASSERT_TRUE(routed.wait());
  EXPECT_EQ(routed.failures, 1);
  EXPECT_FALSE(routed.task);
  EXPECT_EQ(routed.error->code(), SDPURLRequestSerializationErrorCode);
  EXPECT_TRUE(routed.onMain);
  // The request failed while it was being built, so the server must not have seen anything.
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HTTPSessionManagerTest, MultipartPostStreamsFieldsAndParts) {
  Routed routed;
  // Guards the byte count, since the progress callback is not taken to run on the main thread like
  // the other two.
  std::mutex mutex;
  std::int64_t sent = 0;
  auto task = manager->POST(
      server.url("/echo"), ns::Value(ns::Dictionary{{"uid", 7}}),
      [](SDPMultipartFormData& form) {
        form.appendPartWithFileData(ns::dataFromString("PNGDATA"), "avatar", "a.png", "image/png");
      },
      [&](const ns::Progress& p) {
        std::lock_guard lock(mutex);
        // The count is cumulative, so it is assigned and not added; the last report holds the
        // total.
        sent = p.completedUnitCount();
      },
      routed.success(), routed.failure());
  ASSERT_TRUE(task);
  ASSERT_TRUE(routed.wait());
  ASSERT_EQ(routed.successes, 1) << (routed.error ? routed.error->description() : "");
  // The loopback server files multipart bodies away as parts (their bytes are checked where the
  // body is built); here the streamed upload must arrive whole and be counted as sent.
  auto received = server.lastRequest();
  // Looking for the prefix at position 0 only is a starts-with test. The boundary after it differs
  // per request and is left out.
  EXPECT_EQ(received.header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
  std::lock_guard lock(mutex);
  EXPECT_GT(sent, 0);
  // Ties two independent figures together: the length announced before the upload and the bytes
  // reported as sent during it.
  EXPECT_EQ(received.header("Content-Length"), std::to_string(sent));
}

TEST_F(HTTPSessionManagerTest, CopiesKeepBaseURLAndSerializersButShareNothing) {
  auto base = ns::Url::URLWithString("http://h.test/api");
  auto original = SDPHTTPSessionManager::initWithBaseURL(&*base);
  original->responseSerializer()->acceptableContentTypes->insert("text/html");
  // copy() returns a more general type. The cast gives null if the copy lost its class, which the
  // next line catches.
  auto copy = std::dynamic_pointer_cast<SDPHTTPSessionManager>(original->copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->baseURL()->absoluteString(), "http://h.test/api/");
  EXPECT_NE(copy->responseSerializer(), original->responseSerializer());
  // The copy has a session of its own, which is why both managers are released below.
  EXPECT_NE(copy->session(), original->session());
  EXPECT_NE(copy->requestSerializer(), original->requestSerializer());
  release(original);
  release(copy);
}

TEST_F(HTTPSessionManagerTest, ArchivesCarryBaseURLIdentifierSerializersAndPolicy) {
  auto base = ns::Url::URLWithString("http://h.test/api");
  auto configuration =
      ns::UrlSessionConfiguration::backgroundSessionConfigurationWithIdentifier("bg.1");
  // These settings are moved away from the platform's usual defaults, so a field dropped by the
  // archive would come back different.
  configuration.timeoutIntervalForRequest = 12.5;
  configuration.HTTPAdditionalHeaders.add("X-Game", "7");
  configuration.requestCachePolicy = ns::UrlRequestCachePolicy::ReturnCacheDataElseLoad;
  configuration.HTTPShouldSetCookies = false;
  auto original = SDPHTTPSessionManager::initWithBaseURL(&*base, configuration);
  // Replaces the JSON serializer a manager starts with, so the class name checked after decoding
  // must have come from the archive.
  original->setResponseSerializer(SDPHTTPResponseSerializer::serializer());
  original->setSecurityPolicy(
      SDPSecurityPolicy::policyWithPinningMode(SDPSSLPinningModePublicKey, std::nullopt));
  auto archive = ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(original));
  ASSERT_TRUE(archive);
  auto decoded =
      ns::KeyedUnarchiver::unarchiveObjectWithData(*archive).asObject<SDPHTTPSessionManager>();
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->baseURL()->absoluteString(), "http://h.test/api/");
  const auto& decodedConfiguration = decoded->session()->configuration();
  EXPECT_EQ(decodedConfiguration.identifier, std::optional<std::string>("bg.1"));
  EXPECT_EQ(decodedConfiguration.timeoutIntervalForRequest, 12.5);
  // Stored as "X-Game" and looked up as "x-game": header names must still ignore case after
  // decoding.
  EXPECT_EQ(decodedConfiguration.HTTPAdditionalHeaders.value("x-game"), "7");
  EXPECT_EQ(decodedConfiguration.requestCachePolicy,
            ns::UrlRequestCachePolicy::ReturnCacheDataElseLoad);
  EXPECT_FALSE(decodedConfiguration.HTTPShouldSetCookies);
  EXPECT_EQ(decoded->responseSerializer()->className(), "SDPHTTPResponseSerializer");
  EXPECT_EQ(decoded->securityPolicy()->SSLPinningMode, SDPSSLPinningModePublicKey);
  // The configuration is archived, not the live session; the decoded manager has a new one and
  // needs its own release.
  EXPECT_NE(decoded->session(), original->session());
  release(original);
  release(decoded);
}

}  // namespace
