/*
 * Runs data, upload and download tasks against a local FakeServer and checks which delegate events
 * come, in what order and on which queue. Events arrive on a serial delegate queue while the test
 * thread waits, so the Recorder logs them under a mutex and signals a condition variable. run()
 * clears the log, resumes a task and waits for one more completion. The recorder's answers and its
 * set of implemented events must be in place before a task is resumed. TearDown invalidates the
 * session and waits for its closing event before the recorder goes away.
 */
#include "platform/net/UrlSession.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <set>

#include "net_test_helpers.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Stream.h"
#include "platform/net/UrlCache.h"
#include "platform/net/UrlError.h"
#include "testing/FakeServer.h"

namespace {

using namespace std::chrono_literals;
using Event = ns::UrlSessionDelegate::Event;
using testkit::FakeServer;
using testkit::Reply;

// Records the delegate events of every task, checking that each arrives on the delegate queue.
class Recorder : public ns::UrlSessionDelegate {
 public:
  // The optional events the recorder claims to handle. For one left out the session acts by its
  // own default, such as following a redirect unasked. Data, completion and progress events arrive
  // without being listed.
  std::set<Event> implemented;
  enum class Trust { Default, AcceptAnything, Cancel } trust = Trust::Default;
  bool refuseRedirects = false;
  bool refuseCaching = false;
  // The answer given to each response. Cancel ends the task with -999, and BecomeDownload hands
  // the load to a new download task.
  ns::UrlSessionResponseDisposition disposition = ns::UrlSessionResponseDisposition::Allow;
  // A new stream is made from these bytes at each request for one, so a redirected upload can read
  // the body from its start again.
  ns::Data streamBody;
  // While this is null the queue check is off.
  std::shared_ptr<ns::OperationQueue> queue;  // where events must arrive

  bool implements(Event e) const override { return implemented.count(e) > 0; }

  // TearDown waits for this as the last entry in the log, so no event may be logged after it.
  void URLSessionDidBecomeInvalidWithError(ns::UrlSession&, const ns::ErrorPtr&) override {
    note("invalid");
  }
  void URLSessionDidReceiveChallenge(ns::UrlSession&, const ns::UrlAuthenticationChallengePtr& c,
                                     ChallengeCompletion done) override {
    // Both challenge levels give the same answer; the differing text shows which of the two the
    // session asked.
    note("session challenge");
    answer(c, done);
  }
  void URLSessionTaskDidReceiveChallenge(ns::UrlSession&, ns::UrlSessionTask&,
                                         const ns::UrlAuthenticationChallengePtr& c,
                                         ChallengeCompletion done) override {
    note("task challenge");
    answer(c, done);
  }
  void URLSessionTaskWillPerformHTTPRedirection(
      ns::UrlSession&, ns::UrlSessionTask&, const ns::HttpUrlResponsePtr& r,
      const ns::UrlRequest& request, std::function<void(std::optional<ns::UrlRequest>)> done) override {
    note("redirect " + std::to_string(r->statusCode()));
    // Nothing refuses the redirect, and the redirect's own answer then becomes the task's response
    // and body.
    done(refuseRedirects ? std::nullopt : std::optional(request));
  }
  void URLSessionTaskNeedNewBodyStream(
      ns::UrlSession&, ns::UrlSessionTask&,
      std::function<void(std::shared_ptr<ns::InputStream>)> done) override {
    note("need stream");
    done(ns::InputStream::inputStreamWithData(streamBody));
  }
  void URLSessionTaskDidSendBodyData(ns::UrlSession&, ns::UrlSessionTask&, std::int64_t,
                                     std::int64_t total, std::int64_t expected) override {
    // This locks for itself and calls push() rather than note(), which would lock the same
    // non-recursive mutex again and hang.
    std::lock_guard lock(mutex);
    // Each report overwrites the last, so after the task this holds the final total and the
    // expected size.
    lastSent = {total, expected};
    if (events.empty() || events.back() != "sent") push("sent");
  }
  void URLSessionDataTaskDidReceiveResponse(
      ns::UrlSession&, ns::UrlSessionTask&, const ns::UrlResponsePtr& r,
      std::function<void(ns::UrlSessionResponseDisposition)> done) override {
    note("response");
    {
      // The lock ends with this block, before done() is called, so the session's code never runs
      // under the recorder's mutex.
      std::lock_guard lock(mutex);
      response = r;
    }
    done(disposition);
  }
  void URLSessionDataTaskWillCacheResponse(ns::UrlSession&, ns::UrlSessionTask&,
                                           const ns::UrlResponsePtr& proposed,
                                           std::function<void(ns::UrlResponsePtr)> done) override {
    note("will cache");
    // A null answer keeps the response out of the cache.
    done(refuseCaching ? nullptr : proposed);
  }
  void URLSessionDataTaskDidReceiveData(ns::UrlSession&, ns::UrlSessionTask&,
                                        const ns::Data& d) override {
    std::lock_guard lock(mutex);
    // push() is skipped for the later pieces of a body, so the queue is checked here for each
    // piece.
    checkQueue();
    if (events.empty() || events.back() != "data") push("data");
    body.append(d.begin(), d.end());
  }
  void URLSessionDownloadTaskDidWriteData(ns::UrlSession&, ns::UrlSessionTask&, std::int64_t,
                                          std::int64_t total, std::int64_t) override {
    std::lock_guard lock(mutex);
    // The total is cumulative, so it is stored and not added up.
    written = total;
    if (events.empty() || events.back() != "write") push("write");
  }
  void URLSessionDownloadTaskDidFinishDownloadingToURL(ns::UrlSession&, ns::UrlSessionTask&,
                                                       const ns::Url& location) override {
    note("downloaded");
    // The file must be read inside the callback, because it is removed afterwards; the path alone
    // would be of no use to the test.
    std::ifstream in(location.path(), std::ios::binary);
    std::lock_guard lock(mutex);
    downloadPath = location.path();
    body.assign(std::istreambuf_iterator<char>(in), {});
  }
  void URLSessionDataTaskDidBecomeDownloadTask(ns::UrlSession&, ns::UrlSessionTask& data,
                                               ns::UrlSessionTask& download) override {
    // The text proves both ends of the change: a wrong kind on either side alters it and fails the
    // comparison of events.
    note("became download " + std::string(data.isDataTask() ? "from data" : "?") +
         (download.kind() == ns::UrlSessionTask::Kind::Download ? " to download" : ""));
  }
  void URLSessionTaskDidCompleteWithError(ns::UrlSession&, ns::UrlSessionTask& task,
                                          const ns::ErrorPtr& e) override {
    // The final event is logged before the completion is counted, so a test woken by the count
    // finds the event already there.
    note(e ? "fail " + std::to_string(e->code()) : "complete");
    // This is written outside the lock, but the count raised under the lock just after publishes
    // it: a test that has waited for that completion reads the new value.
    completedTask = task.taskIdentifier();
    std::lock_guard lock(mutex);
    error = e;
    ++completions;
    changed.notify_all();
  }

  // The credential branch accepts whatever certificate the server presented; the default branch
  // leaves the verdict to the session.
  void answer(const ns::UrlAuthenticationChallengePtr& c, const ChallengeCompletion& done) {
    switch (trust) {
      case Trust::AcceptAnything:
        return done(ns::UrlSessionAuthChallengeDisposition::UseCredential,
                    ns::UrlCredential::credentialForTrust(c->protectionSpace().serverTrust()));
      case Trust::Cancel:
        return done(ns::UrlSessionAuthChallengeDisposition::CancelAuthenticationChallenge, nullptr);
      default:
        return done(ns::UrlSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
    }
  }
  void checkQueue() {
    // The flag is only ever set, never cleared, so one event on the wrong queue anywhere in a test
    // fails it in TearDown.
    if (queue && ns::OperationQueue::current() != queue) offQueue = true;
  }
  // The caller must hold the mutex. Callbacks that already hold it use this; others go through
  // note().
  void push(std::string e) {
    checkQueue();
    events.push_back(std::move(e));
    changed.notify_all();
  }
  void note(std::string e) {
    std::lock_guard lock(mutex);
    push(std::move(e));
  }
  // The bound is generous: under the thread checker on a busy machine a 10 MB body takes tens of
  // seconds.
  bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = 120s) {
    // The predicate runs with the mutex held, so it reads the fields directly; calling snapshot()
    // or note() from it would deadlock.
    std::unique_lock lock(mutex);
    // The predicate is tested before the first sleep, so an event that has already come is not
    // missed. The result is false if the limit passes.
    return changed.wait_for(lock, limit, pred);
  }
  bool waitCompletions(int n) {
    // The count covers the recorder's whole life and run() does not reset it, so callers pass a
    // running total, not a number for one task.
    return waitFor([&] { return completions >= n; });
  }
  std::vector<std::string> snapshot() {
    // A copy is returned, so the caller can compare it while further events are logged.
    std::lock_guard lock(mutex);
    return events;
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
  std::string body;
  ns::UrlResponsePtr response;
  ns::ErrorPtr error;
  // The bytes sent so far come first, then the bytes expected.
  std::pair<std::int64_t, std::int64_t> lastSent{0, 0};
  std::int64_t written = 0;
  std::string downloadPath;
  int completions = 0;
  std::uint64_t completedTask = 0;
  bool offQueue = false;
};

class UrlSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { nettest::trustTestRoot(); }

  void SetUp() override {
    recorder = std::make_shared<Recorder>();
    // Only the response and redirect events are claimed at first. Tests of trust, caching or
    // streamed bodies change the set themselves.
    recorder->implemented = {Event::DataTaskDidReceiveResponse, Event::TaskWillPerformHTTPRedirection};
    queue = ns::OperationQueue::create("delegate");
    // One operation at a time keeps the events in sequence; with more, the order the tests compare
    // would mean nothing.
    queue->setMaxConcurrentOperationCount(1);
    // This is set before the session exists, so the check covers its first event too.
    recorder->queue = queue;
    session = ns::UrlSession::sessionWithConfiguration(
        ns::UrlSessionConfiguration::defaultSessionConfiguration(), recorder, queue);
  }
  void TearDown() override {
    session->invalidateAndCancel();
    // A test that has already invalidated the session passes at once, since "invalid" is still the
    // last entry.
    EXPECT_TRUE(recorder->waitFor(
        [&] { return !recorder->events.empty() && recorder->events.back() == "invalid"; }));
    EXPECT_FALSE(recorder->offQueue);
    // The last callback may still be returning after its event was logged, so the queue is drained
    // before the fixture is destroyed.
    queue->waitUntilAllOperationsAreFinished();
  }

  static ns::UrlRequest get(const std::string& url, double timeout = 20) {
    auto r = ns::UrlRequest::requestWithURL(url);
    // In seconds. The tests that need a timeout pass a fraction, such as 0.4.
    r.setTimeoutInterval(timeout);
    return r;
  }
  // Runs one task to its end; the events it produced.
  std::vector<std::string> run(const ns::UrlSessionTaskPtr& task) {
    int before;
    {
      std::lock_guard lock(recorder->mutex);
      // The count is read before the task is resumed. Read afterwards, it could already include a
      // fast task's completion, and the wait would then be for one that never comes.
      before = recorder->completions;
      // Only the events and the body are cleared; the last response, error and byte counts stay
      // until something overwrites them.
      recorder->events.clear();
      recorder->body.clear();
    }
    task->resume();
    EXPECT_TRUE(recorder->waitCompletions(before + 1));
    return recorder->snapshot();
  }

  std::shared_ptr<Recorder> recorder;
  std::shared_ptr<ns::OperationQueue> queue;
  ns::UrlSessionPtr session;
};

using Events = std::vector<std::string>;

TEST_F(UrlSessionTest, TasksStartSuspendedWithUniqueIdentifiers) {
  FakeServer server;
  auto a = session->dataTaskWithRequest(get(server.url("/echo")));
  auto b = session->uploadTaskWithRequest(get(server.url("/echo")), ns::dataFromString("x"));
  auto c = session->downloadTaskWithRequest(get(server.url("/echo")));
  EXPECT_NE(a->taskIdentifier(), b->taskIdentifier());
  EXPECT_NE(b->taskIdentifier(), c->taskIdentifier());
  EXPECT_EQ(a->state(), ns::UrlSessionTaskState::Suspended);
  // An upload task counts as a data task, yet the session lists it separately below.
  EXPECT_TRUE(b->isDataTask());
  EXPECT_FALSE(c->isDataTask());
  // Creating a task sends nothing; only resuming it does.
  EXPECT_EQ(server.requestCount(), 0u);

  std::vector<std::size_t> counts;
  std::mutex m;
  std::condition_variable cv;
  bool answered = false;
  // The answer may come on another thread, and it writes to locals by reference, so the test waits
  // for it under its own mutex.
  session->getTasksWithCompletionHandler([&](auto data, auto upload, auto download) {
    std::lock_guard lock(m);
    counts = {data.size(), upload.size(), download.size()};
    answered = true;
    cv.notify_all();
  });
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return answered; }));
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 1, 1}));
  }

  // From the delegate queue the answer comes before the call returns.
  bool inline_ = false;
  queue->addOperationWithBlock([&] {
    bool got = false;
    session->getTasksWithCompletionHandler([&](auto, auto, auto) { got = true; });
    inline_ = got;
  });
  // The drain makes the result readable here. On a queue that runs one operation at a time, an
  // answer queued behind this block could not have arrived while the block was running.
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(inline_);
}

TEST_F(UrlSessionTest, GetAndFormPostInDocumentedOrder) {
  FakeServer server;
  server.route("GET", "/hello", Reply::text("hello session"));
  auto task = session->dataTaskWithRequest(get(server.url("/hello")));
  EXPECT_EQ(run(task), (Events{"response", "data", "complete"}));
  EXPECT_EQ(recorder->body, "hello session");
  EXPECT_EQ(task->state(), ns::UrlSessionTaskState::Completed);
  // "hello session" is 13 bytes long.
  EXPECT_EQ(task->countOfBytesReceived(), 13);
  EXPECT_EQ(task->countOfBytesExpectedToReceive(), 13);

  ns::UrlRequest post = get(server.url("/echo"));
  post.setHTTPMethod("POST");
  post.setHTTPBody(ns::dataFromString("a=1&b=%E4%B8%AD"));
  auto upload = session->dataTaskWithRequest(post);
  // The body goes out before the server answers, so "sent" comes ahead of "response".
  EXPECT_EQ(run(upload), (Events{"sent", "response", "data", "complete"}));
  EXPECT_EQ(server.lastRequest().body, "a=1&b=%E4%B8%AD");
  EXPECT_EQ(server.lastRequest().header("Content-Type"), "application/x-www-form-urlencoded");
  // "a=1&b=" is 6 bytes and the three escapes are 3 bytes each, 15 in all: the encoded text is
  // counted, not the character it stands for.
  EXPECT_EQ(recorder->lastSent, (std::pair<std::int64_t, std::int64_t>{15, 15}));
  EXPECT_EQ(upload->countOfBytesSent(), 15);
}

TEST_F(UrlSessionTest, LargeBodyWithCountersObserved) {
  FakeServer server;
  std::string big = nettest::patterned(10 << 20);
  server.route("GET", "/big", Reply::text(big, "application/octet-stream"));
  auto task = session->dataTaskWithRequest(get(server.url("/big")));
  // Atomic because the observer may write them on another thread while the test waits.
  std::atomic<std::int64_t> seen{0};
  std::atomic<bool> expectedSeen{false};
  task->observeCounters([&](ns::UrlSessionTask::Counter c, std::int64_t v) {
    if (c == ns::UrlSessionTask::Counter::BytesReceived) seen = v;
    // The shift binds tighter than the comparison, so the value is compared with 10485760.
    if (c == ns::UrlSessionTask::Counter::BytesExpectedToReceive && v == 10 << 20) expectedSeen = true;
  });
  // The same counts and the state through key-value observation.
  std::mutex kvoMutex;
  std::vector<long long> states;
  std::int64_t observedReceived = 0;
  int observer = 0;
  // Only the address of this local matters: it is the key by which both observations are removed
  // below.
  task->addObserver(&observer, "state", ns::KeyValueObservingOptionNew,
                    [&](const std::string&, const ns::KeyValueChange& c) {
                      std::lock_guard lock(kvoMutex);
                      states.push_back(c.newValue.longLongValue());
                    });
  task->addObserver(&observer, "countOfBytesReceived",
                    ns::KeyValueObservingOptionOld | ns::KeyValueObservingOptionNew,
                    [&](const std::string&, const ns::KeyValueChange& c) {
                      std::lock_guard lock(kvoMutex);
                      // Each notice must raise the count, so repeated or backward values fail
                      // here.
                      EXPECT_LT(c.oldValue.longLongValue(), c.newValue.longLongValue());
                      observedReceived = c.newValue.longLongValue();
                    });
  EXPECT_EQ(run(task), (Events{"response", "data", "complete"}));
  EXPECT_TRUE(recorder->body == big);
  EXPECT_EQ(seen, 10 << 20);
  EXPECT_TRUE(expectedSeen);
  {
    std::lock_guard lock(kvoMutex);
    EXPECT_EQ(observedReceived, 10 << 20);
    EXPECT_EQ(states, (std::vector<long long>{0, 3}));  // running, completed
  }
  // The callbacks hold references to locals of this test, so they are taken off once the load is
  // done.
  task->removeObserver(&observer);

  // An observer removed mid-load is not called again.
  auto again = session->dataTaskWithRequest(get(server.url("/big")));
  std::atomic<int> calls{0};
  std::atomic<bool> removed{false};
  std::atomic<bool> calledAfterRemoval{false};
  std::uint64_t token = 0;
  token = again->observeCounters([&](ns::UrlSessionTask::Counter, std::int64_t) {
    // The flag is raised only after removal has returned, so a call already under way during the
    // removal is not held against it.
    if (removed) calledAfterRemoval = true;
    ++calls;
  });
  again->resume();
  ASSERT_TRUE(recorder->waitFor([&] { return calls > 3; }));
  again->removeCounterObserver(token);
  removed = true;
  // The first task of this test was completion one, so the second task ends at two.
  EXPECT_TRUE(recorder->waitCompletions(2));
  EXPECT_FALSE(calledAfterRemoval);
}

TEST_F(UrlSessionTest, RedirectFollowedRefusedAndDefault) {
  FakeServer server;
  server.route("GET", "/old", Reply::text("moved", "text/plain", 301).header("Location", "/new"));
  server.route("GET", "/new", Reply::text("new"));
  EXPECT_EQ(run(session->dataTaskWithRequest(get(server.url("/old")))),
            (Events{"redirect 301", "response", "data", "complete"}));
  EXPECT_EQ(recorder->body, "new");

  recorder->refuseRedirects = true;
  // A refused redirect still completes normally with the same events as a followed one, so only
  // the body, "moved" instead of "new", tells them apart.
  EXPECT_EQ(run(session->dataTaskWithRequest(get(server.url("/old")))),
            (Events{"redirect 301", "response", "data", "complete"}));
  EXPECT_EQ(recorder->body, "moved");

  // Not implemented: the session follows without asking.
  recorder->implemented.erase(Event::TaskWillPerformHTTPRedirection);
  // The redirect event is missing although the redirect was followed, as the body shows.
  EXPECT_EQ(run(session->dataTaskWithRequest(get(server.url("/old")))),
            (Events{"response", "data", "complete"}));
  EXPECT_EQ(recorder->body, "new");
}

TEST_F(UrlSessionTest, FailuresReportOnceWithTheirCodes) {
  FakeServer server;
  Reply silent = Reply::text("late");
  silent.delay = 10s;
  Reply cut = Reply::text(std::string(100000, 'c'));
  cut.close = Reply::Close::MidBody;
  server.route("GET", "/silent", silent);
  server.route("GET", "/cut", cut);

  auto start = std::chrono::steady_clock::now();
  // The server is silent past the limit, so no response is logged before the failure.
  EXPECT_EQ(run(session->dataTaskWithRequest(get(server.url("/silent"), 0.4))),
            (Events{"fail -1001"}));
  // The bound is well under the server's 10 second delay, so the 0.4 second limit must have ended
  // the task.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

  auto lost = run(session->dataTaskWithRequest(get(server.url("/cut"))));
  EXPECT_EQ(lost.back(), "fail -1005");
  // A response and data may come before the failure, but the failure itself must be logged just
  // once.
  EXPECT_EQ(std::count(lost.begin(), lost.end(), "fail -1005"), 1);
}

TEST_F(UrlSessionTest, CancelReportsMinus999ExactlyOnce) {
  FakeServer server;
  Reply slow = Reply::text(std::string(1000, 's'));
  slow.bodyDelay = 10s;
  server.route("GET", "/slow", slow);

  auto running = session->dataTaskWithRequest(get(server.url("/slow")));
  running->resume();
  // Both "response" and "data" must be in before the cancel, so the task is stopped in mid-body.
  ASSERT_TRUE(recorder->waitFor([&] { return recorder->events.size() >= 2; }));
  running->cancel();
  running->cancel();
  ASSERT_TRUE(recorder->waitCompletions(1));
  // Two cancels come before the completion is seen and one after it; none may add a second report.
  running->cancel();
  // Draining the queue first gives a duplicate event the chance to show up in the log.
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(recorder->snapshot(), (Events{"response", "data", "fail -999"}));
  EXPECT_EQ(running->state(), ns::UrlSessionTaskState::Completed);
  EXPECT_EQ(running->error()->code(), ns::kUrlErrorCancelled);
  EXPECT_FALSE(ns::urlErrorBeforeSending(*running->error())) << "the server had answered";

  // Never resumed: cancelling still completes it once, without a request, and says that nothing
  // left, whatever the kind of task.
  ns::UrlRequest post = get(server.url("/slow"));
  post.setHTTPMethod("POST");
  const std::pair<const char*, ns::UrlSessionTaskPtr> idle[] = {
      {"data", session->dataTaskWithRequest(get(server.url("/slow")))},
      {"upload", session->uploadTaskWithRequest(post, ns::dataFromString("order=1"))},
      {"download", session->downloadTaskWithRequest(get(server.url("/slow")))},
  };
  const std::size_t requests = server.requestCount();
  // The running task above already used completion one, so the first idle task is the second.
  int completions = 1;
  for (const auto& [kind, task] : idle) {
    SCOPED_TRACE(kind);
    task->cancel();
    ASSERT_TRUE(recorder->waitCompletions(++completions));
    queue->waitUntilAllOperationsAreFinished();
    // The wait accepts a larger count, so the exact number is compared after the drain to catch a
    // double report.
    EXPECT_EQ(recorder->completions, completions);
    ASSERT_TRUE(task->error());
    EXPECT_EQ(task->error()->code(), ns::kUrlErrorCancelled);
    EXPECT_TRUE(ns::urlErrorBeforeSending(*task->error()));
  }
  EXPECT_EQ(server.requestCount(), requests);

  // A response the delegate refuses ends like a cancel.
  server.route("GET", "/hello", Reply::text("hello"));
  recorder->disposition = ns::UrlSessionResponseDisposition::Cancel;
  // The delegate sees the response, but its refusal stops the task before any data.
  EXPECT_EQ(run(session->dataTaskWithRequest(get(server.url("/hello")))),
            (Events{"response", "fail -999"}));
}

TEST_F(UrlSessionTest, GzipBodiesDecodedOnlyWithContentEncoding) {
  FakeServer server;
  server.route("GET", "/raw", Reply::gzip("scrambled", false, "text/html"));
  server.route("GET", "/enc", Reply::gzip("scrambled", true, "text/html"));
  run(session->dataTaskWithRequest(get(server.url("/raw"))));
  // Without the encoding flag the recorder gets the compressed bytes as they were sent.
  EXPECT_EQ(recorder->body, testkit::gzipBytes("scrambled"));
  run(session->dataTaskWithRequest(get(server.url("/enc"))));
  EXPECT_EQ(recorder->body, "scrambled");
}

TEST_F(UrlSessionTest, ServerTrustAtSessionOrTaskLevel) {
  struct Case {
    FakeServer::Tls tls;
    std::set<Event> implemented;
    Recorder::Trust answer;
    Events expected;
  };
  // Both levels are claimed here, yet the cases expect only "session challenge": the session level
  // is asked first and settles the matter.
  const std::set<Event> session_{Event::DidReceiveChallenge, Event::TaskDidReceiveChallenge};
  // With the session level left out, the task level is asked instead.
  const std::set<Event> task_{Event::TaskDidReceiveChallenge};
  for (const Case& c : std::vector<Case>{
           {FakeServer::Tls::Good, {}, Recorder::Trust::Default, {"data", "complete"}},
           {FakeServer::Tls::WrongHost, {}, Recorder::Trust::Default, {"fail -1202"}},
           {FakeServer::Tls::Expired, {}, Recorder::Trust::Default, {"fail -1202"}},
           {FakeServer::Tls::Good, session_, Recorder::Trust::Default, {"session challenge", "data", "complete"}},
           {FakeServer::Tls::WrongHost, session_, Recorder::Trust::AcceptAnything, {"session challenge", "data", "complete"}},
           {FakeServer::Tls::Expired, task_, Recorder::Trust::AcceptAnything, {"task challenge", "data", "complete"}},
           {FakeServer::Tls::Expired, task_, Recorder::Trust::Default, {"task challenge", "fail -1202"}},
           {FakeServer::Tls::Good, session_, Recorder::Trust::Cancel, {"session challenge", "fail -999"}},
       }) {
    FakeServer server(c.tls);
    server.route("GET", "/s", Reply::text("secret"));
    // This replaces the set made in SetUp, response event included, so no expected list here
    // contains "response".
    recorder->implemented = c.implemented;
    // The recorder is shared by all the cases, so its answer is set again for each, before the
    // task is resumed.
    recorder->trust = c.answer;
    EXPECT_EQ(run(session->dataTaskWithRequest(get(server.localhostUrl("/s")))), c.expected)
        << static_cast<int>(c.tls);
  }
}

TEST_F(UrlSessionTest, UploadsFromFileAndStream) {
  FakeServer server;
  std::string path = ns::temporaryDirectory() + "upload-body.bin";
  {
    // The stream closes at the end of this block, so the whole file is on disk before the upload
    // reads it.
    std::ofstream out(path, std::ios::binary);
    out << std::string(70000, 'f');
  }
  ns::UrlRequest put = get(server.url("/echo"));
  put.setHTTPMethod("PUT");
  put.setValue("application/octet-stream", "Content-Type");
  auto fromFile = session->uploadTaskWithRequest(put, ns::Url::fileURLWithPath(path));
  run(fromFile);
  EXPECT_EQ(server.lastRequest().body, std::string(70000, 'f'));
  // The length comes from the file's size; the test never set this header.
  EXPECT_EQ(server.lastRequest().header("Content-Length"), "70000");
  EXPECT_EQ(fromFile->countOfBytesExpectedToSend(), 70000);
  // The file is deleted only once the upload has ended, since the task was given a path and not
  // the bytes.
  std::remove(path.c_str());

  // A streamed task is created without a body, so the recorder must claim this event to supply
  // one.
  recorder->implemented.insert(Event::TaskNeedNewBodyStream);
  recorder->streamBody = ns::dataFromString("streamed body");
  auto streamed = session->uploadTaskWithStreamedRequest(put);
  Events events = run(streamed);
  // The stream is asked for before anything else happens.
  EXPECT_EQ(events.front(), "need stream");
  EXPECT_EQ(server.lastRequest().body, "streamed body");

  // A 307 keeps the body: the stream is asked for again.
  server.route("PUT", "/moved", Reply::redirect(307, "/echo"));
  ns::UrlRequest moved = put;
  // The copy keeps the PUT method and the content type; only the address changes.
  moved.setURL(ns::Url::URLWithString(server.url("/moved")));
  events = run(session->uploadTaskWithStreamedRequest(moved));
  // Once for each hop: the first stream was spent on the server that redirected.
  EXPECT_EQ(std::count(events.begin(), events.end(), "need stream"), 2);
  EXPECT_EQ(server.lastRequest().body, "streamed body");
}

TEST_F(UrlSessionTest, DownloadGoesToATemporaryFileRemovedAfterTheCallback) {
  FakeServer server;
  std::string payload = nettest::patterned(300000);
  server.route("GET", "/file", Reply::text(payload, "application/octet-stream"));
  Events events = run(session->downloadTaskWithRequest(get(server.url("/file"))));
  // No "response" appears although SetUp claims that event, because it belongs to data tasks.
  EXPECT_EQ(events, (Events{"write", "downloaded", "complete"}));
  EXPECT_TRUE(recorder->body == payload);
  EXPECT_EQ(recorder->written, 300000);
  struct stat st;
  // The callback could read the file, as the body shows, yet it is gone once the task has
  // completed.
  EXPECT_NE(::stat(recorder->downloadPath.c_str(), &st), 0) << "temporary file left behind";
}

TEST_F(UrlSessionTest, ADataTaskTurnedIntoADownloadHandsItsLoadOver) {
  FakeServer server;
  std::string big = nettest::patterned(300 * 1024);
  server.route("GET", "/big", Reply::text(big, "application/octet-stream"));
  recorder->disposition = ns::UrlSessionResponseDisposition::BecomeDownload;
  auto task = session->dataTaskWithRequest(get(server.url("/big")));
  task->resume();
  ASSERT_TRUE(recorder->waitCompletions(1));
  // No "data" appears: after the change the bytes go to the download's file. One completion covers
  // both tasks.
  EXPECT_EQ(recorder->snapshot(), (Events{"response", "became download from data to download",
                                          "write", "downloaded", "complete"}));
  EXPECT_TRUE(recorder->body == big);
  // The data task counts as completed though no completion event was logged under its identifier.
  EXPECT_EQ(task->state(), ns::UrlSessionTaskState::Completed);
  EXPECT_NE(recorder->completedTask, task->taskIdentifier());  // the download task completed
  EXPECT_FALSE(std::ifstream(recorder->downloadPath).good()) << "the file is removed after";
  // One request in all: the download continues the same transfer instead of starting a new one.
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(UrlSessionTest, CompletionHandlersReplaceDataEvents) {
  FakeServer server;
  server.route("GET", "/hello", Reply::text("handled"));
  std::string got;
  bool onQueue = false;
  auto task = session->dataTaskWithRequest(
      get(server.url("/hello")), [&](const ns::Data& d, const ns::UrlResponsePtr& r, const ns::ErrorPtr& e) {
        // The text shows which arguments were set, so "handled response" means a body, a response
        // and no error.
        got = nettest::text(d) + (r ? " response" : "") + (e ? " error" : "");
        onQueue = ns::OperationQueue::current() == queue;
      });
  // Even the response event that SetUp claims is withheld; only the completion still reaches the
  // delegate.
  EXPECT_EQ(run(task), (Events{"complete"}));
  EXPECT_EQ(got, "handled response");
  EXPECT_TRUE(onQueue);
}

TEST_F(UrlSessionTest, StateHooksSeeTheStateBeforeTheCall) {
  FakeServer server;
  std::vector<std::pair<std::string, ns::UrlSessionTaskState>> calls;
  // The hooks are static and apply to all tasks, and these hold references to a local, so they are
  // cleared before the test ends.
  ns::UrlSessionTask::setStateHooks(
      [&](ns::UrlSessionTask&, ns::UrlSessionTaskState s) { calls.emplace_back("resume", s); },
      [&](ns::UrlSessionTask&, ns::UrlSessionTaskState s) { calls.emplace_back("suspend", s); });
  auto task = session->dataTaskWithRequest(get(server.url("/echo")));
  task->resume();
  task->suspend();
  task->resume();
  ns::UrlSessionTask::setStateHooks(nullptr, nullptr);
  ASSERT_TRUE(recorder->waitCompletions(1));
  using S = ns::UrlSessionTaskState;
  // Each entry holds the state before the change: the first resume sees Suspended, and the suspend
  // that follows sees Running.
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, S>>{
                       {"resume", S::Suspended}, {"suspend", S::Running}, {"resume", S::Suspended}}));
}

TEST_F(UrlSessionTest, InvalidationWaitsForRunningTasksAndRefusesNewOnes) {
  FakeServer server;
  server.route("GET", "/hello", Reply::text("last one"));
  auto task = session->dataTaskWithRequest(get(server.url("/hello")));
  task->resume();
  session->finishTasksAndInvalidate();
  // The refusal is immediate: a null task is returned, with no error event.
  EXPECT_EQ(session->dataTaskWithRequest(get(server.url("/hello"))), nullptr);
  ASSERT_TRUE(recorder->waitFor([&] { return !recorder->events.empty() && recorder->events.back() == "invalid"; }));
  // The task resumed earlier runs to its normal end, and only then is the session reported
  // invalid.
  EXPECT_EQ(recorder->snapshot(), (Events{"response", "data", "complete", "invalid"}));
  EXPECT_EQ(session->delegate(), nullptr);  // released after the last event
}

TEST_F(UrlSessionTest, GetAnswersAreKeptAndServedForCachePolicies) {
  FakeServer server;
  server.route("GET", "/page", Reply::text("cached page"));
  auto cache = std::make_shared<ns::UrlCache>(1 << 20, 0, std::nullopt);
  auto config = ns::UrlSessionConfiguration::defaultSessionConfiguration();
  config.URLCache = cache;
  // The cache is part of the configuration, so SetUp's session is given up for a new one with the
  // same recorder and queue. TearDown then closes the new one.
  session->invalidateAndCancel();
  session = ns::UrlSession::sessionWithConfiguration(config, recorder, queue);

  // This list of events is not compared, as the first session's "invalid" may still be on its way
  // to the shared recorder.
  run(session->dataTaskWithRequest(get(server.url("/page"))));
  ASSERT_TRUE(cache->cachedResponseForRequest(get(server.url("/page"))));
  std::size_t requests = server.requestCount();

  ns::UrlRequest fromCache = get(server.url("/page"));
  fromCache.setCachePolicy(ns::UrlRequestCachePolicy::ReturnCacheDataElseLoad);
  // An answer from the cache gives the same events as one from the server; the unchanged request
  // count shows where it came from.
  EXPECT_EQ(run(session->dataTaskWithRequest(fromCache)), (Events{"response", "data", "complete"}));
  EXPECT_EQ(recorder->body, "cached page");
  EXPECT_EQ(server.requestCount(), requests);

  ns::UrlRequest missing = get(server.url("/never"));
  missing.setCachePolicy(ns::UrlRequestCachePolicy::ReturnCacheDataDontLoad);
  // Nothing is stored for this address and loading is forbidden, so the task fails without a
  // response.
  EXPECT_EQ(run(session->dataTaskWithRequest(missing)), (Events{"fail -1008"}));

  // A delegate that answers nil keeps the answer out of the cache; it is asked before completion.
  cache->removeAllCachedResponses();
  // Until this event is claimed, answers are stored without asking, as the first load showed.
  recorder->implemented.insert(Event::DataTaskWillCacheResponse);
  recorder->refuseCaching = true;
  EXPECT_EQ(run(session->dataTaskWithRequest(get(server.url("/page")))),
            (Events{"response", "data", "will cache", "complete"}));
  // The earlier entry was cleared before this load, so an entry found now could only come from an
  // ignored refusal.
  EXPECT_FALSE(cache->cachedResponseForRequest(get(server.url("/page"))));
}

TEST_F(UrlSessionTest, SuspendedTimeDoesNotCountTowardsTheIdleTimeout) {
  FakeServer server;
  std::string body = nettest::patterned(200000);
  Reply reply = Reply::text(body, "application/octet-stream");
  // The body waits a little, so a loaded machine cannot finish the load before the suspension.
  reply.bodyDelay = 250ms;
  server.route("GET", "/file", reply);
  // The server's pause of 250 ms is shorter than this 0.3 second limit, so the pause alone does
  // not cause a timeout.
  auto task = session->dataTaskWithRequest(get(server.url("/file"), 0.3));
  task->resume();
  task->suspend();
  EXPECT_EQ(task->state(), ns::UrlSessionTaskState::Suspended);
  // Well past the idle limit, in real time: a suspended task must not time out.
  EXPECT_FALSE(recorder->waitFor([&] { return recorder->completions > 0; }, 800ms))
      << "completed while suspended, error " << (recorder->error ? recorder->error->code() : 0)
      << ", body bytes " << recorder->body.size();
  // The same task goes on from here, and the full body must arrive, including whatever the server
  // sent during the suspension.
  task->resume();
  ASSERT_TRUE(recorder->waitCompletions(1));
  EXPECT_FALSE(recorder->error);
  EXPECT_TRUE(recorder->body == body);
}

}  // namespace
