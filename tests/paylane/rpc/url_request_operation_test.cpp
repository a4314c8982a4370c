/*
 * Runs DTURLRequestOperation against a local fake server and checks APHTTPCookieStorage in memory.
 * The request tests build a POST, let an operation queue carry it out, wait for the end, and then
 * compare what the server recorded with what the operation reports. Compression, cancelling and
 * dropped connections are covered this way. The state table and the cookie tests need no server
 * and call the classes directly.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "paylane/rpc/APHTTPCookieStorage.h"
#include "paylane/rpc/DTGZipUtil.h"
#include "paylane/rpc/DTURLRequestOperation.h"
#include "platform/foundation/Gzip.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/net/UrlError.h"
#include "testing/FakeServer.h"

namespace {

using namespace std::chrono_literals;

// Records what the operation looked like while its reply was being processed.
struct Probe : DTURLRequestOperation {
  using DTURLRequestOperation::DTURLRequestOperation;
  // Atomic because the queue may run didFinish() on a different thread from the test that reads
  // these fields.
  std::atomic<int> stateInDidFinish{0};
  std::atomic<int> didFinishCalls{0};
  // Stores the state at the moment of the call, since by the time the test can look the operation
  // has already moved on to Finished. The counter lets a test show that the hook ran exactly once.
  void didFinish() override {
    stateInDidFinish = state();
    ++didFinishCalls;
  }
};

// The body repeats the alphabet, so 160 bytes are six full rounds and then "abcd". Equal sizes
// give equal bytes, which lets a test rebuild the expected body with post("", size). The
// repetition also gives gzip something to shrink. Content-Length is set to the plain size, so an
// operation that compresses the body has to replace it.
ns::UrlRequest post(const std::string& url, std::size_t bodySize) {
  ns::UrlRequest request = ns::UrlRequest::requestWithURL(url);
  request.setHTTPMethod("POST");
  std::string body(bodySize, 'x');
  for (std::size_t i = 0; i < bodySize; ++i) body[i] = static_cast<char>('a' + i % 26);
  request.setHTTPBody(ns::dataFromString(body));
  request.setValue(std::to_string(bodySize), "Content-Length");
  return request;
}

std::shared_ptr<Probe> run(ns::UrlRequest request, bool gzip) {
  auto op = std::make_shared<Probe>(std::move(request));
  // Set before the operation is queued, because the queue may start it at once.
  op->setRequestBodyGZip(gzip);
  auto queue = ns::OperationQueue::create();
  queue->addOperation(op);
  // Blocks until the operation has ended, so callers can read its results without further waiting.
  op->waitUntilFinished();
  return op;
}

TEST(URLRequestOperation, BodiesOf160BytesOrMoreAreCompressedWhenAsked) {
  testkit::FakeServer server;
  server.route("POST", "/mgw.htm", testkit::Reply::text("ok"));
  // 159 and 160 bytes sit on either side of the threshold. The last case is large enough but has
  // the flag off, which shows that size alone does not trigger compression.
  struct Case {
    std::size_t size;
    bool gzip;
    bool compressed;
  } cases[] = {{159, true, false}, {160, true, true}, {4000, true, true}, {160, false, false}};
  for (const auto& c : cases) {
    // Without this, lastRequest() could return the request of an earlier case if the current one
    // never arrived.
    server.clearLog();
    auto op = run(post(server.url("/mgw.htm"), c.size), c.gzip);
    ASSERT_FALSE(op->error()) << c.size;
    EXPECT_EQ(op->stateInDidFinish, DTURLRequestOperation::Executing) << "didFinish runs before the state moves";
    EXPECT_EQ(op->state(), DTURLRequestOperation::Finished);
    EXPECT_EQ(op->responseString(), "ok");
    EXPECT_EQ(op->totalBytesRead(), 2);

    auto recorded = server.lastRequest();
    // The recorded body equals the plain one in the compressed cases too, so the fake server
    // stores it already unpacked. The size on the wire has to be checked through the headers and
    // the operation's own request.
    EXPECT_EQ(recorded.body, ns::stringFromData(*post("", c.size).HTTPBody())) << c.size;
    // The operation's request holds the body as sent, so after compression this is the gzip data
    // and not the bytes from post().
    auto sent = op->request().HTTPBody();
    if (c.compressed) {
      EXPECT_EQ(recorded.header("Content-Encoding"), "gzip") << c.size;
      EXPECT_LT(sent->size(), c.size);
      EXPECT_EQ(recorded.header("Content-Length"), std::to_string(sent->size()));
      EXPECT_EQ(ns::stringFromData(*ns::gunzip(*sent)), recorded.body);
    } else {
      EXPECT_FALSE(testkit::hasHeader(recorded.headers, "Content-Encoding")) << c.size;
      EXPECT_EQ(recorded.header("Content-Length"), std::to_string(c.size));
    }
  }
}

TEST(URLRequestOperation, FailedCompressionSendsThePlainBody) {
  testkit::FakeServer server;
  server.route("POST", "/mgw.htm", testkit::Reply::text("ok"));
  // An empty optional stands for a failed compression. The hook is shared by the whole process, so
  // it is put back right after the run, before a later test can compress anything. At 300 bytes
  // with the flag on, the body is one that would otherwise be compressed.
  DTGZipUtil::setCompressorForTesting([](const ns::Data&) { return std::optional<ns::Data>(); });
  auto op = run(post(server.url("/mgw.htm"), 300), true);
  DTGZipUtil::setCompressorForTesting({});
  auto recorded = server.lastRequest();
  EXPECT_FALSE(testkit::hasHeader(recorded.headers, "Content-Encoding"));
  EXPECT_EQ(recorded.header("Content-Length"), "300");
  EXPECT_EQ(recorded.body.size(), 300u);
}

TEST(URLRequestOperation, CancelActsOnlyOnAStartedLoad) {
  testkit::FakeServer server;
  testkit::Reply slow = testkit::Reply::text("late");
  // Long enough for the request to be still open when the test cancels it.
  slow.delay = 5s;
  server.route("POST", "/slow", slow);

  // This operation is never queued, so cancel() has no load to act on and must leave both the
  // state and the cancelled flag as they were.
  auto idle = std::make_shared<Probe>(post(server.url("/slow"), 10));
  idle->cancel();
  EXPECT_FALSE(idle->isCancelled());
  EXPECT_EQ(idle->state(), DTURLRequestOperation::Ready);

  auto op = std::make_shared<Probe>(post(server.url("/slow"), 10));
  auto queue = ns::OperationQueue::create();
  queue->addOperation(op);
  // Arrival at the server proves that the load has started. Cancelling sooner could hit the
  // operation while idle, where cancel() does nothing, and the test would then see the late reply.
  ASSERT_TRUE(server.waitForRequests(1, 5s));
  op->cancel();
  op->waitUntilFinished();
  ASSERT_TRUE(op->error());
  EXPECT_EQ(op->error()->domain(), ns::URLErrorDomain);
  EXPECT_EQ(op->error()->code(), ns::kUrlErrorCancelled);
  EXPECT_EQ(ns::failingURLString(*op->error()), server.url("/slow"));
  // A cancelled load still takes the normal way out: one call to didFinish(), then Finished.
  EXPECT_EQ(op->didFinishCalls, 1);
  EXPECT_EQ(op->state(), DTURLRequestOperation::Finished);
}

TEST(URLRequestOperation, TransportFailureIsKept) {
  testkit::FakeServer server;
  testkit::Reply dropped;
  // The connection closes before any header is sent, so there is an error but no response object.
  dropped.close = testkit::Reply::Close::BeforeHeaders;
  server.route("POST", "/drop", dropped);
  auto op = run(post(server.url("/drop"), 10), false);
  ASSERT_TRUE(op->error());
  EXPECT_EQ(op->error()->domain(), ns::URLErrorDomain);
  EXPECT_FALSE(op->response());
}

TEST(URLRequestOperation, StateTransitions) {
  using S = DTURLRequestOperation;
  // The cancelled flag decides Ready to Finished: refused without it, allowed with it. It does not
  // open every way, as Finished to Ready stays refused even when cancelled.
  struct Case {
    int from, to;
    bool cancelled, valid;
  } cases[] = {
      {S::Ready, S::Ready, false, false},       {S::Ready, S::Executing, false, true},
      {S::Ready, S::Finished, false, false},    {S::Ready, S::Finished, true, true},
      {S::Ready, S::Paused, false, true},       {S::Executing, S::Ready, false, false},
      {S::Executing, S::Finished, false, true}, {S::Executing, S::Paused, false, true},
      {S::Finished, S::Ready, true, false},     {S::Finished, S::Executing, false, false},
      {S::Paused, S::Ready, false, true},       {S::Paused, S::Executing, false, false},
      {0, S::Finished, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(S::stateTransitionIsValid(c.from, c.to, c.cancelled), c.valid) << c.from << "->" << c.to;
  }
  EXPECT_EQ(S::keyPathFromState(S::Paused), "isPaused");
  // A number that is no known state falls back to the general key "state".
  EXPECT_EQ(S::keyPathFromState(7), "state");

  S op;
  std::vector<std::string> changes;
  op.setStateObserver([&](const std::string& key, bool did) { changes.push_back((did ? "did " : "will ") + key); });
  op.setState(S::Paused);
  op.setState(S::Finished);  // ignored
  EXPECT_EQ(op.state(), S::Paused);
  // The notices for the new state enclose those for the old one. Only one set appears, because the
  // refused move from Paused to Finished tells the observer nothing.
  EXPECT_EQ(changes, (std::vector<std::string>{"will isPaused", "will isReady", "did isReady", "did isPaused"}));
}

TEST(CookieStorage, HeaderTextByDomain) {
  APHTTPCookieStorage jar;
  // Dereferences the result, so it suits only URLs that yield a header. An empty jar yields an
  // empty string, whereas a missing URL yields no value at all.
  auto header = [&](const char* url) { return *jar.httpCookieHeaderStrForUrl(ns::Url::URLWithString(url)); };
  EXPECT_EQ(header("http://a.b.c/"), "");
  EXPECT_FALSE(jar.httpCookieHeaderStrForUrl(std::nullopt));

  // The third field is the domain. Without one, the cookie goes to every host. With a leading dot
  // it goes to hosts ending in that text, and without the dot only to the host of exactly that
  // name.
  jar.setCookie({"any", "1", std::nullopt});
  jar.setCookie({"dom", "2", ".b.c"});
  jar.setCookie({"host", "3", "b.c"});
  EXPECT_EQ(header("http://a.b.c/"), "any=1;dom=2;");
  // The host must end with the whole domain, dot included: xb.c is another site.
  EXPECT_EQ(header("http://xb.c/"), "any=1;");
  // "b.c" does not end with ".b.c", so "dom" is left out here, while "host" matches exactly.
  EXPECT_EQ(header("http://b.c/"), "any=1;host=3;");
  EXPECT_EQ(header("http://other/"), "any=1;");

  // The most specific domain cookie of a name wins, whichever was stored first.
  for (bool specificFirst : {true, false}) {
    // A fresh jar for each pass leaves the order of storing as the only difference. Both domains
    // match x.a.b.c, and the longer one, ".a.b.c", must win.
    APHTTPCookieStorage j;
    APHTTPCookie specific{"n", "deep", ".a.b.c"}, broad{"n", "wide", ".b.c"};
    j.setCookie(specificFirst ? specific : broad);
    j.setCookie(specificFirst ? broad : specific);
    EXPECT_EQ(*j.httpCookieHeaderStrForUrl(ns::Url::URLWithString("http://x.a.b.c/")), "n=deep;");
  }

  // Storing an equal cookie again replaces it, so the count stays at three.
  jar.setCookie({"any", "1", std::nullopt});
  EXPECT_EQ(jar.cookies().size(), 3u);
  jar.deleteCookie({"any", "1", std::nullopt});
  EXPECT_EQ(jar.indexOfCookie({"any", "1", std::nullopt}), APHTTPCookieStorage::kNotFound);
  jar.deleteAllCookies();
  EXPECT_TRUE(jar.cookies().empty());
}

}  // namespace
