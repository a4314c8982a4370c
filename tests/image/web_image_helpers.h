// Shared by the loader and setter tests: a recorder of reports and progress (reports arrive on the
// loader's thread, tests read them on main), a noisy picture that compresses badly, and a way to
// let the loader's thread finish what it has queued.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "image/TQWebImageOperation.h"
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

}  // namespace webimagetest
