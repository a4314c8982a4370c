/*
 * Runs loads through a connection delegate against a local FakeServer and checks what the delegate
 * sees. A test sets its routes, then load() opens the connection and turns the calling thread's
 * run loop until the Recorder has logged a finish or a failure. The Recorder takes no lock,
 * because its callbacks arrive on the thread that turns the loop, the same one that later reads
 * the events, body, response and error. The shared URL cache is state that outlives a test, so the
 * test that swaps it puts the previous one back.
 */
#include "platform/net/UrlConnection.h"

#include <gtest/gtest.h>

#include <thread>

#include "net_test_helpers.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/UrlError.h"
#include "testing/FakeServer.h"

namespace {

using namespace std::chrono_literals;
using testkit::FakeServer;
using testkit::Reply;

// Logs every delegate call with the thread it came on.
class Recorder : public ns::UrlConnectionDelegate {
 public:
  // How the Recorder answers a challenge. Default leaves the verdict to the connection, so a bad
  // certificate ends in -1202, while Cancel ends the load with -999.
  enum class Trust { Default, AcceptAnything, Cancel };
  Trust trust = Trust::Default;
  bool refuseRedirects = false;

  // Returning the request follows the redirect. Returning nothing refuses it, and the redirect's
  // own answer is then delivered as the response, with its status and body.
  std::optional<ns::UrlRequest> connectionWillSendRequest(ns::UrlConnection&,
                                                          const ns::UrlRequest& request,
                                                          const ns::UrlResponsePtr& r) override {
    // The cast is unchecked, so this relies on the redirect having come over HTTP.
    note("redirect " + std::to_string(static_cast<const ns::HttpUrlResponse&>(*r).statusCode()));
    if (refuseRedirects) return std::nullopt;
    return request;
  }
  void connectionWillSendRequestForAuthenticationChallenge(
      ns::UrlConnection&, const ns::UrlAuthenticationChallengePtr& c,
      ns::UrlAuthenticationChallengeSender& sender) override {
    note("challenge " + c->protectionSpace().authenticationMethod());
    if (trust == Trust::AcceptAnything) {
      // The credential wraps the very trust object the server presented, so a certificate for the
      // wrong host or an expired one is accepted as it stands.
      sender.useCredential(ns::UrlCredential::credentialForTrust(c->protectionSpace().serverTrust()));
    } else if (trust == Trust::Cancel) {
      sender.cancelAuthenticationChallenge();
    } else {
      sender.performDefaultHandling();
    }
  }
  void connectionDidReceiveResponse(ns::UrlConnection&, const ns::UrlResponsePtr& r) override {
    note("response");
    response = r;
    // The body starts again with each response, so it holds only bytes that followed the latest
    // one.
    body.clear();
  }
  void connectionDidReceiveData(ns::UrlConnection&, const ns::Data& d) override {
    // How many pieces a body comes in depends on the transport, so a run of pieces is logged as
    // one "data". The thread is still stored for each piece: a response and three pieces give two
    // events but five thread entries.
    if (events.empty() || events.back() != "data") note("data");
    threads.push_back(std::this_thread::get_id());
    body.append(d.begin(), d.end());
  }
  void connectionDidFinishLoading(ns::UrlConnection&) override {
    note("finish");
    // load() waits on this flag, so both endings, finish and fail, must set it.
    ended = true;
  }
  void connectionDidFailWithError(ns::UrlConnection&, const ns::ErrorPtr& e) override {
    // The code becomes part of the event text, so a timeout reads "fail -1001".
    note("fail " + std::to_string(e->code()));
    error = e;
    ended = true;
  }

  void note(std::string e) {
    events.push_back(std::move(e));
    threads.push_back(std::this_thread::get_id());
  }
  // Call this only after an HTTP response has arrived: the pointer is dereferenced and cast
  // without a check.
  int status() const { return static_cast<const ns::HttpUrlResponse&>(*response).statusCode(); }

  std::vector<std::string> events;
  std::vector<std::thread::id> threads;
  std::string body;
  ns::UrlResponsePtr response;
  ns::ErrorPtr error;
  bool ended = false;
};

class UrlConnectionTest : public ::testing::Test {
 protected:
  // gtest runs this once, ahead of the suite's first test, so each TLS load here starts after it.
  static void SetUpTestSuite() { nettest::trustTestRoot(); }

  // Pass a Recorder to preset its answers; with none, a fresh one is made. If the wait runs out,
  // the expectation fails but the Recorder is still returned, perhaps without a response or an
  // error.
  std::shared_ptr<Recorder> load(ns::UrlRequest request, std::shared_ptr<Recorder> r = nullptr) {
    if (!r) r = std::make_shared<Recorder>();
    // No separate start call follows. The local pointer keeps the connection until the wait is
    // over, and the loop turned must be the current thread's, since that is where the events are
    // delivered.
    auto c = ns::UrlConnection::connectionWithRequest(request, r);
    // Generous: under the thread checker on a busy machine a 10 MB body takes tens of seconds.
    EXPECT_TRUE(ns::RunLoop::current()->runUntil([&] { return r->ended; }, 120s));
    return r;
  }
  // The timeout is in seconds. The default of 20 is far below the 120 seconds load() waits, so a
  // stalled load shows up as a failure event rather than as an expired wait.
  static ns::UrlRequest get(const std::string& url, double timeout = 20) {
    auto r = ns::UrlRequest::requestWithURL(url);
    r.setTimeoutInterval(timeout);
    return r;
  }
};

TEST_F(UrlConnectionTest, GetAndFormPostOverLoopback) {
  FakeServer server;
  server.route("GET", "/hello", Reply::text("hello there"));
  auto r = load(get(server.url("/hello")));
  EXPECT_EQ(r->events, (std::vector<std::string>{"response", "data", "finish"}));
  EXPECT_EQ(r->body, "hello there");
  EXPECT_EQ(r->status(), 200);

  ns::UrlRequest post = get(server.url("/echo"));
  post.setHTTPMethod("POST");
  // The text is already percent-encoded and must arrive byte for byte: "%20" is neither decoded
  // nor encoded again.
  post.setHTTPBody(ns::dataFromString("name=a%20b&k=1"));
  load(post);
  auto logged = server.lastRequest();
  EXPECT_EQ(logged.method, "POST");
  EXPECT_EQ(logged.body, "name=a%20b&k=1");
  // The test set no Content-Type, so this form type was filled in for a body sent without one.
  EXPECT_EQ(logged.header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(UrlConnectionTest, CachePoliciesAndTheWillCacheEvent) {
  FakeServer server;
  server.route("GET", "/kept", Reply::text("first answer"));
  server.route("GET", "/refused", Reply::text("not to keep"));
  // The shared cache serves the whole process. The old one is kept here and restored at the end,
  // or later tests would load through this one.
  auto previous = ns::UrlCache::sharedURLCache();
  auto cache = std::make_shared<ns::UrlCache>(1 << 20, 0, std::nullopt);
  ns::UrlCache::setSharedURLCache(cache);

  // The delegate sees the proposed answer before the finish and may keep nothing.
  struct Keeper : Recorder {
    bool keep = true;
    // A plain Recorder does not override this, which is why the loads below that use one log no
    // "will cache" event.
    ns::CachedUrlResponsePtr connectionWillCacheResponse(
        ns::UrlConnection&, const ns::CachedUrlResponsePtr& proposed) override {
      note("will cache " + std::string(proposed->data().begin(), proposed->data().end()));
      return keep ? proposed : nullptr;
    }
  };
  auto keeper = std::make_shared<Keeper>();
  load(get(server.url("/kept")), keeper);
  // The proposal comes after the last data and already carries the whole body.
  EXPECT_EQ(keeper->events,
            (std::vector<std::string>{"response", "data", "will cache first answer", "finish"}));
  auto refuser = std::make_shared<Keeper>();
  refuser->keep = false;
  load(get(server.url("/refused")), refuser);
  // The lookup uses a newly built request, so entries are matched by what the request says, not by
  // the object that made the load.
  EXPECT_TRUE(cache->cachedResponseForRequest(get(server.url("/kept"))));
  EXPECT_FALSE(cache->cachedResponseForRequest(get(server.url("/refused"))));

  // "Return cache data" answers from the cache without asking the server; "don't load" fails on a
  // miss with -1008; reloading ignores the cache.
  const std::size_t before = server.requestCount();
  auto cached = get(server.url("/kept"));
  cached.setCachePolicy(ns::UrlRequestCachePolicy::ReturnCacheDataDontLoad);
  auto fromCache = load(cached);
  // A cache hit gives the same events as a load from the server; only the request count tells them
  // apart.
  EXPECT_EQ(fromCache->events, (std::vector<std::string>{"response", "data", "finish"}));
  EXPECT_EQ(fromCache->body, "first answer");
  auto missing = get(server.url("/refused"));
  missing.setCachePolicy(ns::UrlRequestCachePolicy::ReturnCacheDataDontLoad);
  EXPECT_EQ(load(missing)->events, (std::vector<std::string>{"fail -1008"}));
  EXPECT_EQ(server.requestCount(), before);
  auto elseLoad = get(server.url("/refused"));
  elseLoad.setCachePolicy(ns::UrlRequestCachePolicy::ReturnCacheDataElseLoad);
  // The refuser kept this answer out of the cache, so "else load" misses and goes to the server,
  // raising the count by exactly one.
  EXPECT_EQ(load(elseLoad)->body, "not to keep");
  EXPECT_EQ(server.requestCount(), before + 1);
  ns::UrlCache::setSharedURLCache(previous);
}

TEST_F(UrlConnectionTest, LargeBodiesBothWays) {
  FakeServer server;
  // 10 << 20 is 10485760 bytes, enough for the body to arrive in many pieces that must be joined
  // in order.
  std::string big = nettest::patterned(10 << 20);
  server.route("GET", "/big", Reply::text(big, "application/octet-stream"));
  auto down = load(get(server.url("/big")));
  EXPECT_EQ(down->body.size(), big.size());
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of 10 MB.
  EXPECT_TRUE(down->body == big);

  ns::UrlRequest up = get(server.url("/echo"));
  up.setHTTPMethod("POST");
  // The value comes first and the header's name second.
  up.setValue("application/octet-stream", "Content-Type");
  up.setHTTPBody(ns::dataFromString(big));
  load(up);
  EXPECT_EQ(server.lastRequest().body.size(), big.size());
  EXPECT_TRUE(server.lastRequest().body == big);
}

TEST_F(UrlConnectionTest, RedirectFollowedOrRefused) {
  FakeServer server;
  // The redirect has a body of its own, so a refused redirect can be told from a followed one by
  // its text.
  server.route("GET", "/old", Reply::text("see new", "text/plain", 302).header("Location", "/hello"));
  server.route("GET", "/hello", Reply::text("new place"));
  auto followed = load(get(server.url("/old")));
  EXPECT_EQ(followed->events, (std::vector<std::string>{"redirect 302", "response", "data", "finish"}));
  EXPECT_EQ(followed->body, "new place");
  // The response carries the address of the last hop, not the one first asked for.
  EXPECT_EQ(followed->response->URL().path(), "/hello");

  auto refusing = std::make_shared<Recorder>();
  refusing->refuseRedirects = true;
  load(get(server.url("/old")), refusing);
  EXPECT_EQ(refusing->status(), 302);
  EXPECT_EQ(refusing->body, "see new");
}

// A redirect that keeps the method keeps the body too, and a stream cannot be read twice: without
// a new stream from the delegate the load ends rather than send the rest of a spent one.
TEST_F(UrlConnectionTest, RedirectOfAStreamedBodyNeedsANewStream) {
  FakeServer server;
  server.route("POST", "/old", Reply::redirect(307, "/echo"));
  ns::UrlRequest post = get(server.url("/old"));
  post.setHTTPMethod("POST");
  // Four is the length of "body"; the length is given by hand because the body is a stream.
  post.setValue(std::string("4"), "Content-Length");
  post.setHTTPBodyStream(ns::InputStream::inputStreamWithData(ns::dataFromString("body")));
  auto r = load(post);
  EXPECT_EQ(r->events, (std::vector<std::string>{"redirect 307", "fail -1021"}));
  // The one request is the first hop; the redirect's target was never contacted.
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(UrlConnectionTest, FailuresTimeoutAndGzip) {
  FakeServer server;
  Reply silent = Reply::text("late");
  silent.delay = 10s;
  Reply cut = Reply::text(std::string(100000, 'c'));
  cut.close = Reply::Close::MidBody;
  server.route("GET", "/silent", silent);
  server.route("GET", "/cut", cut);
  server.route("GET", "/gz", Reply::gzip("zipped text", false));
  server.route("GET", "/gz-encoded", Reply::gzip("zipped text", true));

  auto start = std::chrono::steady_clock::now();
  auto timeout = load(get(server.url("/silent"), 0.4));
  EXPECT_EQ(timeout->events.back(), "fail -1001");
  // Three seconds lies between the 0.4 second limit and the server's 10 second delay, so passing
  // shows that the client gave up by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(ns::failingURLString(*timeout->error), server.url("/silent"));

  auto lost = load(get(server.url("/cut")));
  // Only the last event is checked, since a response and some data may come before the cut.
  EXPECT_EQ(lost->events.back(), "fail -1005");

  // Without the encoding flag the compressed bytes are delivered untouched; with it they are
  // unpacked.
  EXPECT_EQ(load(get(server.url("/gz")))->body, testkit::gzipBytes("zipped text"));
  EXPECT_EQ(load(get(server.url("/gz-encoded")))->body, "zipped text");
}

TEST_F(UrlConnectionTest, CancelStopsEveryCallback) {
  FakeServer server;
  Reply slow = Reply::text(std::string(1000, 's'));
  slow.bodyDelay = 10s;
  server.route("GET", "/slow", slow);
  auto r = std::make_shared<Recorder>();
  auto c = ns::UrlConnection::connectionWithRequest(get(server.url("/slow")), r);
  // Waiting for both "response" and "data" makes the cancel land in the middle of the body.
  ASSERT_TRUE(ns::RunLoop::current()->runUntil([&] { return r->events.size() == 2; }, 10s));
  c->cancel();
  // The connection is let go once the transport has reported the end of the transfer: after
  // that, and what was already queued on the loop, nothing more can come.
  std::weak_ptr<ns::UrlConnection> ended = c;
  // The test's own reference must go first, or the weak pointer could never expire.
  c.reset();
  ASSERT_TRUE(ns::RunLoop::current()->runUntil([&] { return ended.expired(); }, 20s));
  ns::RunLoop::current()->runUntilIdle();
  // Cancelling a connection is silent: neither a finish nor a failure is logged.
  EXPECT_EQ(r->events, (std::vector<std::string>{"response", "data"}));
  EXPECT_FALSE(r->ended);
}

TEST_F(UrlConnectionTest, EventsArriveOnTheRunLoopOfTheStartingThread) {
  FakeServer server;
  server.route("GET", "/hello", Reply::text("from a worker"));
  std::thread::id workerId;
  std::shared_ptr<Recorder> r;
  // load() must run inside the worker, because it turns the run loop of whichever thread calls it.
  // The join lets the results be read without a lock.
  std::thread worker([&] {
    workerId = std::this_thread::get_id();
    r = load(get(server.url("/hello")));
  });
  worker.join();
  EXPECT_EQ(r->events, (std::vector<std::string>{"response", "data", "finish"}));
  for (auto id : r->threads) EXPECT_EQ(id, workerId);
}

TEST_F(UrlConnectionTest, ServerTrust) {
  struct Case {
    FakeServer::Tls tls;
    Recorder::Trust answer;
    std::string last;
  };
  // Each case names the certificate, the delegate's answer and the last event expected. A refused
  // certificate gives -1202, a cancelled challenge -999.
  for (Case c : {Case{FakeServer::Tls::Good, Recorder::Trust::Default, "finish"},
                 Case{FakeServer::Tls::WrongHost, Recorder::Trust::Default, "fail -1202"},
                 Case{FakeServer::Tls::Expired, Recorder::Trust::Default, "fail -1202"},
                 Case{FakeServer::Tls::SelfSigned, Recorder::Trust::Default, "fail -1202"},
                 Case{FakeServer::Tls::WrongHost, Recorder::Trust::AcceptAnything, "finish"},
                 Case{FakeServer::Tls::Expired, Recorder::Trust::AcceptAnything, "finish"},
                 Case{FakeServer::Tls::Good, Recorder::Trust::Cancel, "fail -999"}}) {
    FakeServer server(c.tls);
    server.route("GET", "/s", Reply::text("secret"));
    auto r = std::make_shared<Recorder>();
    r->trust = c.answer;
    load(get(server.localhostUrl("/s")), r);
    ASSERT_FALSE(r->events.empty());
    // The challenge comes first even for a good certificate; the delegate is not asked only about
    // bad ones.
    EXPECT_EQ(r->events.front(), "challenge NSURLAuthenticationMethodServerTrust");
    EXPECT_EQ(r->events.back(), c.last) << static_cast<int>(c.tls);
    if (c.last == "finish") {
      EXPECT_EQ(r->body, "secret");
    }
  }
}

TEST_F(UrlConnectionTest, SynchronousRequest) {
  FakeServer server;
  server.route("GET", "/hello", Reply::text("sync"));
  ns::UrlResponsePtr response;
  ns::ErrorPtr error;
  // This blocks until the load ends and needs no delegate; the answer comes back through the
  // return value and the two out pointers.
  auto data = ns::UrlConnection::sendSynchronousRequest(get(server.url("/hello")), &response, &error);
  ASSERT_TRUE(data);
  EXPECT_EQ(nettest::text(*data), "sync");
  EXPECT_FALSE(error);
  ASSERT_TRUE(response);

  // An unsupported scheme gives no data and sets the error. The response is not checked again, as
  // the variable was already filled by the first call.
  auto none = ns::UrlConnection::sendSynchronousRequest(get("gopher://x/"), &response, &error);
  EXPECT_FALSE(none);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), ns::kUrlErrorUnsupportedURL);
}

}  // namespace
