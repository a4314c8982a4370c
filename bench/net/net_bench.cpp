// Loopback loads through the session facade against bare libcurl multi on the same fake server in
// the same run: 2,000 small POSTs one after another and with 16 in flight, and one 50 MiB
// download. The goal is the facade within 1.25x of bare libcurl. CPU time is the whole process's
// (the fake server included, on both sides): the bench thread itself mostly waits.
//
// The hop benchmarks send 2,000 empty round trips from the bench thread to each kind of queue and
// back, against a bare futex ping-pong with a thread: what one hand-off costs by itself.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/BareCurlWindow.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/UrlSession.h"
#include "platform/net/UrlTransport.h"
#include "testing/FakeServer.h"

namespace {

// Measures the same loads at several depths against one in-process server: bare libcurl driven by
// the bench thread, the session with its completions, and the transport alone. Each load follows
// one pattern: the bench thread starts it, a callback counts or checks the result and signals, and
// the bench thread waits before it starts more or ends the iteration. The bare and facade sides
// share these counts and the form body, so their times per iteration compare directly.
constexpr int kPosts = 2000;
constexpr int kWindow = 16;
constexpr std::size_t kBig = 50u << 20;

testkit::FakeServer& server() {
  // Made on first use and never deleted, so the server stays up for all the benchmarks and no
  // destructor runs while connections are still open.
  static testkit::FakeServer* s = [] {
    // Every connection of the 16-in-flight runs holds a server worker while it is kept alive.
    auto* fake = new testkit::FakeServer(testkit::FakeServer::Tls::None, false, 2 * kWindow);
    // A low limit would make the server close connections in the middle of a run, and the
    // reconnects would count as load time.
    fake->setKeepAliveMaxCount(1000000);
    fake->route("POST", "/small", testkit::Reply::json(R"({"errno":0,"data":{"ok":1}})"));
    fake->route("GET", "/big", testkit::Reply::text(std::string(kBig, 'b'), "application/octet-stream"));
    return fake;
  }();
  return *s;
}

// libcurl keeps only the pointer given to CURLOPT_POSTFIELDS, so this string has to outlive every
// bare transfer.
const std::string kForm = "uid=1234567&roleid=98765&psid=3&sign=0123456789abcdef0123456789abcdef";

// ---------------------------------------------------------------------------------------------
// One hand-off by itself (first, before the loads leave kept-alive connections and their server
// workers behind): the bench thread hands an empty block to a queue, the block wakes the
// bench thread through a futex. The bare baseline is the same futex ping-pong with a plain thread.

constexpr int kHops = 2000;

// A latch for one waiter that resets itself. Two sets before a wait merge into one, so it only
// suits strict turns, where the next set comes after the last one was consumed.
struct FutexLatch {
  std::atomic<bool> flag{false};
  void set() {
    // The store comes before the notify: a waiter that arrives between the two sees true and does
    // not sleep.
    flag.store(true);
    flag.notify_one();
  }
  void wait() {
    // Blocks only while the flag is false, so a set that came first is not lost. The reset below
    // arms the latch for the next round.
    flag.wait(false);
    flag.store(false);
  }
};

void BM_HopBareFutex(benchmark::State& state) {
  FutexLatch there, back;
  std::atomic<bool> stop{false};
  std::thread peer([&] {
    for (;;) {
      there.wait();
      // Checked after each wake, because the same latch carries both the pings and the request to
      // end.
      if (stop) return;
      back.set();
    }
  });
  for (auto _ : state) {
    for (int i = 0; i < kHops; ++i) {
      there.set();
      back.wait();
    }
  }
  // The flag goes up before the wake. The other way round, the peer could see false, answer, and
  // sleep again for good, and the join would hang.
  stop = true;
  there.set();
  peer.join();
  state.SetItemsProcessed(state.iterations() * kHops);
}

// Posts one block at a time and waits for it, so the queue never holds two of these blocks. A
// block that never ran would hang the loop.
template <class Post>
void hops(benchmark::State& state, Post post) {
  FutexLatch back;
  for (auto _ : state) {
    for (int i = 0; i < kHops; ++i) {
      post([&back] { back.set(); });
      back.wait();
    }
  }
  state.SetItemsProcessed(state.iterations() * kHops);
}

void BM_HopSerialDispatchQueue(benchmark::State& state) {
  auto queue = ns::DispatchQueue::create("bench.hop");
  hops(state, [&](std::function<void()> fn) { queue->async(std::move(fn)); });
}

void BM_HopConcurrentDispatchQueue(benchmark::State& state) {
  // Only one block is outstanding here too, so this shows the price of a hand-off on a concurrent
  // queue and not any gain from running in parallel.
  auto queue = ns::DispatchQueue::create("bench.hop", ns::DispatchQueue::Kind::Concurrent);
  hops(state, [&](std::function<void()> fn) { queue->async(std::move(fn)); });
}

void BM_HopOperationQueue(benchmark::State& state) {
  auto queue = ns::OperationQueue::create("bench.hop");
  queue->setMaxConcurrentOperationCount(1);
  hops(state, [&](std::function<void()> fn) { queue->addOperationWithBlock(std::move(fn)); });
}

void BM_HopRunLoopThread(benchmark::State& state) {
  std::promise<std::shared_ptr<ns::RunLoop>> ready;
  std::thread thread([&ready] {
    // Taken on the new thread, since current() depends on the caller. The promise hands the loop
    // to the bench thread before run() blocks this one.
    auto loop = ns::RunLoop::current();
    ready.set_value(loop);
    loop->run();
  });
  auto loop = ready.get_future().get();
  hops(state, [&](std::function<void()> fn) { loop->post(std::move(fn)); });
  // Lets run() return so that the thread can be joined; it comes after the timed loop and does not
  // count.
  loop->stop();
  thread.join();
}

void BM_HopNetworkThread(benchmark::State& state) {
  hops(state, [](std::function<void()> fn) { ns::UrlTransport::shared().post(std::move(fn)); });
}

// The time shown is for a whole iteration of 2,000 round trips: 10,000 us means 5 us for each.
// Real time is used because the bench thread sleeps through most of the work.
#define H5_HOP(fn) BENCHMARK(fn)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime()
H5_HOP(BM_HopBareFutex);
H5_HOP(BM_HopSerialDispatchQueue);
H5_HOP(BM_HopConcurrentDispatchQueue);
H5_HOP(BM_HopOperationQueue);
H5_HOP(BM_HopRunLoopThread);
H5_HOP(BM_HopNetworkThread);

// Waits for one completion.
struct Latch {
  std::mutex m;
  std::condition_variable cv;
  // Guarded by m. It stays true until a wait consumes it, so a load that completes before the wait
  // begins is still seen.
  bool done = false;
  void set() {
    std::lock_guard lock(m);
    done = true;
    // Notified under the lock, so the waiter cannot return, and end the life of a latch on its
    // stack, until the notify is done.
    cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
    done = false;
  }
};

// Keeps at most `limit` loads in flight and waits for all of them.
struct Window {
  std::mutex m;
  std::condition_variable cv;
  int inFlight = 0;
  void acquire(int limit) {
    std::unique_lock lock(m);
    // With a limit of 16, the 17th acquire sleeps until a release brings the count from 16 down to
    // 15.
    cv.wait(lock, [&] { return inFlight < limit; });
    ++inFlight;
  }
  void release() {
    std::lock_guard lock(m);
    --inFlight;
    cv.notify_all();
  }
  // Returns at once when nothing is in flight. It is called after the last acquire of an
  // iteration, so zero means that every load has completed.
  void drain() {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return inFlight == 0; });
  }
};

std::size_t sink(char*, size_t size, size_t count, void* total) {
  *static_cast<std::size_t*>(total) += size * count;
  // libcurl takes any other count as a write error and aborts the transfer.
  return size * count;
}

// One transfer on a multi handle, driven to its end by this thread.
std::size_t runMulti(CURLM* multi, CURL* easy) {
  std::size_t received = 0;
  // Set again on each call, because the counter lives on this call's stack while the handle is
  // reused.
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
  curl_multi_add_handle(multi, easy);
  int running = 1;
  while (running) {
    curl_multi_perform(multi, &running);
    // Skipped once the transfer is over; otherwise the poll could add up to a second of idle
    // waiting to the last round.
    if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  // `running` only receives the number of messages left here. A failed transfer returns 0 even if
  // part of the body came, so callers need no separate error.
  while (CURLMsg* msg = curl_multi_info_read(multi, &running)) {
    if (msg->msg == CURLMSG_DONE && msg->data.result != CURLE_OK) received = 0;
  }
  // Lets the same easy handle be added again. The open connection stays in the multi handle's pool
  // for the next request.
  curl_multi_remove_handle(multi, easy);
  return received;
}

CURL* bareHandle(const std::string& url) {
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, sink);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  return easy;
}

void BM_BareCurlMultiSmallPosts(benchmark::State& state) {
  CURLM* multi = curl_multi_init();
  CURL* easy = bareHandle(server().url("/small"));
  // A name with nothing after the colon makes libcurl leave that header out. The list is not
  // copied, so it is freed only after the loop.
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, kForm.c_str());
  for (auto _ : state) {
    for (int i = 0; i < kPosts; ++i) {
      if (runMulti(multi, easy) == 0) state.SkipWithError("request failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kPosts);
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
}

// The same posts, 16 at a time over one multi handle.
void BM_BareCurlMultiSmallPosts16(benchmark::State& state) {
  CURLM* multi = curl_multi_init();
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  std::vector<CURL*> easies(kWindow);
  // Sized once up front: the handles keep pointers to these elements, and growing the vector would
  // leave them dangling.
  std::vector<std::size_t> received(kWindow);
  for (int k = 0; k < kWindow; ++k) {
    easies[k] = bareHandle(server().url("/small"));
    curl_easy_setopt(easies[k], CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easies[k], CURLOPT_POSTFIELDS, kForm.c_str());
    curl_easy_setopt(easies[k], CURLOPT_WRITEDATA, &received[k]);
    // The slot number travels with the handle, so a finished transfer can be matched to its entry
    // in both vectors.
    curl_easy_setopt(easies[k], CURLOPT_PRIVATE, reinterpret_cast<void*>(std::intptr_t(k)));
  }
  bench::runBareCurlWindow(state, multi, easies, received, kPosts);
  for (CURL* easy : easies) curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
  curl_multi_cleanup(multi);
}

// One session serves both small-post benchmarks, so its set-up is not repeated for each run.
ns::UrlSessionPtr session() {
  static ns::UrlSessionPtr s =
      ns::UrlSession::sessionWithConfiguration(ns::UrlSessionConfiguration::defaultSessionConfiguration());
  return s;
}

void BM_SessionSmallPosts(benchmark::State& state) {
  ns::UrlRequest request = ns::UrlRequest::requestWithURL(server().url("/small"));
  request.setHTTPMethod("POST");
  request.setHTTPBody(ns::dataFromString(kForm));
  Latch latch;
  // A plain bool is enough: the callback writes it before latch.set() and the bench thread reads
  // it after latch.wait(), and the latch's mutex orders the two.
  bool failed = false;
  for (auto _ : state) {
    for (int i = 0; i < kPosts; ++i) {
      auto task = session()->dataTaskWithRequest(
          request, [&](const ns::Data& d, const ns::UrlResponsePtr&, const ns::ErrorPtr& e) {
            // An empty body counts as a failure, as it does in the bare runs, where runMulti
            // returns 0 for it.
            if (e || d.empty()) failed = true;
            latch.set();
          });
      task->resume();
      latch.wait();
    }
  }
  if (failed) state.SkipWithError("request failed");
  state.SetItemsProcessed(state.iterations() * kPosts);
}

void BM_SessionSmallPosts16(benchmark::State& state) {
  ns::UrlRequest request = ns::UrlRequest::requestWithURL(server().url("/small"));
  request.setHTTPMethod("POST");
  request.setHTTPBody(ns::dataFromString(kForm));
  Window window;
  // Atomic, unlike in the run above: up to 16 loads are open at once, and their callbacks set it
  // before taking the window's lock.
  std::atomic<bool> failed{false};
  for (auto _ : state) {
    for (int i = 0; i < kPosts; ++i) {
      window.acquire(kWindow);
      session()
          ->dataTaskWithRequest(request,
                                [&](const ns::Data& d, const ns::UrlResponsePtr&, const ns::ErrorPtr& e) {
                                  if (e || d.empty()) failed = true;
                                  window.release();
                                })
          ->resume();
    }
    // Inside the timed loop, so the last loads are paid for by their own iteration. It also keeps
    // `window` and `failed` alive until the callbacks that refer to them have released.
    window.drain();
  }
  if (failed) state.SkipWithError("request failed");
  state.SetItemsProcessed(state.iterations() * kPosts);
}

void BM_BareCurlMultiDownload50MiB(benchmark::State& state) {
  CURLM* multi = curl_multi_init();
  CURL* easy = bareHandle(server().url("/big"));
  for (auto _ : state) {
    if (runMulti(multi, easy) != kBig) state.SkipWithError("short download");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBig));
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
}

// A delegate that only counts the bytes, so the measure is the facade and not a copy.
class Counting : public ns::UrlSessionDelegate {
 public:
  void URLSessionDataTaskDidReceiveData(ns::UrlSession&, ns::UrlSessionTask&, const ns::Data& d) override {
    // The body comes in pieces, so the size is summed. The bench thread reads the sum only after
    // the latch is set.
    received += d.size();
  }
  void URLSessionTaskDidCompleteWithError(ns::UrlSession&, ns::UrlSessionTask&, const ns::ErrorPtr& e) override {
    failed = e != nullptr;
    latch.set();
  }
  std::size_t received = 0;
  bool failed = false;
  Latch latch;
};

void BM_SessionDownload50MiB(benchmark::State& state) {
  auto delegate = std::make_shared<Counting>();
  auto s = ns::UrlSession::sessionWithConfiguration(
      ns::UrlSessionConfiguration::defaultSessionConfiguration(), delegate);
  ns::UrlRequest request = ns::UrlRequest::requestWithURL(server().url("/big"));
  for (auto _ : state) {
    // Without the reset a second iteration would end at 104,857,600 bytes instead of 52,428,800
    // and be reported as short.
    delegate->received = 0;
    s->dataTaskWithRequest(request)->resume();
    delegate->latch.wait();
    if (delegate->failed || delegate->received != kBig) state.SkipWithError("short download");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBig));
  s->finishTasksAndInvalidate();
}

// The macro is not bound to the namespace, so the transport runs further down use it too.
// Benchmarks run in the order registered, which puts each bare load just before its session
// counterpart.
#define H5_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()
H5_BENCH(BM_BareCurlMultiSmallPosts);
H5_BENCH(BM_SessionSmallPosts);
H5_BENCH(BM_BareCurlMultiSmallPosts16);
H5_BENCH(BM_SessionSmallPosts16);
H5_BENCH(BM_BareCurlMultiDownload50MiB);
H5_BENCH(BM_SessionDownload50MiB);

}  // namespace
// The transport alone (no delegate queue): shows what the session's hops cost.
namespace {
struct LatchObserver : ns::TransferObserver {
  Latch latch;
  void transferDidComplete(ns::Transfer&, const ns::ErrorPtr&) override { latch.set(); }
};
void BM_TransportSmallPosts(benchmark::State& state) {
  ns::UrlRequest request = ns::UrlRequest::requestWithURL(server().url("/small"));
  request.setHTTPMethod("POST");
  request.setHTTPBody(ns::dataFromString(kForm));
  auto obs = std::make_shared<LatchObserver>();
  for (auto _ : state) {
    for (int i = 0; i < kPosts; ++i) {
      // One observer serves all the posts. That works because the next start comes only after the
      // latch has been consumed.
      ns::UrlTransport::shared().start(request, obs);
      obs->latch.wait();
    }
  }
}
struct WindowObserver : ns::TransferObserver {
  Window window;
  std::atomic<bool> failed{false};
  void transferDidComplete(ns::Transfer&, const ns::ErrorPtr& e) override {
    // Recorded before the release, so that once drain() returns, the check after the loop sees the
    // failure of any load.
    if (e) failed = true;
    window.release();
  }
};
void BM_TransportSmallPosts16(benchmark::State& state) {
  ns::UrlRequest request = ns::UrlRequest::requestWithURL(server().url("/small"));
  request.setHTTPMethod("POST");
  request.setHTTPBody(ns::dataFromString(kForm));
  auto obs = std::make_shared<WindowObserver>();
  for (auto _ : state) {
    for (int i = 0; i < kPosts; ++i) {
      // The slot is taken before the start and given back by the observer, so the transport has at
      // most 16 of these posts at a time.
      obs->window.acquire(kWindow);
      ns::UrlTransport::shared().start(request, obs);
    }
    obs->window.drain();
  }
  if (obs->failed) state.SkipWithError("request failed");
}
H5_BENCH(BM_TransportSmallPosts);
H5_BENCH(BM_TransportSmallPosts16);

}
