// Shared by the loader and setter tests: a recorder of reports and progress (reports arrive on the
// loader's thread, tests read them on main), a noisy picture that compresses badly, and a way to
// let the loader's thread finish what it has queued, and a wait until the loader is quiet.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "image/TQWebImageManager.h"
#include "image/TQWebImageOperation.h"
#include "image/_TQWebImageSetter.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "tests/platform/graphics/image_fixtures.h"

namespace webimagetest {

using namespace std::chrono_literals;
using fixtures::Pixels;

struct Report {
  ui::ImagePtr image;
  std::optional<ns::Url> url;
  TQImageSource source;
  TQImageLoadStage stage;
  ns::ErrorPtr error;
};

// Reports arrive on the loader's thread; the test reads them on main.
struct Recorder {
  std::mutex lock;
  std::vector<Report> reports;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;

  TQImageLoadCompletion completion() {
    return [this](const ui::ImagePtr& image, const std::optional<ns::Url>& url,
                  TQImageSource source, TQImageLoadStage stage, const ns::ErrorPtr& error) {
      std::lock_guard guard(lock);
      reports.push_back({image, url, source, stage, error});
    };
  }
  TQImageLoadProgress progressBlock() {
    return [this](std::int64_t received, std::int64_t expected) {
      std::lock_guard guard(lock);
      progress.emplace_back(received, expected);
    };
  }
  std::vector<Report> all() {
    std::lock_guard guard(lock);
    return reports;
  }
  std::size_t finals() {
    std::lock_guard guard(lock);
    std::size_t n = 0;
    for (const auto& r : reports) n += r.stage != TQImageLoadStageProgress;
    return n;
  }
  std::int64_t received() {
    std::lock_guard guard(lock);
    return progress.empty() ? 0 : progress.back().first;
  }
  bool waitFinal() {
    return ns::RunLoop::main()->runUntil([&] { return finals() > 0; }, 60s);
  }
};

inline Pixels noise(int w, int h) {
  Pixels p = Pixels::filled(w, h, 0, 0, 0);
  std::uint32_t x = 12345;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      x = x * 1103515245u + 12345u;
      p.set(i, j, std::uint8_t(x >> 16), std::uint8_t(x >> 8), std::uint8_t(x >> 24));
    }
  return p;
}

// Lets everything already queued on the loader's thread run.
inline void drainNetworkThread() {
  std::atomic<bool> done{false};
  TQWebImageOperation::networkThread()->post([&] { done = true; });
  ns::RunLoop::main()->runUntil([&] { return done.load(); }, 5s);
}

// Until the loader is quiet: every operation of the manager's queue ended, the setters' queue and
// the global queues (decoding, cache writes) drained, the loader's thread too, then the main loop
// idle. Reports and writes still to come have happened then.
inline bool settleLoads(const TQWebImageManager& manager) {
  auto& main = *ns::RunLoop::main();
  bool settled = main.runUntil([&] { return manager.queue()->operationCount() == 0; }, 60s);
  // Drained from another thread: their work may wait for main.
  std::atomic<bool> drained{false};
  std::thread drainer([&] {
    _TQWebImageSetter::setterQueue()->waitUntilIdle();
    for (auto priority : {ns::QueuePriority::Default, ns::QueuePriority::Low})
      ns::DispatchQueue::global(priority)->waitUntilIdle();
    drained = true;
  });
  settled = main.runUntil([&] { return drained.load(); }, 60s) && settled;
  drainer.join();
  drainNetworkThread();
  main.runUntilIdle();
  return settled;
}

}  // namespace webimagetest
