#include "platform/foundation/Dispatch.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <vector>

#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/RunLoop.h"

namespace ns {

void dispatchMain(std::function<void()> fn) { RunLoop::main()->post(std::move(fn)); }

void dispatchMainAfter(Duration delay, std::function<void()> fn) {
  RunLoop::main()->postAfter(delay, std::move(fn));
}

namespace {

struct SyncState {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  bool running = false;  // the work has started on main: its waiter waits for its end
  std::exception_ptr error;
};

// The threads waiting in a synchronous hop to main. Once the process exits nobody runs the main
// loop: their waits end there (endSyncHopsToMain), so that the queues' workers can be joined.
struct MainHops {
  std::mutex mutex;
  std::vector<std::shared_ptr<SyncState>> waiting;
  bool ended = false;
};

MainHops& mainHops() {
  static auto& hops = processWide<MainHops>();
  return hops;
}

// Releases the waiting thread when the posted work is destroyed, run or not (a loop reset
// drops queued work; the caller must not hang on it).
struct SyncRelease {
  std::shared_ptr<SyncState> state;
  ~SyncRelease() {
    std::lock_guard lock(state->mutex);
    state->done = true;
    state->cv.notify_all();
  }
};

}  // namespace

void dispatchSyncMain(const std::function<void()>& fn) {
  if (!fn) return;
  if (isMainThread()) {
    fn();
    return;
  }
  auto state = std::make_shared<SyncState>();
  MainHops& hops = mainHops();
  {
    std::lock_guard lock(hops.mutex);
    if (hops.ended) return;
    hops.waiting.push_back(state);
  }
  auto release = std::make_shared<SyncRelease>(state);
  RunLoop::main()->post([release = std::move(release), &fn]() mutable {
    {
      std::lock_guard lock(release->state->mutex);
      if (release->state->done) return;  // its waiter has gone
      release->state->running = true;
    }
    try {
      fn();
    } catch (...) {
      release->state->error = std::current_exception();
    }
    release.reset();
  });
  std::exception_ptr error;
  {
    std::unique_lock lock(state->mutex);
    state->cv.wait(lock, [&] { return state->done; });
    // Taken out so the exception is released on this thread only.
    error = std::move(state->error);
  }
  {
    std::lock_guard lock(hops.mutex);
    hops.waiting.erase(std::find(hops.waiting.begin(), hops.waiting.end(), state));
  }
  if (error) std::rethrow_exception(error);
}

void endSyncHopsToMain() {
  std::vector<std::shared_ptr<SyncState>> waiting;
  {
    std::lock_guard lock(mainHops().mutex);
    mainHops().ended = true;
    waiting = mainHops().waiting;
  }
  for (const auto& state : waiting) {
    std::lock_guard lock(state->mutex);
    if (state->running) continue;  // it ends with its work
    state->done = true;
    state->cv.notify_all();
  }
}

}  // namespace ns
