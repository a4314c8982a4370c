// Shared by the session manager tests: completion and notification recorders, a main-loop wait,
// and a manager that is invalidated (and so released) at the end of each test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "httpclient/SDPURLSessionManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

namespace sessiontest {

using namespace std::chrono_literals;

// The bound is generous: under the thread checker on a busy machine the 64 MB reply alone takes
// tens of seconds.
inline bool runMainUntil(const std::function<bool()>& predicate) {
  return ns::RunLoop::main()->runUntil(predicate, 120s);
}

// Lets the work already queued run to its end, so that a second completion would show: what the
// manager's delegate queue holds (asking for its tasks answers behind it), the replies being
// parsed, and what they handed to the main queue.
inline void settle(const std::shared_ptr<SDPURLSessionManager>& manager = nullptr) {
  if (manager) manager->tasks();
  SDPURLSessionManager::processingQueue()->waitUntilIdle();
  ns::RunLoop::main()->runUntilIdle();
}

// What a completion received, and where.
struct Outcome {
  std::mutex mutex;
  int calls = 0;
  ns::UrlResponsePtr response;
  ns::Value object;
  ns::ErrorPtr error;
  bool onMain = false;
  std::string queueLabel;

  SDPCompletionHandler handler() {
    return [this](const ns::UrlResponsePtr& r, const ns::Value& o, const ns::ErrorPtr& e) {
      std::lock_guard lock(mutex);
      ++calls;
      response = r;
      object = o;
      error = e;
      onMain = ns::RunLoop::main()->isCurrent();
      queueLabel = ns::DispatchQueue::currentLabel();
    };
  }
  int count() {
    std::lock_guard lock(mutex);
    return calls;
  }
  bool waitDone() {
    return runMainUntil([this] { return count() > 0; });
  }
};

// Notifications of one name, with the thread they came on.
struct Notes {
  struct Note {
    ns::ObjectPtr object;
    ns::Value userInfo;
    bool onMain;
  };
  explicit Notes(std::string name) {
    token = ns::NotificationCenter::defaultCenter()->addObserver(
        std::move(name), nullptr, [this](const ns::Notification& n) {
          std::lock_guard lock(mutex);
          notes.push_back({n.object, n.userInfo, ns::RunLoop::main()->isCurrent()});
        });
  }
  ~Notes() { ns::NotificationCenter::defaultCenter()->removeObserver(token.get()); }
  std::vector<Note> all() {
    std::lock_guard lock(mutex);
    return notes;
  }
  std::size_t countFor(const ns::Object* object) {
    std::lock_guard lock(mutex);
    std::size_t n = 0;
    for (const auto& note : notes) n += note.object.get() == object;
    return n;
  }

  std::mutex mutex;
  std::vector<Note> notes;
  std::shared_ptr<ns::Object> token;
};

// Invalidates a manager when the test ends and waits until its session let it go, so the
// session-to-manager link does not outlive the test.
inline void release(const std::shared_ptr<SDPURLSessionManager>& manager) {
  if (!manager) return;
  std::weak_ptr<SDPURLSessionManager> weak = manager;
  std::atomic<bool> invalid{false};
  manager->setSessionDidBecomeInvalidBlock(
      [&invalid](ns::UrlSession&, const ns::ErrorPtr&) { invalid = true; });
  manager->invalidateSessionCancelingTasks(true);
  EXPECT_TRUE(runMainUntil([&] { return invalid.load(); }));
  manager->operationQueue()->waitUntilAllOperationsAreFinished();
  settle();
}

}  // namespace sessiontest
