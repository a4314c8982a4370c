#include "platform/foundation/Dispatch.h"

#include <condition_variable>
#include <exception>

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
  std::exception_ptr error;
};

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
  auto release = std::make_shared<SyncRelease>(state);
  RunLoop::main()->post([release = std::move(release), &fn]() mutable {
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
  if (error) std::rethrow_exception(error);
}

}  // namespace ns
