// 2,000 small form POSTs one after another to the same loopback server: through the HTTP session
// manager (form encoding, task delegate, JSON parsing on the processing queue, success on the main
// loop) against bare libcurl posting the same bytes; then the same with 16 in flight, against
// bare libcurl multi. The goal is the manager within 1.3x. CPU time is the whole process's (the
// fake server included, on both sides).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <vector>

#include "httpclient/SDPHTTPSessionManager.h"
#include "bench/BareCurlWindow.h"
#include "platform/foundation/RunLoop.h"
#include "testing/FakeServer.h"

namespace {

using namespace std::chrono_literals;

constexpr int kPosts = 2000;
// Also sizes the server: 2 * 16 = 32 leaves room for 16 idle kept-alive connections beside 16 new
// ones.
constexpr int kWindow = 16;
const char* kReply = R"({"errno":0,"data":{"ok":1,"uid":1234567}})";

testkit::FakeServer& server() {
  static testkit::FakeServer* s = [] {
    // Lives for the whole run; a kept-alive connection holds a server worker.
    auto* fake = new testkit::FakeServer(testkit::FakeServer::Tls::None, false, 2 * kWindow);
    // High enough that a reused connection is not closed in the middle of a run: at 2,000 posts an
    // iteration it lasts for 500 iterations.
    fake->setKeepAliveMaxCount(1000000);
    fake->route("POST", "/form", testkit::Reply::json(kReply));
    return fake;
  }();
  return *s;
}

// Both sides send these same fields, but the bare ones encode them once before the timed loop,
// while the manager is handed the values and encodes them for each post.
ns::Value parameters() {
  return ns::Value(ns::Dictionary{{"uid", 1234567},
                                  {"roleid", 98765},
                                  {"psid", 3},
                                  {"sign", "0123456789abcdef0123456789abcdef"}});
}

std::size_t sink(char*, size_t size, size_t count, void* total) {
  *static_cast<std::size_t*>(total) += size * count;
  // libcurl takes any other count as a write error and fails the transfer. The bytes themselves
  // are dropped; their total shows that a reply had a body.
  return size * count;
}

void BM_BareCurlFormPosts(benchmark::State& state) {
  const std::string form = formEncodeParameters(parameters());
  const std::string url = server().url("/form");
  CURL* easy = curl_easy_init();
  // A header name with nothing after the colon makes libcurl leave that header out, so no post
  // waits for a "100 Continue".
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  std::size_t received = 0;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps the pointer and does not copy the text, so form must outlive the transfers.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, form.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, sink);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
  for (auto _ : state) {
    for (int i = 0; i < kPosts; ++i) {
      received = 0;
      if (curl_easy_perform(easy) != CURLE_OK || received == 0)
        state.SkipWithError("request failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kPosts);
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
}

void BM_HTTPSessionManagerFormPosts(benchmark::State& state) {
  auto manager = SDPHTTPSessionManager::manager();
  const std::string url = server().url("/form");
  const ns::Value params = parameters();
  auto loop = ns::RunLoop::main();
  bool failed = false;
  for (auto _ : state) {
    for (int i = 0; i < kPosts; ++i) {
      bool done = false;
      manager->POST(
          url, params,
          [&](const ns::UrlSessionTaskPtr&, const ns::Value& reply) {
            // The nil test catches a reply without content, whatever its errno reads as.
            failed |= reply["errno"].intValue() != 0 || reply.isNil();
            done = true;
          },
          [&](const ns::UrlSessionTaskPtr&, const ns::ErrorPtr&) {
            failed = true;
            done = true;
          });
      // The callbacks run while this turns the main loop, so the next post starts only after the
      // last one has ended; ten seconds without an answer count as a failure.
      if (!loop->runUntil([&] { return done; }, 10s)) failed = true;
    }
  }
  if (failed) state.SkipWithError("request failed");
  state.SetItemsProcessed(state.iterations() * kPosts);
  // The predicate never holds, so the loop turns for the full 50 ms and work left by the cancelled
  // session can run here, outside the timed part, and not in the next benchmark.
  manager->invalidateSessionCancelingTasks(true);
  loop->runUntil([] { return false; }, 50ms);
}

void BM_BareCurlMultiFormPosts16(benchmark::State& state) {
  const std::string form = formEncodeParameters(parameters());
  const std::string url = server().url("/form");
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  CURLM* multi = curl_multi_init();
  std::vector<CURL*> easies(kWindow);
  // Sized once: each handle keeps the address of its element, which a later resize could move.
  std::vector<std::size_t> received(kWindow);
  for (int k = 0; k < kWindow; ++k) {
    CURL* easy = easies[k] = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, form.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, sink);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received[k]);
    // The slot number itself travels in the pointer; the window loop reads it back to find which
    // handle and byte count a finished transfer belongs to.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<void*>(std::intptr_t(k)));
  }
  bench::runBareCurlWindow(state, multi, easies, received, kPosts);
  // The window loop has taken each finished handle out of the multi handle, so the easies can go
  // first; the header list they share goes last.
  for (CURL* easy : easies) curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);
}

// 16 in flight: each success on the main loop starts the next post.
void BM_HTTPSessionManagerFormPosts16(benchmark::State& state) {
  auto manager = SDPHTTPSessionManager::manager();
  const std::string url = server().url("/form");
  const ns::Value params = parameters();
  auto loop = ns::RunLoop::main();
  bool failed = false;
  for (auto _ : state) {
    int started = 0, done = 0;
    // Calls itself from its callbacks, hence a named std::function captured by reference. The
    // first 16 calls fill the window; completion 1 then starts post 17, completion 1,984 starts
    // post 2,000, and the last 16 completions only count up done.
    std::function<void()> next = [&] {
      ++started;
      manager->POST(
          url, params,
          [&](const ns::UrlSessionTaskPtr&, const ns::Value& reply) {
            failed |= reply["errno"].intValue() != 0 || reply.isNil();
            ++done;
            if (started < kPosts) next();
          },
          [&](const ns::UrlSessionTaskPtr&, const ns::ErrorPtr&) {
            failed = true;
            ++done;
            if (started < kPosts) next();
          });
    };
    for (int k = 0; k < kWindow; ++k) next();
    if (!loop->runUntil([&] { return done == kPosts; }, 60s)) failed = true;
  }
  if (failed) state.SkipWithError("request failed");
  state.SetItemsProcessed(state.iterations() * kPosts);
  manager->invalidateSessionCancelingTasks(true);
  loop->runUntil([] { return false; }, 50ms);
}

// Most of the work happens off the calling thread, so wall time sets the iteration count and the
// items per second, and the CPU figure takes in all threads of the process.
#define H5_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()
H5_BENCH(BM_BareCurlFormPosts);
H5_BENCH(BM_HTTPSessionManagerFormPosts);
H5_BENCH(BM_BareCurlMultiFormPosts16);
H5_BENCH(BM_HTTPSessionManagerFormPosts16);

}  // namespace
