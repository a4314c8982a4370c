// 500 distinct small PNGs from the loopback server, through the image manager and its operations
// (network thread, decode queues, completion reports), against bare libcurl multi plus the same
// decode in the same run. Both keep 6 loads in flight, then 16 (the argument). The goal is the
// manager within 1.3x of the bare loop. A variant with a fresh two-level cache shows what storing
// costs on top, against BM_CacheWrite: the same 500 images and bytes written into a fresh cache
// (memory and disk) one after another, the cache's own price. CPU time is the whole process's.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "image/TQImage.h"
#include "image/TQImageCache.h"
#include "image/TQWebImageManager.h"
#include "image/UIImage+TQImageCoder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "testing/FakeImageServer.h"

namespace {

constexpr int kImages = 500;
constexpr int kInFlight = 6;
constexpr int kMaxInFlight = 16;

ns::Data tinyPng(int seed) {
  // 24 x 24 opaque noise, so every image is distinct and compresses little.
  std::vector<std::uint8_t> rgba(24 * 24 * 4);
  std::uint32_t x = std::uint32_t(seed) * 2654435761u + 1;
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    x = x * 1103515245u + 12345u;
    rgba[i] = i % 4 == 3 ? 255 : std::uint8_t(x >> 16);
  }
  auto bitmap = cg::Bitmap::create(24, 24, 24 * 4, cg::BitmapDisplayAlpha, std::move(rgba));
  return TQImageCoder::TQ_imageDataRepresentation(*ui::Image::imageWithCGImage(bitmap, 1));
}

testkit::FakeImageServer& server() {
  static auto* s = [] {
    // A kept-alive connection holds a server worker: enough for every load in flight.
    auto* fake = new testkit::FakeImageServer(2 * kMaxInFlight);
    fake->server().setKeepAliveMaxCount(1000000);
    for (int i = 0; i < kImages; ++i) fake->addImage("/i" + std::to_string(i) + ".png", tinyPng(i));
    return fake;
  }();
  return *s;
}

std::string urlOf(int i) { return server().url("/i" + std::to_string(i) + ".png"); }

struct Countdown {
  std::mutex m;
  std::condition_variable cv;
  int left = 0;
  std::atomic<int> failures{0};
  void done(bool ok) {
    if (!ok) ++failures;
    std::lock_guard lock(m);
    if (--left == 0) cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return left == 0; });
  }
};

void loadAllThroughManager(benchmark::State& state, const TQWebImageManager::Ptr& manager) {
  Countdown countdown;
  countdown.left = kImages;
  for (int i = 0; i < kImages; ++i) {
    manager->requestImageWithURL(ns::Url::URLWithString(urlOf(i)), 0, nullptr, nullptr,
                                 [&](const ui::ImagePtr& image, const std::optional<ns::Url>&,
                                     TQImageSource, TQImageLoadStage stage, const ns::ErrorPtr&) {
                                   if (stage != TQImageLoadStageProgress)
                                     countdown.done(image != nullptr);
                                 });
  }
  countdown.wait();
  if (countdown.failures) state.SkipWithError("a load failed");
}

void BM_ManagerNoCache(benchmark::State& state) {
  server();
  auto queue = ns::OperationQueue::create();
  queue->setMaxConcurrentOperationCount(state.range(0));
  auto manager = TQWebImageManager::initWithCache(nullptr, queue);
  for (auto _ : state) loadAllThroughManager(state, manager);
  state.SetItemsProcessed(state.iterations() * kImages);
}

// The same loads without an operation queue: each completion starts the next load, so the cost of
// the queue's own hand-offs shows against BM_ManagerNoCache.
void BM_ManagerWithoutQueue(benchmark::State& state) {
  server();
  auto manager = TQWebImageManager::initWithCache(nullptr, nullptr);
  for (auto _ : state) {
    Countdown countdown;
    countdown.left = kImages;
    std::atomic<int> next{0};
    std::mutex keep;
    std::vector<TQWebImageOperation::Ptr> operations;  // without a queue the caller keeps them
    std::function<void()> startNext = [&] {
      int i = next++;
      if (i >= kImages) return;
      auto op = manager->requestImageWithURL(
          ns::Url::URLWithString(urlOf(i)), 0, nullptr, nullptr,
          [&](const ui::ImagePtr& image, const std::optional<ns::Url>&, TQImageSource,
              TQImageLoadStage stage, const ns::ErrorPtr&) {
            if (stage == TQImageLoadStageProgress) return;
            // The next load first: once the last load is counted, the bench thread goes on and
            // this frame's captures are gone.
            bool ok = image != nullptr;
            startNext();
            countdown.done(ok);
          });
      std::lock_guard lock(keep);
      operations.push_back(op);
    };
    for (int k = 0; k < kInFlight; ++k) startNext();
    countdown.wait();
    if (countdown.failures) state.SkipWithError("a load failed");
    std::lock_guard lock(keep);
    operations.clear();
  }
  state.SetItemsProcessed(state.iterations() * kImages);
}

void BM_ManagerFreshCache(benchmark::State& state) {
  server();
  auto root =
      std::filesystem::temp_directory_path() / ("webimage-bench-" + std::to_string(::getpid()));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto cache = TQImageCache::initWithPath((root / std::to_string(round++)).string());
    auto queue = ns::OperationQueue::create();
    queue->setMaxConcurrentOperationCount(state.range(0));
    auto manager = TQWebImageManager::initWithCache(cache, queue);
    state.ResumeTiming();
    loadAllThroughManager(state, manager);
  }
  std::filesystem::remove_all(root);
  state.SetItemsProcessed(state.iterations() * kImages);
}

std::size_t collect(char* bytes, size_t size, size_t count, void* out) {
  auto* data = static_cast<ns::Data*>(out);
  data->insert(data->end(), bytes, bytes + size * count);
  return size * count;
}

// Bare libcurl multi, four transfers at a time; each body is decoded for display on a worker as
// the manager does.
void BM_BareCurlMultiAndDecode(benchmark::State& state) {
  server();
  const int inFlight = int(state.range(0));
  CURLM* multi = curl_multi_init();
  std::vector<CURL*> easies(inFlight);
  std::vector<ns::Data> bodies(inFlight);
  for (int k = 0; k < inFlight; ++k) {
    easies[k] = curl_easy_init();
    curl_easy_setopt(easies[k], CURLOPT_PROXY, "");
    curl_easy_setopt(easies[k], CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easies[k], CURLOPT_WRITEDATA, &bodies[k]);
    curl_easy_setopt(easies[k], CURLOPT_PRIVATE, reinterpret_cast<void*>(std::intptr_t(k)));
  }
  auto decodeQueue = ns::DispatchQueue::create("bench.decode", ns::DispatchQueue::Kind::Concurrent);
  for (auto _ : state) {
    Countdown countdown;
    countdown.left = kImages;
    int next = 0;
    auto add = [&](int k) {
      bodies[k].clear();
      curl_easy_setopt(easies[k], CURLOPT_URL, urlOf(next++).c_str());
      curl_multi_add_handle(multi, easies[k]);
    };
    for (int k = 0; k < inFlight && next < kImages; ++k) add(k);
    int running = 1;
    while (running) {
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        void* priv = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
        int k = int(reinterpret_cast<std::intptr_t>(priv));
        bool ok = msg->data.result == CURLE_OK;
        curl_multi_remove_handle(multi, easies[k]);
        decodeQueue->async([&countdown, body = std::move(bodies[k]), ok] {
          auto image = ok ? TQImage::imageWithData(body, 1) : nullptr;
          auto decoded = image ? TQImageCoder::TQ_imageByDecoded(image) : nullptr;
          countdown.done(decoded != nullptr);
        });
        if (next < kImages) {
          add(k);
          running = 1;
        }
      }
      if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    countdown.wait();
    if (countdown.failures) state.SkipWithError("a load failed");
  }
  for (CURL* easy : easies) curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  state.SetItemsProcessed(state.iterations() * kImages);
}

// The cache's own price for what a fresh-cache run stores: 500 decoded images with their bytes,
// memory and disk, into a fresh cache, one after another on the bench thread.
void BM_CacheWrite(benchmark::State& state) {
  server();
  std::vector<ns::Data> bytes;
  std::vector<ui::ImagePtr> images;
  for (int i = 0; i < kImages; ++i) {
    bytes.push_back(tinyPng(i));
    images.push_back(TQImageCoder::TQ_imageByDecoded(TQImage::imageWithData(bytes.back(), 1)));
  }
  auto root =
      std::filesystem::temp_directory_path() / ("webimage-write-" + std::to_string(::getpid()));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto cache = TQImageCache::initWithPath((root / std::to_string(round++)).string());
    state.ResumeTiming();
    for (int i = 0; i < kImages; ++i) {
      cache->setImage(images[i], bytes[i], urlOf(i), TQImageCacheKindAll);
    }
  }
  std::filesystem::remove_all(root);
  state.SetItemsProcessed(state.iterations() * kImages);
}

#define H5_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()
H5_BENCH(BM_BareCurlMultiAndDecode)->Arg(kInFlight)->Arg(kMaxInFlight);
H5_BENCH(BM_ManagerNoCache)->Arg(kInFlight)->Arg(kMaxInFlight);
H5_BENCH(BM_ManagerWithoutQueue);
H5_BENCH(BM_ManagerFreshCache)->Arg(kInFlight)->Arg(kMaxInFlight);
H5_BENCH(BM_CacheWrite);

}  // namespace
