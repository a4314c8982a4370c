// Loopback loads through the session facade against bare libcurl multi on the same fake server in
// the same run: 2,000 small POSTs one after another, and one 50 MiB download. The goal is the
// facade within 1.25x of bare libcurl.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <condition_variable>
#include <mutex>

#include "platform/foundation/OperationQueue.h"
#include "platform/net/UrlSession.h"
#include "platform/net/UrlTransport.h"
#include "testing/FakeServer.h"

namespace {

constexpr int kPosts = 2000;
constexpr std::size_t kBig = 50u << 20;

testkit::FakeServer& server() {
  static testkit::FakeServer* s = [] {
    auto* fake = new testkit::FakeServer();
    fake->setKeepAliveMaxCount(1000000);
    fake->route("POST", "/small", testkit::Reply::json(R"({"errno":0,"data":{"ok":1}})"));
    fake->route("GET", "/big", testkit::Reply::text(std::string(kBig, 'b'), "application/octet-stream"));
    return fake;
  }();
  return *s;
}

const std::string kForm = "uid=1234567&roleid=98765&psid=3&sign=0123456789abcdef0123456789abcdef";

// Waits for one completion.
struct Latch {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  void set() {
    std::lock_guard lock(m);
    done = true;
    cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
    done = false;
  }
};

std::size_t sink(char*, size_t size, size_t count, void* total) {
  *static_cast<std::size_t*>(total) += size * count;
  return size * count;
}

// One transfer on a multi handle, driven to its end by this thread.
std::size_t runMulti(CURLM* multi, CURL* easy) {
  std::size_t received = 0;
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
  curl_multi_add_handle(multi, easy);
  int running = 1;
  while (running) {
    curl_multi_perform(multi, &running);
    if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  while (CURLMsg* msg = curl_multi_info_read(multi, &running)) {
    if (msg->msg == CURLMSG_DONE && msg->data.result != CURLE_OK) received = 0;
  }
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
  bool failed = false;
  for (auto _ : state) {
    for (int i = 0; i < kPosts; ++i) {
      auto task = session()->dataTaskWithRequest(
          request, [&](const ns::Data& d, const ns::UrlResponsePtr&, const ns::ErrorPtr& e) {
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
    delegate->received = 0;
    s->dataTaskWithRequest(request)->resume();
    delegate->latch.wait();
    if (delegate->failed || delegate->received != kBig) state.SkipWithError("short download");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBig));
  s->finishTasksAndInvalidate();
}

BENCHMARK(BM_BareCurlMultiSmallPosts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionSmallPosts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareCurlMultiDownload50MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionDownload50MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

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
      ns::UrlTransport::shared().start(request, obs);
      obs->latch.wait();
    }
  }
}
BENCHMARK(BM_TransportSmallPosts)->Unit(benchmark::kMillisecond)->UseRealTime();
}
