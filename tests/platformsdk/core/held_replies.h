// A slow platform server on the test's word: replies to a chosen path wait on the server's threads
// until the test lets them go, so a reply cannot come back between two taps however fast the
// machine. The wait is bounded by a generous give-up limit, never by the system's own durations.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "testing/FakePlatformServer.h"

namespace coretest {

class HeldReplies {
 public:
  explicit HeldReplies(testkit::FakePlatformServer& server) : server_(server) {
    // The filter owns the state: a server thread may still be in it when this object goes.
    server_.server().setReplyFilter(
        [state = state_](const testkit::RecordedRequest& request, testkit::Reply reply) {
          std::unique_lock lock(state->mutex);
          if (state->path.empty() || !request.path.ends_with("/" + state->path)) return reply;
          if (state->onlyNext) state->path.clear();
          const unsigned round = state->round;
          state->changed.wait_for(lock, std::chrono::seconds(60),
                                  [&] { return state->round != round; });
          return reply;
        });
  }
  ~HeldReplies() {
    letGo();
    server_.server().setReplyFilter({});
  }
  HeldReplies(const HeldReplies&) = delete;
  HeldReplies& operator=(const HeldReplies&) = delete;

  // Replies to `path` (behind the API base) wait from now on.
  void hold(const std::string& path) {
    std::lock_guard lock(state_->mutex);
    state_->path = path;
    state_->onlyNext = false;
  }
  // Only the next reply to `path` waits; later ones go at once.
  void holdNext(const std::string& path) {
    std::lock_guard lock(state_->mutex);
    state_->path = path;
    state_->onlyNext = true;
  }
  // Every waiting reply goes, and no more wait.
  void letGo() {
    {
      std::lock_guard lock(state_->mutex);
      state_->path.clear();
      ++state_->round;
    }
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::string path;
    bool onlyNext = false;
    unsigned round = 0;
  };
  testkit::FakePlatformServer& server_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace coretest
