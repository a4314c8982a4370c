/*
 * Exercises the shared URL transport end to end, with scripted local servers playing the far side.
 * A typical test registers routes on a FakeServer, builds a request with get, and passes it to
 * load, which starts the transfer and blocks until a Recorder has seen its completion. The test
 * then compares the Recorder's events, body, response and error with the server's log of what
 * arrived. The transport is one instance for the whole process, so its cookie jar outlives a test,
 * and tests that count cookies empty it first.
 */
#include "platform/net/UrlTransport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "testing/FakeServer.h"

namespace {

using namespace std::chrono_literals;
using testkit::FakeServer;
using testkit::Reply;

// Records what the transport reports, in order; answers questions as scripted.
class Recorder : public ns::TransferObserver {
 public:
  // Left unset, a redirect is followed as proposed. A function that returns nullopt refuses it,
  // and one that returns a request has that request followed instead.
  std::optional<std::function<std::optional<ns::UrlRequest>(const ns::UrlRequest&)>> onRedirect;
  // Offered for the first challenge only; while unset, challenges get the default handling.
  std::optional<ns::UrlCredentialPtr> authCredential;

  void transferWillRedirect(ns::Transfer& t, const ns::HttpUrlResponsePtr& r,
                            const ns::UrlRequest& proposed) override {
    // Recorded before the answer is given, with the status of the redirecting reply but the method
    // and path of the proposed request, for example "redirect 302 GET /echo". The lock taken
    // inside add is released again before continueRedirect, so a callback made from within that
    // call could still lock.
    add("redirect " + std::to_string(r->statusCode()) + " " + proposed.HTTPMethod() + " " +
        proposed.URL()->path());
    t.continueRedirect(onRedirect ? (*onRedirect)(proposed) : std::optional(proposed));
  }
  void transferDidReceiveChallenge(ns::Transfer& t,
                                   const ns::UrlAuthenticationChallengePtr& c) override {
    add("challenge " + c->protectionSpace().authenticationMethod() + " " +
        std::to_string(c->previousFailureCount()));
    // A credential that has already failed is not offered again; otherwise a server that keeps
    // rejecting it could keep the exchange going round.
    if (authCredential && c->previousFailureCount() == 0) {
      t.answerChallenge(ns::UrlSessionAuthChallengeDisposition::UseCredential, *authCredential);
    } else {
      t.answerChallenge(ns::UrlSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
    }
  }
  void transferDidReceiveResponse(ns::Transfer&, const ns::UrlResponsePtr& r) override {
    std::lock_guard lock(mutex);
    response = r;
    events.push_back("response");
  }
  void transferDidReceiveData(ns::Transfer&, const std::uint8_t* d, std::size_t n) override {
    std::lock_guard lock(mutex);
    // Appends by length, so a body that arrives in pieces is joined and zero bytes, as in gzip
    // data, survive.
    body.append(reinterpret_cast<const char*>(d), n);
  }
  void transferDidComplete(ns::Transfer&, const ns::ErrorPtr& e) override {
    std::lock_guard lock(mutex);
    error = e;
    // A null error means success and records "finish"; otherwise the error code becomes part of
    // the event text.
    events.push_back(e ? "fail " + std::to_string(e->code()) : "finish");
    // Counted rather than flagged, so that a test can tell a second completion from the first.
    ++completions;
    done.notify_all();
  }

  bool wait(std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex);
    // The predicate covers a transfer that completed before the wait began, and spurious wake-ups.
    // The result is false only if the limit passes without a completion.
    return done.wait_for(lock, limit, [&] { return completions > 0; });
  }
  // Takes the lock itself, so it must not be called with the mutex held: std::mutex is not
  // recursive. The callbacks that already hold it push their events directly.
  void add(std::string e) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
  }

  // Guards the fields below while callbacks run. Tests read them without locking once wait has
  // returned true, which relies on completion being the last callback.
  std::mutex mutex;
  std::condition_variable done;
  std::vector<std::string> events;
  std::string body;
  // Stays null when a load fails before any response, so check it or the error before
  // dereferencing.
  ns::UrlResponsePtr response;
  ns::ErrorPtr error;
  int completions = 0;
};

// Pass a prepared Recorder to script answers to redirects or challenges; with none given, a fresh
// one is made. A wait that runs out is a non-fatal failure, so the Recorder is returned even then.
std::shared_ptr<Recorder> load(ns::UrlRequest request, std::shared_ptr<Recorder> r = nullptr) {
  if (!r) r = std::make_shared<Recorder>();
  ns::UrlTransport::shared().start(std::move(request), r);
  EXPECT_TRUE(r->wait());
  return r;
}

// The timeout is in seconds. No method is set here, so callers that need something other than the
// request's default set it themselves.
ns::UrlRequest get(const std::string& url, double timeout = 10) {
  ns::UrlRequest r = ns::UrlRequest::requestWithURL(url);
  r.setTimeoutInterval(timeout);
  return r;
}

// The cast is unchecked: the load must have produced a response, and it must be an HTTP one, which
// a file URL does not give.
const ns::HttpUrlResponse& http(const Recorder& r) {
  return static_cast<const ns::HttpUrlResponse&>(*r.response);
}

TEST(UrlTransport, ResponseFieldsComeFromTheReply) {
  FakeServer server;
  // Mixed case and a quoted charset show the normalising: the type is expected in lower case, the
  // charset without quotes but with its case kept. The unusual 203 shows that the status is passed
  // through.
  server.route("GET", "/a", Reply::text("hi", "Text/HTML; charset=\"UTF-8\"", 203).header("X-A", "1"));
  // No content type is given, and the transport must report none rather than a guess.
  Reply bare;
  bare.body = "x";
  server.route("GET", "/bare", bare);
  auto r = load(get(server.url("/a")));
  EXPECT_EQ(r->events, (std::vector<std::string>{"response", "finish"}));
  EXPECT_EQ(http(*r).statusCode(), 203);
  EXPECT_EQ(http(*r).MIMEType(), "text/html");
  EXPECT_EQ(http(*r).textEncodingName(), "UTF-8");
  EXPECT_EQ(http(*r).expectedContentLength(), 2);
  EXPECT_EQ(http(*r).valueForHTTPHeaderField("x-a"), "1");
  EXPECT_EQ(r->body, "hi");
  auto b = load(get(server.url("/bare")));
  EXPECT_EQ(http(*b).MIMEType(), std::nullopt);
}

TEST(UrlTransport, BodyIsDecodedOnlyWhenContentEncodingSaysSo) {
  FakeServer server;
  // The two routes differ only in the flag. With false the loaded body must still be the gzip
  // bytes, with true it must be the inner text.
  server.route("GET", "/plain-gzip", Reply::gzip("inner text", false));
  server.route("GET", "/encoded", Reply::gzip("inner text", true));
  // Plain text labelled as gzip must end in a decoding error, not be handed over as it is.
  Reply broken = Reply::text("not gzip at all");
  broken.header("Content-Encoding", "gzip");
  server.route("GET", "/broken", broken);
  EXPECT_EQ(load(get(server.url("/plain-gzip")))->body, testkit::gzipBytes("inner text"));
  EXPECT_EQ(load(get(server.url("/encoded")))->body, "inner text");
  auto b = load(get(server.url("/broken")));
  ASSERT_TRUE(b->error);
  EXPECT_EQ(b->error->code(), ns::kUrlErrorCannotDecodeRawData);
}

TEST(UrlTransport, FailuresMapToUrlErrorCodesWithTheFailingUrl) {
  FakeServer server;
  Reply closeEarly;
  closeEarly.close = Reply::Close::BeforeHeaders;
  // With 200000 bytes promised and the connection closed part way, the load must fail even though
  // a reply had begun.
  Reply closeMid = Reply::text(std::string(200000, 'm'));
  closeMid.close = Reply::Close::MidBody;
  Reply silent = Reply::text("late");
  silent.delay = 5s;
  server.route("GET", "/early", closeEarly);
  server.route("GET", "/mid", closeMid);
  server.route("GET", "/silent", silent);
  int closedPort;
  {
    // Borrows a port from a server that is gone at the end of this scope, so that a connection to
    // it is refused.
    FakeServer gone;
    closedPort = gone.port();
  }
  struct Case {
    std::string url;
    int code;
  };
  // The rows fail at different stages: after connecting, while connecting, at name lookup, on the
  // scheme, and on the file system. The .invalid domain is reserved and never resolves.
  std::vector<Case> cases = {
      {server.url("/early"), ns::kUrlErrorNetworkConnectionLost},
      {server.url("/mid"), ns::kUrlErrorNetworkConnectionLost},
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/", ns::kUrlErrorCannotConnectToHost},
      {"http://no-such-host.invalid/", ns::kUrlErrorCannotFindHost},
      {"ftp://127.0.0.1/file", ns::kUrlErrorUnsupportedURL},
      {"mailto:someone@example.com", ns::kUrlErrorUnsupportedURL},
      {"file:///no/such/file/here", ns::kUrlErrorFileDoesNotExist},
      // A route the system refuses at once (a multicast address takes no connection): no network.
      {"http://224.0.0.1/", ns::kUrlErrorNotConnectedToInternet},
  };
  for (const auto& c : cases) {
    auto r = load(get(c.url));
    ASSERT_TRUE(r->error) << c.url;
    EXPECT_EQ(r->error->code(), c.code) << c.url;
    EXPECT_EQ(r->error->domain(), "NSURLErrorDomain");
    // The failing URL must be the requested string, character for character.
    EXPECT_EQ(ns::failingURLString(*r->error), c.url);
    EXPECT_EQ(r->completions, 1);
  }
  // A request without URL fails at once rather than crashing.
  auto none = load(ns::UrlRequest());
  ASSERT_TRUE(none->error);
  EXPECT_EQ(none->error->code(), ns::kUrlErrorUnsupportedURL);
}

TEST(UrlTransport, IdleTimeoutFailsWithinTheLimit) {
  FakeServer server;
  Reply silent = Reply::text("late");
  // One route holds back the whole reply, the other only the body, so the limit is tested both
  // before and after the reply begins.
  silent.delay = 5s;
  Reply stall = Reply::text(std::string(1000, 's'));
  stall.bodyDelay = 5s;
  server.route("GET", "/silent", silent);
  server.route("GET", "/stall", stall);
  for (const char* path : {"/silent", "/stall"}) {
    auto start = std::chrono::steady_clock::now();
    auto r = load(get(server.url(path), 0.3));
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(r->error) << path;
    EXPECT_EQ(r->error->code(), ns::kUrlErrorTimedOut);
    // The lower bound allows 10 ms of slack on the 0.3 s limit. The upper bound lies well below
    // the 5 s delay, so passing means the timeout ended the load and not the late reply.
    EXPECT_GE(took, 290ms);
    EXPECT_LT(took, 3s);
  }
}

TEST(UrlTransport, FileUrlsLoad) {
  // mkdtemp overwrites the six X characters in place, which is why it is given the string's own
  // writable buffer.
  std::string dir = (std::filesystem::temp_directory_path() / "net-file-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(dir.data()));
  std::string path = dir + "/page.html";
  FILE* f = fopen(path.c_str(), "w");
  fputs("<p>file</p>", f);
  fclose(f);
  // The path starts with a slash, so the URL gets three slashes and an empty host.
  auto r = load(get("file://" + path));
  EXPECT_EQ(r->body, "<p>file</p>");
  ASSERT_TRUE(r->response);
  EXPECT_FALSE(r->response->isHTTP());
  EXPECT_EQ(r->response->MIMEType(), "text/html");
  // The markup is 3 + 4 + 4 = 11 bytes.
  EXPECT_EQ(r->response->expectedContentLength(), 11);
  // The file goes first because rmdir removes only empty directories.
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

TEST(UrlTransport, RedirectsChangeMethodAsTheStatusSays) {
  FakeServer server;
  for (int code : {301, 302, 303, 307, 308}) {
    // Registered for any method, since the request arrives as a POST.
    server.route("*", "/r" + std::to_string(code), Reply::redirect(code, "/echo"));
  }
  struct Case {
    int code;
    std::string method;
    std::size_t bodyLength;
  };
  // A POST turns into a GET without body after 301, 302 and 303. After 307 and 308 it stays a POST
  // and the 4 bytes of "a=bc" are sent again.
  for (Case c : {Case{301, "GET", 0}, Case{302, "GET", 0}, Case{303, "GET", 0},
                 Case{307, "POST", 4}, Case{308, "POST", 4}}) {
    ns::UrlRequest req = get(server.url("/r" + std::to_string(c.code)));
    req.setHTTPMethod("POST");
    req.setHTTPBody(ns::dataFromString("a=bc"));
    // Without this, a load that sent nothing would be judged by the previous round's request.
    server.clearLog();
    auto r = load(req);
    ASSERT_FALSE(r->error) << c.code;
    // The observer is asked about the request with its method already changed.
    EXPECT_EQ(r->events.front(), "redirect " + std::to_string(c.code) + " " + c.method + " /echo");
    EXPECT_EQ(http(*r).URL().path(), "/echo");
    auto last = server.lastRequest();
    EXPECT_EQ(last.method, c.method) << c.code;
    EXPECT_EQ(last.body.size(), c.bodyLength) << c.code;
  }
}

TEST(UrlTransport, RedirectLimitRefusalAndForeignSchemes) {
  FakeServer server;
  server.route("GET", "/loop", Reply::redirect(302, "/loop"));
  // The observer accepts this redirect, yet the load must still fail, because the target's scheme
  // is checked as for a first request.
  server.route("GET", "/ftp", Reply::redirect(302, "ftp://127.0.0.1/x"));
  server.route("GET", "/once", Reply::text("moved", "text/plain", 302).header("Location", "/echo"));
  auto loop = load(get(server.url("/loop")));
  ASSERT_TRUE(loop->error);
  EXPECT_EQ(loop->error->code(), ns::kUrlErrorHTTPTooManyRedirects);
  EXPECT_EQ(server.requestCount(), 17u);  // the first request and 16 redirects

  auto ftp = load(get(server.url("/ftp")));
  ASSERT_TRUE(ftp->error);
  EXPECT_EQ(ftp->error->code(), ns::kUrlErrorUnsupportedURL);

  // Refused: the 3xx with its own body is the answer.
  auto refuse = std::make_shared<Recorder>();
  refuse->onRedirect = [](const ns::UrlRequest&) { return std::nullopt; };
  load(get(server.url("/once")), refuse);
  EXPECT_FALSE(refuse->error);
  EXPECT_EQ(http(*refuse).statusCode(), 302);
  EXPECT_EQ(refuse->body, "moved");

  // A request that follows no redirect gets the 3xx as its answer without a question.
  server.clearLog();
  ns::UrlRequest still = get(server.url("/once"));
  still.setFollowsRedirects(false);
  auto kept = load(still);
  EXPECT_FALSE(kept->error);
  // No "redirect" event: the observer is not asked at all, unlike in the refusal above.
  EXPECT_EQ(kept->events, (std::vector<std::string>{"response", "finish"}));
  EXPECT_EQ(http(*kept).statusCode(), 302);
  EXPECT_EQ(kept->body, "moved");
  // The log was cleared just before, so a count of one shows that the Location target was not
  // fetched.
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST(UrlTransport, BasicAuthenticationWithAndWithoutCredential) {
  FakeServer server;
  // The reply depends on the Authorization header, so one route serves both the challenge and the
  // accepted retry.
  server.route("GET", "/private", [](const testkit::RecordedRequest& r) {
    if (r.header("Authorization") == "Basic dXNlcjpwdw==") return Reply::text("welcome");
    return Reply::text("who?", "text/plain", 401).header("WWW-Authenticate", "Basic realm=\"zone\"");
  });
  auto anonymous = load(get(server.url("/private")));
  // Default handling without a credential delivers the 401 and its body as an ordinary response.
  EXPECT_EQ(http(*anonymous).statusCode(), 401);
  EXPECT_EQ(anonymous->body, "who?");
  EXPECT_EQ(anonymous->events.front(), "challenge NSURLAuthenticationMethodHTTPBasic 0");

  auto known = std::make_shared<Recorder>();
  known->authCredential = ns::UrlCredential::credentialWithUser("user", "pw");
  load(get(server.url("/private")), known);
  EXPECT_EQ(http(*known).statusCode(), 200);
  EXPECT_EQ(known->body, "welcome");
}

TEST(UrlTransport, CookiesAreSharedAndCanBeTurnedOffPerRequest) {
  // The jar belongs to the shared transport, so cookies from earlier loads would upset the exact
  // count below.
  ns::UrlTransport::shared().deleteAllCookies();
  FakeServer server;
  server.route("GET", "/set", Reply::text("ok").header("Set-Cookie", "sid=abc; Path=/"));
  load(get(server.url("/set")));
  auto cookies = ns::UrlTransport::shared().cookies();
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].name, "sid");
  EXPECT_EQ(cookies[0].value, "abc");

  load(get(server.url("/echo")));
  EXPECT_EQ(server.lastRequest().header("Cookie"), "sid=abc");
  ns::UrlRequest noCookies = get(server.url("/echo"));
  noCookies.setHTTPShouldHandleCookies(false);
  load(noCookies);
  // The jar still holds sid at this point, so the missing header is due to the request's own
  // setting.
  EXPECT_FALSE(testkit::hasHeader(server.lastRequest().headers, "Cookie"));

  ns::UrlTransport::shared().deleteAllCookies();
  EXPECT_TRUE(ns::UrlTransport::shared().cookies().empty());
}

// The jar keeps a cookie as a tab-separated line: a tab, line break or NUL in a field, an empty
// name or an empty domain shifted the fields, so another cookie than the one set came back
// (an empty name gave a cookie named after the value; an empty domain one whose domain was
// "FALSE").
TEST(UrlTransport, SetCookieKeepsACookieExactlyOrRefusesIt) {
  auto& jar = ns::UrlTransport::shared();
  auto cookie = [](std::string name, std::string value, std::string domain, std::string path) {
    ns::HttpCookie c;
    c.name = std::move(name);
    c.value = std::move(value);
    c.domain = std::move(domain);
    c.path = std::move(path);
    return c;
  };
  // Each row spoils one field. The name with a NUL is built with an explicit length of 3, because
  // the plain constructor would stop at the NUL and yield a valid "a".
  const ns::HttpCookie refused[] = {
      cookie("a\tb", "v", "h.com", "/"),
      cookie("a", "v\nSet-Cookie: x=1", "h.com", "/"),
      cookie(std::string("a\0b", 3), "v", "h.com", "/"),
      cookie("a", "v", "h.com", "/p\tq"),
      cookie("", "v", "h.com", "/"),
      cookie("a", "v", "", "/"),
      cookie("a", "v", "..", "/"),
      cookie("a", "v", "#HttpOnly_h.com", "/"),
  };
  for (const auto& c : refused) {
    // Emptied before each row, so that a cookie wrongly kept in one does not fail the rows after
    // it.
    jar.deleteAllCookies();
    jar.setCookie(c);
    EXPECT_TRUE(jar.cookies().empty()) << c.name << " " << c.value << " " << c.domain;
  }
  jar.deleteAllCookies();
  // The permitted side of the rule: spaces in name and path, an empty value and a leading dot in
  // the domain must all come back unchanged.
  jar.setCookie(cookie("a b", "", ".h.com", "/p q"));
  auto kept = jar.cookies();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].name, "a b");
  EXPECT_EQ(kept[0].value, "");
  EXPECT_EQ(kept[0].domain, ".h.com");
  EXPECT_EQ(kept[0].path, "/p q");
  jar.deleteAllCookies();
}

TEST(UrlTransport, RequestHeadersAndBodiesGoOutAsSet) {
  FakeServer server;
  ns::UrlRequest req = get(server.url("/echo"));
  req.setHTTPMethod("PUT");
  req.setValue("v1", "X-Custom");
  req.setHTTPBody(ns::dataFromString("payload"));
  load(req);
  auto r = server.lastRequest();
  EXPECT_EQ(r.method, "PUT");
  EXPECT_EQ(r.body, "payload");
  EXPECT_EQ(r.header("X-Custom"), "v1");
  // The request set no type, so a body held in memory goes out with this default.
  EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_FALSE(testkit::hasHeader(r.headers, "Expect"));

  ns::UrlRequest post = get(server.url("/echo"));
  post.setHTTPMethod("POST");
  load(post);
  // A POST without body still states a length of zero, but no content type.
  EXPECT_EQ(server.lastRequest().header("Content-Length"), "0");
  EXPECT_FALSE(testkit::hasHeader(server.lastRequest().headers, "Content-Type"));

  ns::UrlRequest streamed = get(server.url("/echo"));
  streamed.setHTTPMethod("POST");
  streamed.setValue("application/octet-stream", "Content-Type");
  // The data is 100000 bytes of value 7, which the string of '\7' below matches. A stream is sent
  // in chunks rather than with a length given up front.
  streamed.setHTTPBodyStream(ns::InputStream::inputStreamWithData(ns::Data(100000, 7)));
  load(streamed);
  EXPECT_EQ(server.lastRequest().body, std::string(100000, '\7'));
  EXPECT_EQ(server.lastRequest().header("Transfer-Encoding"), "chunked");
}

// Loads one after another: none may carry anything of the load before it (method, body,
// credentials, no-body flag).
TEST(UrlTransport, EachLoadStartsClean) {
  FakeServer server;
  server.route("*", "/private", [](const testkit::RecordedRequest& r) {
    if (r.header("Authorization") == "Basic dXNlcjpwdw==") return Reply::text("welcome");
    return Reply::text("who?", "text/plain", 401)
        .header("WWW-Authenticate", "Basic realm=\"zone\"");
  });
  auto known = std::make_shared<Recorder>();
  known->authCredential = ns::UrlCredential::credentialWithUser("user", "pw");
  load(get(server.url("/private")), known);
  EXPECT_EQ(http(*known).statusCode(), 200);
  // Same URL, no credential: getting the 401 again shows that the one accepted a moment ago was
  // not reused.
  auto anonymous = load(get(server.url("/private")));
  EXPECT_EQ(http(*anonymous).statusCode(), 401);
  EXPECT_FALSE(testkit::hasHeader(server.lastRequest().headers, "Authorization"));

  ns::UrlRequest head = get(server.url("/echo"));
  head.setHTTPMethod("HEAD");
  EXPECT_TRUE(load(head)->body.empty());
  // If the no-body setting of the HEAD load lingered, this GET would come back empty.
  EXPECT_FALSE(load(get(server.url("/echo")))->body.empty());
  EXPECT_EQ(server.lastRequest().method, "GET");

  ns::UrlRequest post = get(server.url("/echo"));
  post.setHTTPMethod("POST");
  post.setHTTPBody(ns::dataFromString("a=1"));
  load(post);
  // Follows the POST directly, so a leftover method, body or content type would show in the
  // server's log.
  load(get(server.url("/echo")));
  auto last = server.lastRequest();
  EXPECT_EQ(last.method, "GET");
  EXPECT_TRUE(last.body.empty());
  EXPECT_FALSE(testkit::hasHeader(last.headers, "Content-Type"));
}

// A connection the server drops after taking a request, before any reply: a request that may
// have taken effect (anything with a body, any unsafe method) is never sent again by the
// transport, and its error says it left, a head without a body included; a body-less GET or HEAD
// is sent once more on a fresh connection.
TEST(UrlTransport, DroppedReusedConnectionNeverResendsARequestThatMayHaveTakenEffect) {
  struct Case {
    std::string method;
    // Empty means no body at all; a streamed body is marked by the next field instead.
    std::optional<std::string> body;
    bool stream;
    bool resent;
  };
  const std::vector<Case> cases = {
      {"POST", "order=1", false, false},    {"PUT", "x", false, false},
      {"POST", std::nullopt, false, false}, {"DELETE", std::nullopt, false, false},
      {"POST", std::nullopt, true, false},  {"GET", std::nullopt, false, true},
      {"HEAD", std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + (c.body ? " with body" : c.stream ? " streamed" : ""));
    // A new server for each case keeps the log indexes fixed: 0 is the warm-up, 1 the dropped
    // request, 2 the resend if there is one.
    FakeServer server;
    ASSERT_FALSE(load(get(server.url("/echo")))->error);  // leaves a kept-alive connection
    // Must follow the warm-up load, which leaves the connection that the next request reuses and
    // loses.
    server.closeNextReusedConnection();
    ns::UrlRequest request = get(server.url("/echo"));
    request.setHTTPMethod(c.method);
    if (c.body) request.setHTTPBody(ns::dataFromString(*c.body));
    if (c.stream)
      request.setHTTPBodyStream(ns::InputStream::inputStreamWithData(ns::Data(5000, 1)));
    auto r = load(request);
    auto log = server.requests();
    // Guards the access to log[1] below.
    ASSERT_GE(log.size(), 2u);
    EXPECT_TRUE(log[1].reusedConnection);  // the fault hit the reused connection
    EXPECT_EQ(log[1].method, c.method);
    if (c.resent) {
      EXPECT_FALSE(r->error);
      ASSERT_EQ(log.size(), 3u);
      // The second attempt must open a new connection, so the log holds three entries: warm-up,
      // dropped GET or HEAD, resend.
      EXPECT_FALSE(log[2].reusedConnection);
    } else {
      ASSERT_TRUE(r->error);
      EXPECT_EQ(r->error->code(), ns::kUrlErrorNetworkConnectionLost);
      EXPECT_FALSE(ns::urlErrorBeforeSending(*r->error)) << "the server took the request";
      EXPECT_EQ(r->completions, 1);
      // Two entries, the warm-up and the dropped request, prove that nothing was sent again.
      EXPECT_EQ(log.size(), 2u);
      if (c.body) {
        EXPECT_EQ(log[1].body, *c.body);
      }
    }
  }
}

}  // namespace
