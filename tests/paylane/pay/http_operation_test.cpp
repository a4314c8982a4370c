// The payment SDK's HTTP request operations against a loopback server: acceptance of status
// codes and content types with their error texts, cancel, pause with a byte range, the shared
// network thread, the server-trust decision, the cache block, background time and streamed bodies
// on a redirect.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "paylane/pay/http/APJSONRequestOperation.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/UrlCache.h"
#include "platform/net/UrlError.h"
#include "platform/uikit/Application.h"
#include "testing/FakeServer.h"

namespace {

using namespace std::chrono_literals;
using testkit::Reply;

// The completion blocks in operation() overwrite the whole struct with a brace list, so the order
// of these fields must match those lists. A default value with done false means that neither block
// has run yet.
struct Outcome {
  bool done = false;
  bool succeeded = false;
  bool onMainThread = false;
  std::optional<ns::Data> json;
  ns::ErrorPtr error;
  ns::UrlResponsePtr response;
};

// The helpers build on one another: fetch() makes an operation, runs it to completion and returns
// the Outcome. Tests that cancel, configure or inspect the operation call operation() and run()
// themselves and keep the Outcome in their own frame, because the blocks write to it by reference.
class HttpOperationTest : public ::testing::Test {
 protected:
  // The accepted codes and types belong to the classes, not to one operation, so a set widened by
  // one test would otherwise carry over into the next test in the same process.
  ~HttpOperationTest() override { APHTTPRequestOperation::resetAcceptableForTesting(); }

  // The thread that calls this counts as the main thread when the blocks later compare ids, so it
  // has to be called from the test body. The blocks hold a reference to out, which must still
  // exist when the operation completes.
  std::shared_ptr<APJSONRequestOperation> operation(const std::string& url, Outcome& out) {
    ns::UrlRequest request = ns::UrlRequest::requestWithURL(url);
    request.setHTTPMethod("POST");
    request.setHTTPBody(ns::dataFromString("sealed"));
    auto mainThread = std::this_thread::get_id();
    return APJSONRequestOperation::JSONRequestOperationWithRequest(
        request,
        [&out, mainThread](const ns::UrlRequest&, const ns::UrlResponsePtr& response,
                           const std::optional<ns::Data>& json) {
          // In field order: done, succeeded, onMainThread, json, error, response. This block
          // receives no error, so nullptr fills that place.
          out = {true, true, std::this_thread::get_id() == mainThread, json, nullptr, response};
        },
        [&out, mainThread](const ns::UrlRequest&, const ns::UrlResponsePtr& response,
                           const ns::ErrorPtr& error, const std::optional<ns::Data>& json) {
          // The json is recorded on failure too, which lets a test check that a rejected response
          // still delivers its body.
          out = {true, false, std::this_thread::get_id() == mainThread, json, error, response};
        });
  }

  // The main run loop is pumped rather than blocked, since the blocks are expected on this thread
  // and could not run while it sleeps. A timeout leaves only this helper, because ASSERT returns
  // from the function it stands in; the caller then goes on with done still false.
  void run(const std::shared_ptr<APJSONRequestOperation>& op, Outcome& out) {
    queue->addOperation(op);
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return out.done; }, 10s));
  }

  Outcome fetch(const std::string& url) {
    Outcome out;
    run(operation(url, out), out);
    return out;
  }

  std::shared_ptr<ns::OperationQueue> queue = ns::OperationQueue::create();
};

// Each row requests one path and checks either success or the exact error. The pair /image and
// /image-empty shows that an unlisted content type is refused when a body comes with it and let
// through when the body is empty.
TEST_F(HttpOperationTest, AcceptanceOfStatusAndContentType) {
  testkit::FakeServer server;
  // Nothing but the body is set on this reply, so no content type is named for the check to
  // compare.
  Reply bare;
  bare.body = "raw";
  server.route("POST", "/json", Reply::json("{\"a\":1}"));
  server.route("POST", "/missing", Reply::text("nope", "text/plain", 404));
  server.route("POST", "/image", Reply::text("PNG", "image/png"));
  server.route("POST", "/image-empty", Reply::text("", "image/png"));
  server.route("POST", "/bare", bare);
  server.route("POST", "/created", Reply::text("made", "text/html", 201));

  struct Case {
    const char* path;
    long code;  // 0: success
    const char* description;
  };
  const Case cases[] = {
      {"/json", 0, ""},
      {"/created", 0, ""},
      {"/bare", 0, ""},
      {"/image-empty", 0, ""},
      {"/missing", -1011, "Expected status code in (200-299), got 404"},
      {"/image", -1016,
       "Expected content type {(application/json, application/octet-stream, text/html, "
       "text/javascript, text/json, text/plain)}, got image/png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Outcome out = fetch(server.url(c.path));
    EXPECT_TRUE(out.onMainThread);
    // Success rows stop here, because the checks below dereference an error that exists only after
    // a failure.
    if (c.code == 0) {
      EXPECT_TRUE(out.succeeded) << (out.error ? out.error->description() : "");
      continue;
    }
    ASSERT_FALSE(out.succeeded);
    EXPECT_EQ(out.error->domain(), APNetworkingErrorDomain);
    EXPECT_EQ(out.error->code(), c.code);
    EXPECT_EQ(out.error->localizedDescription(), c.description);
    const auto& info = out.error->userInfo();
    // The failing URL is stored as its string form, so it compares equal to the string that was
    // requested.
    EXPECT_EQ(info[ns::URLErrorFailingURLErrorKey], ns::Value(server.url(c.path)));
    EXPECT_TRUE(info[APNetworkingOperationFailingURLRequestErrorKey].isObject());
    EXPECT_TRUE(info[APNetworkingOperationFailingURLResponseErrorKey].isObject());
    // The failure block still gets the body.
    EXPECT_TRUE(out.json);
  }

  // The body comes back byte for byte, never decoded.
  Outcome json = fetch(server.url("/json"));
  EXPECT_EQ(json.json, ns::dataFromString("{\"a\":1}"));
  Outcome missing = fetch(server.url("/missing"));
  // The text of the rejected body, "nope" here, is also carried in the error as its recovery
  // suggestion.
  EXPECT_EQ(missing.error->userInfo()[ns::LocalizedRecoverySuggestionErrorKey], ns::Value("nope"));
  // An empty body yields no value at all, not a Data of length zero.
  EXPECT_FALSE(fetch(server.url("/image-empty")).json);
}

// Additions travel down the class hierarchy but not up: 410 added to the JSON class does not
// appear in the base class, while 304 added to the base class shows up in the JSON class's error
// text.
TEST_F(HttpOperationTest, AddedStatusCodesWidenTheClassAndItsSubclass) {
  testkit::FakeServer server;
  server.route("POST", "/gone", Reply::text("x", "text/plain", 410));
  APJSONRequestOperation::addAcceptableStatusCodes({410});
  EXPECT_TRUE(fetch(server.url("/gone")).succeeded);
  EXPECT_EQ(APHTTPRequestOperation::acceptableStatusCodes()->count(410), 0u);

  // Without this reset 410 would still be accepted, and the next fetch would produce no error to
  // read.
  APHTTPRequestOperation::resetAcceptableForTesting();
  APHTTPRequestOperation::addAcceptableStatusCodes({304});
  Outcome out = fetch(server.url("/gone"));
  EXPECT_EQ(out.error->localizedDescription(), "Expected status code in (200-299,304), got 410");
  // Consecutive codes collapse into a range and single ones stand alone: 1, 2, 3 become 1-3, then
  // 7, then 9, 10 become 9-10.
  EXPECT_EQ(APStringFromIndexSet({1, 2, 3, 7, 9, 10}), "1-3,7,9-10");
}

TEST_F(HttpOperationTest, AddedContentTypesUniteWithTheAcceptedSet) {
  testkit::FakeServer server;
  server.route("POST", "/image", Reply::text("PNG", "image/png"));
  server.route("POST", "/xml", Reply::text("<a/>", "text/xml"));
  // The base class accepts any type; adding some leaves it accepting any.
  APHTTPRequestOperation::addAcceptableContentTypes({"image/png"});
  // An empty result means no restriction. Had the addition created a set holding just image/png,
  // the base class would have become stricter instead of wider.
  EXPECT_FALSE(APHTTPRequestOperation::acceptableContentTypes());
  // The JSON class keeps its own types and gains the added one.
  APJSONRequestOperation::addAcceptableContentTypes({"image/png"});
  auto json = APJSONRequestOperation::acceptableContentTypes();
  ASSERT_TRUE(json);
  // Seven is the six types listed in the error text of the acceptance test plus image/png.
  EXPECT_EQ(json->size(), 7u);
  EXPECT_EQ(json->count("application/json"), 1u);
  EXPECT_TRUE(fetch(server.url("/image")).succeeded);
  // A type that was not added is still refused, so the addition has not switched the check off.
  Outcome xml = fetch(server.url("/xml"));
  ASSERT_FALSE(xml.succeeded);
  EXPECT_EQ(xml.error->code(), -1016);
}

// These are class-level questions about a request, answered without a server. The JSON class takes
// a request whose Accept header overlaps its own types, or whose path ends in .json; the base
// class also takes one that has neither.
TEST_F(HttpOperationTest, AcceptHeaderAndRequestKinds) {
  ns::UrlRequest request = ns::UrlRequest::requestWithURL("http://h.example/api");
  EXPECT_FALSE(APHTTPRequestOperation::contentTypesFromAcceptHeader(request));
  EXPECT_FALSE(APJSONRequestOperation::canProcessRequest(request));
  EXPECT_TRUE(APHTTPRequestOperation::canProcessRequest(request));

  // The value is untidy on purpose: a parameter after the semicolon, blanks and a line break
  // around the comma, and empty entries at the end. The two bare type names are what must remain.
  request.setValue(std::string("application/json;q=0.9 , \n text/html,,"), "Accept");
  EXPECT_EQ(APHTTPRequestOperation::contentTypesFromAcceptHeader(request),
            (APContentTypeSet{"application/json", "text/html"}));
  EXPECT_TRUE(APJSONRequestOperation::canProcessRequest(request));
  request.setValue(std::string("image/png"), "Accept");
  EXPECT_FALSE(APJSONRequestOperation::canProcessRequest(request));
  // This request has no Accept header, so the .json extension alone decides.
  EXPECT_TRUE(APJSONRequestOperation::canProcessRequest(
      ns::UrlRequest::requestWithURL("http://h.example/a.json")));
}

// Three replies spell the same word and must yield the same UTF-8 string. Without a charset the
// text is read as iso-8859-1, turning the byte E9 into C3 A9; a charset name that is not
// recognised ends up as utf-8 for the JSON reply.
TEST_F(HttpOperationTest, TextEncodingOfTheResponse) {
  testkit::FakeServer server;
  server.route("GET", "/latin", Reply::text("caf\xE9", "text/plain"));
  server.route("GET", "/utf8", Reply::text("caf\xC3\xA9", "text/plain; charset=utf-8"));
  server.route("GET", "/unknown",
               Reply::text("caf\xC3\xA9", "application/json; charset=no-such-set"));
  struct Case {
    const char* path;
    const char* encoding;
  } cases[] = {{"/latin", "iso-8859-1"}, {"/utf8", "utf-8"}, {"/unknown", "utf-8"}};
  for (const auto& c : cases) {
    auto op = std::make_shared<APHTTPRequestOperation>(
        ns::UrlRequest::requestWithURL(server.url(c.path)));
    queue->addOperation(op);
    // Blocking this thread is fine here, as the operation has no completion block waiting for the
    // main run loop.
    op->waitUntilFinished();
    EXPECT_EQ(op->responseStringEncoding(), c.encoding) << c.path;
    EXPECT_EQ(op->responseString(), "caf\xC3\xA9") << c.path;
  }
}

// A cancel before the start marks the operation but leaves it Ready. It reaches Finished, and its
// failure block runs, once the queue starts it, which is why run() is still needed after the
// cancel.
TEST_F(HttpOperationTest, CancelBeforeStartMakesNoConnection) {
  testkit::FakeServer server;
  server.route("POST", "/json", Reply::json("{}"));
  Outcome out;
  auto op = operation(server.url("/json"), out);
  op->cancel();
  EXPECT_EQ(op->state(), APURLConnectionOperation::Ready);
  run(op, out);
  EXPECT_FALSE(out.succeeded);
  EXPECT_EQ(out.error->domain(), ns::URLErrorDomain);
  EXPECT_EQ(out.error->code(), ns::kUrlErrorCancelled);
  EXPECT_EQ(out.error->userInfo()[ns::URLErrorFailingURLErrorKey], ns::Value(server.url("/json")));
  EXPECT_EQ(op->state(), APURLConnectionOperation::Finished);
  // The error comes from the operation itself: the server has seen nothing.
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpOperationTest, CancelStopsALoadInFlight) {
  testkit::FakeServer server;
  Reply slow = Reply::json("{}");
  slow.delay = 10s;  // far longer than the test waits: only the cancel can end it
  server.route("POST", "/slow", slow);
  Outcome out;
  auto op = operation(server.url("/slow"), out);
  queue->addOperation(op);
  // The cancel must hit a load under way. Without this wait it could arrive before the start and
  // repeat the previous test's case.
  ASSERT_TRUE(server.waitForRequests(1, 5s));
  op->cancel();
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return out.done; }, 5s));
  EXPECT_EQ(out.error->code(), ns::kUrlErrorCancelled);
  op->cancel();  // a finished operation ignores it
  EXPECT_EQ(op->state(), APURLConnectionOperation::Finished);
}

// The redirect block serves as a probe: it runs during the load on the thread that handles the
// connection, and records that thread's id and name. Two operations run one after the other, so
// equal ids show that the thread is shared and not made anew for each load.
TEST_F(HttpOperationTest, ConnectionsRunOnTheSharedNetworkThread) {
  testkit::FakeServer server;
  server.route("GET", "/from", Reply::redirect(302, "/to"));
  server.route("GET", "/to", Reply::json("{}"));
  // Guards seen, which the redirect block fills from another thread than the one reading it below.
  std::mutex mutex;
  std::vector<std::pair<std::thread::id, std::string>> seen;
  for (int i = 0; i < 2; ++i) {
    auto op = std::make_shared<APJSONRequestOperation>(
        ns::UrlRequest::requestWithURL(server.url("/from")));
    op->setRedirectResponseBlock(
        [&](ns::UrlConnection&, const ns::UrlRequest& request, const ns::UrlResponsePtr&) {
          char name[32] = {};
          pthread_getname_np(pthread_self(), name, sizeof name);
          std::lock_guard lock(mutex);
          seen.emplace_back(std::this_thread::get_id(), name);
          // Returning the proposed request unchanged lets the redirect go on to /to, so the load
          // can finish without an error.
          return std::optional<ns::UrlRequest>(request);
        });
    queue->addOperation(op);
    op->waitUntilFinished();
    EXPECT_FALSE(op->error());
  }
  std::lock_guard lock(mutex);
  // At least one record per operation is required, but the block may run more often than that.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front().second, "TLNetworking");
  for (const auto& s : seen) EXPECT_EQ(s.first, seen.front().first);
  EXPECT_NE(seen.front().first, std::this_thread::get_id());
}

// The first half checks the bare transition rule, the second half a real operation that is paused
// and cancelled without ever being queued.
TEST(HttpOperationStateTest, TransitionTable) {
  using Op = APURLConnectionOperation;
  // The states are plain integers here because the last row starts from 0, which is not one of the
  // named states. The cancelled flag matters for Ready to Finished, which is refused without it;
  // leaving Finished is refused even with it. Paused leads back to Ready and not straight to
  // Executing.
  struct Case {
    std::int16_t from, to;
    bool cancelled, allowed;
  } cases[] = {
      {Op::Ready, Op::Executing, false, true},     {Op::Ready, Op::Paused, false, true},
      {Op::Ready, Op::Finished, false, false},     {Op::Ready, Op::Finished, true, true},
      {Op::Executing, Op::Paused, false, true},    {Op::Executing, Op::Finished, false, true},
      {Op::Executing, Op::Ready, false, false},    {Op::Finished, Op::Ready, true, false},
      {Op::Finished, Op::Executing, false, false}, {Op::Paused, Op::Ready, false, true},
      {Op::Paused, Op::Executing, false, false},   {0, Op::Finished, false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Op::stateTransitionIsValid(c.from, c.to, c.cancelled), c.allowed)
        << c.from << "->" << c.to;

  auto op = std::make_shared<APHTTPRequestOperation>(
      ns::UrlRequest::requestWithURL("http://127.0.0.1:9/"));
  std::vector<std::string> changes;
  op->setStateObserver(
      [&](const std::string& key, bool did) { changes.push_back((did ? "did " : "will ") + key); });
  op->pause();
  EXPECT_TRUE(op->isPaused());
  // The notifications nest: the new state's "will" comes first and its "did" last, with the pair
  // for the state being left in between.
  EXPECT_EQ(changes, (std::vector<std::string>{"will isPaused", "will isReady", "did isReady",
                                               "did isPaused"}));
  op->pause();  // already paused: nothing
  EXPECT_EQ(changes.size(), 4u);
  // No byte has arrived yet, so the range starts at 0.
  EXPECT_EQ(op->request().valueForHTTPHeaderField("Range"), "bytes=0-");
  EXPECT_NE(op->description().find("state: isPaused, cancelled: NO"), std::string::npos)
      << op->description();

  // Cancelling a paused operation ends it with the cancelled error instead of leaving it parked.
  op->cancel();
  // This would block for good if the cancel left the operation paused, since no queue is going to
  // run it.
  op->waitUntilFinished();
  EXPECT_TRUE(op->isFinished());
  EXPECT_EQ(op->error()->code(), ns::kUrlErrorCancelled);
}

// The server sends the first 1000 of 2000 bytes and holds the rest while the client pauses. The
// resumed request must ask for bytes from 1000 on, and both parts must join into one body.
TEST_F(HttpOperationTest, PauseResumesWithAByteRange) {
  testkit::FakeServer server;
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> calls{0};  // counted on the server's thread
  server.route("GET", "/big", [&](const testkit::RecordedRequest& request) {
    Reply reply;
    // The ETag is what the paused operation later repeats in If-Range.
    reply.headers = {{"Content-Type", "application/octet-stream"}, {"ETag", "\"v1\""}};
    // A Range header marks the resumed request. It returns before the counter, so calls counts
    // just the requests for the full body.
    if (!request.header("Range").empty()) {
      reply.body = std::string(2000, 'a');  // the server cuts the range itself
      return reply;
    }
    ++calls;
    reply.body = std::string(2000, 'a');
    reply.chunkSize = 1000;
    reply.beforeChunk = [&](std::size_t) {
      // The hook keeps the connection open with half the body unsent until the test releases it.
      // The ten-second limit stops a failed test from holding the server's thread for ever.
      std::unique_lock lock(mutex);
      cv.wait_for(lock, 10s, [&] { return release; });
      return false;  // the paused connection is gone: close instead of sending more
    };
    return reply;
  });

  auto op =
      std::make_shared<APHTTPRequestOperation>(ns::UrlRequest::requestWithURL(server.url("/big")));
  queue->addOperation(op);
  // The pause has to come after the first chunk: the number of bytes read by then becomes the
  // start of the range checked below.
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return op->totalBytesRead() >= 1000; }, 10s));
  op->pause();
  EXPECT_TRUE(op->isPaused());
  EXPECT_EQ(op->request().valueForHTTPHeaderField("Range"), "bytes=1000-");
  // In HTTP, If-Range asks for the partial body only if the entity still has this tag, which keeps
  // halves of two different versions from being joined.
  EXPECT_EQ(op->request().valueForHTTPHeaderField("If-Range"), "\"v1\"");
  {
    // The flag changes under the lock so that the hook cannot test it, miss the change and then
    // sleep through the notification.
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();

  op->resume();
  op->waitUntilFinished();
  EXPECT_FALSE(op->error()) << op->error()->description();
  EXPECT_EQ(server.lastRequest().header("Range"), "bytes=1000-");
  // The full body was requested once; the rest came through the range request.
  EXPECT_EQ(calls.load(), 1);
  // The second part lands behind the first in the same stream.
  EXPECT_EQ(op->responseData(), ns::dataFromString(std::string(2000, 'a')));
}

// An archived operation and a copied one keep different things. The archive brings back the
// request, the response, the received data and the certificate setting; the copy has the setting
// but no response. Both start out Ready, although the source has finished.
TEST_F(HttpOperationTest, ArchivedAndCopiedOperationsStartReady) {
  testkit::FakeServer server;
  server.route("POST", "/json", Reply::json("{\"a\":1}"));
  Outcome out;
  auto op = operation(server.url("/json"), out);
  // Set before the run, so that the setting can be seen to survive both the archive and the copy.
  op->setAllowsInvalidSSLCertificate(true);
  run(op, out);
  ASSERT_TRUE(out.succeeded);
  ASSERT_TRUE(op->isFinished());

  auto archive = ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(op));
  ASSERT_TRUE(archive);
  auto decoded =
      ns::KeyedUnarchiver::unarchiveObjectWithData(*archive).asObject<APJSONRequestOperation>();
  ASSERT_TRUE(decoded);
  // "finished" cannot follow "ready" for an operation not yet cancelled.
  EXPECT_EQ(decoded->state(), APURLConnectionOperation::Ready);
  EXPECT_FALSE(decoded->isCancelled());
  EXPECT_EQ(decoded->request().URL()->absoluteString(), server.url("/json"));
  EXPECT_EQ(decoded->request().HTTPMethod(), "POST");
  EXPECT_EQ(decoded->request().HTTPBody(), ns::dataFromString("sealed"));
  EXPECT_EQ(decoded->responseData(), ns::dataFromString("{\"a\":1}"));
  // The HTTP check must come before the static_cast below, which does no check of its own.
  ASSERT_TRUE(decoded->response() && decoded->response()->isHTTP());
  EXPECT_EQ(static_cast<const ns::HttpUrlResponse&>(*decoded->response()).statusCode(), 200);
  EXPECT_TRUE(decoded->allowsInvalidSSLCertificate());

  auto copy = op->copy();
  EXPECT_EQ(copy->className(), "APJSONRequestOperation");
  EXPECT_EQ(copy->state(), APURLConnectionOperation::Ready);
  EXPECT_TRUE(copy->allowsInvalidSSLCertificate());
  EXPECT_FALSE(copy->response());
}

// The same request goes to a server with a self-signed certificate twice. The setting alone
// decides: refused with an error in the URL domain when false, completed when true.
TEST_F(HttpOperationTest, ServerTrustFollowsTheInvalidCertificateSetting) {
  testkit::FakeServer server(testkit::FakeServer::Tls::SelfSigned);
  server.route("POST", "/json", Reply::json("{}"));
  for (bool allowInvalid : {false, true}) {
    SCOPED_TRACE(allowInvalid);
    Outcome out;
    auto op = operation(server.url("/json"), out);
    op->setAllowsInvalidSSLCertificate(allowInvalid);
    run(op, out);
    EXPECT_EQ(out.succeeded, allowInvalid);
    if (!allowInvalid) {
      EXPECT_EQ(out.error->domain(), ns::URLErrorDomain);
    }
  }
}

TEST_F(HttpOperationTest, CacheBlockDecidesWhatTheSharedCacheKeeps) {
  testkit::FakeServer server;
  server.route("GET", "/kept", Reply::json("{\"a\":1}"));
  server.route("GET", "/refused", Reply::json("{\"a\":2}"));
  // The shared cache is process-wide, so the earlier one is kept here and put back at the end of
  // the test.
  auto previous = ns::UrlCache::sharedURLCache();
  auto cache = std::make_shared<ns::UrlCache>(1 << 20, 0, std::nullopt);
  ns::UrlCache::setSharedURLCache(cache);
  std::atomic<int> asked{0};
  std::string proposedBody;  // written on the network thread before the operation finishes
  // Loads one path and waits for the end. The wait matters to the caller, which reads asked and
  // proposedBody straight afterwards, and to the block, which refers to locals of this test.
  auto load = [&](const char* path, bool refuse) {
    auto op =
        std::make_shared<APJSONRequestOperation>(ns::UrlRequest::requestWithURL(server.url(path)));
    if (refuse) {
      op->setCacheResponseBlock([&](ns::UrlConnection&, const ns::CachedUrlResponsePtr& proposed) {
        ++asked;
        proposedBody.assign(proposed->data().begin(), proposed->data().end());
        // A null answer tells the operation not to store the response.
        return ns::CachedUrlResponsePtr();
      });
    }
    queue->addOperation(op);
    op->waitUntilFinished();
    EXPECT_FALSE(op->error()) << path;
  };
  load("/kept", false);
  load("/refused", true);
  // One call, because the load of /kept had no block set.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(proposedBody, "{\"a\":2}");
  EXPECT_TRUE(cache->cachedResponseForRequest(ns::UrlRequest::requestWithURL(server.url("/kept"))))
      << "without a block the proposed answer is kept";
  EXPECT_FALSE(
      cache->cachedResponseForRequest(ns::UrlRequest::requestWithURL(server.url("/refused"))));
  ns::UrlCache::setSharedURLCache(previous);
}

TEST_F(HttpOperationTest, BackgroundTimeRunningOutCancelsTheLoad) {
  testkit::FakeServer server;
  Reply slow = Reply::json("{}");
  slow.delay = 10s;  // only the expiry can end it within the test
  server.route("POST", "/slow", slow);
  auto app = ui::Application::sharedApplication();
  // The counts below are compared with this starting value and not with zero, as the application
  // object is shared.
  const auto tasks = app->backgroundTaskCount();
  Outcome out;
  auto op = operation(server.url("/slow"), out);
  int expired = 0;
  op->setShouldExecuteAsBackgroundTaskWithExpirationHandler([&] { ++expired; });
  // Adding 100 makes a wrongly kept second handler visible: expired would end at 100 or 101
  // instead of 1.
  op->setShouldExecuteAsBackgroundTaskWithExpirationHandler([&] { expired += 100; });  // ignored
  EXPECT_EQ(app->backgroundTaskCount(), tasks + 1);
  queue->addOperation(op);
  // The expiry must find a load in flight, so the request has to reach the server first.
  ASSERT_TRUE(server.waitForRequests(1, 5s));
  app->expireBackgroundTasks();
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return out.done; }, 5s));
  EXPECT_EQ(expired, 1);
  EXPECT_FALSE(out.succeeded);
  EXPECT_EQ(out.error->code(), ns::kUrlErrorCancelled);
  EXPECT_EQ(app->backgroundTaskCount(), tasks);
  EXPECT_EQ(op->backgroundTaskIdentifier(), ui::Application::BackgroundTaskInvalid);

  // A task still open when its operation goes away ends with it.
  auto idle =
      std::make_shared<APJSONRequestOperation>(ns::UrlRequest::requestWithURL(server.url("/slow")));
  // A null handler still opens a background task; there is just nothing to call when time runs
  // out.
  idle->setShouldExecuteAsBackgroundTaskWithExpirationHandler(nullptr);
  EXPECT_EQ(app->backgroundTaskCount(), tasks + 1);
  idle.reset();
  EXPECT_EQ(app->backgroundTaskCount(), tasks);
}

// A body built on the fly that can start over in a new stream.
class RestartableBody : public ns::InputStream {
 public:
  // The inner stream is built from the member bytes_, not from the parameter, which has been moved
  // from by then. That relies on bytes_ being declared before inner_, since members are
  // initialised in the order of their declaration.
  explicit RestartableBody(std::string bytes)
      : bytes_(std::move(bytes)),
        inner_(ns::InputStream::inputStreamWithData(ns::dataFromString(bytes_))) {}
  void open() override { inner_->open(); }
  void close() override { inner_->close(); }
  ns::StreamStatus streamStatus() const override { return inner_->streamStatus(); }
  long read(std::uint8_t* buffer, std::size_t maxLength) override {
    return inner_->read(buffer, maxLength);
  }
  bool hasBytesAvailable() const override { return inner_->hasBytesAvailable(); }
  // The copy is made from the stored bytes and not from the inner stream, so it starts at the
  // first byte however much of this one has been read.
  std::shared_ptr<ns::InputStream> copyStream() const override {
    return std::make_shared<RestartableBody>(bytes_);
  }

 private:
  std::string bytes_;
  std::shared_ptr<ns::InputStream> inner_;
};

// A 307 redirect keeps the method and the body, but the first request has already consumed its
// stream. A stream that can copy itself supplies the body again; for one that cannot, the load
// must end as cancelled without a second request.
TEST_F(HttpOperationTest, RedirectKeepingAStreamedBodyResendsOnlyACopy) {
  testkit::FakeServer server;
  server.route("POST", "/from", Reply::redirect(307, "/to"));
  server.route("POST", "/to", Reply::json("{}"));
  const std::string body = "sealed body";
  struct Case {
    const char* what;
    std::shared_ptr<ns::InputStream> stream;
    bool resent;
  } cases[] = {
      {"a stream that copies itself", std::make_shared<RestartableBody>(body), true},
      {"a data stream, read only once",
       ns::InputStream::inputStreamWithData(ns::dataFromString(body)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous row's requests, so that the indices and counts below refer to this row.
    server.clearLog();
    ns::UrlRequest request = ns::UrlRequest::requestWithURL(server.url("/from"));
    request.setHTTPMethod("POST");
    // The length is stated explicitly because the request is given a stream and not the bytes
    // themselves.
    request.setValue(std::to_string(body.size()), "Content-Length");
    request.setHTTPBodyStream(c.stream);
    auto op = std::make_shared<APJSONRequestOperation>(request);
    queue->addOperation(op);
    op->waitUntilFinished();
    auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].body, body);
    if (c.resent) {
      EXPECT_FALSE(op->error()) << op->error()->description();
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[1].path, "/to");
      EXPECT_EQ(requests[1].body, body) << "the whole body again, from its start";
    } else {
      ASSERT_TRUE(op->error());
      EXPECT_EQ(op->error()->domain(), ns::URLErrorDomain);
      EXPECT_EQ(op->error()->code(), ns::kUrlErrorCancelled);
      // The one request is the original to /from; the redirect target was not contacted.
      EXPECT_EQ(requests.size(), 1u) << "nothing is sent without its body";
    }
  }
}

}  // namespace
