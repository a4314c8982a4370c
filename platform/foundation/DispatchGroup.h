// Tracks a set of work items: enter/leave by hand or through async, then wait for all of them or
// be notified on a queue when the count returns to zero. A handle: copies share one group, and
// work in flight keeps it alive.
#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"

namespace ns {

class DispatchGroup {
 public:
  DispatchGroup();

  void enter();
  // A leave without a matching enter is ignored.
  void leave();
  void async(const DispatchQueuePtr& queue, std::function<void()> fn);
  // Runs `fn` on `queue` once the group is empty (at once when it already is).
  void notify(const DispatchQueuePtr& queue, std::function<void()> fn);
  void wait();
  // Waits on the current clock; false when `timeout` passed first.
  bool wait(Duration timeout);
  bool waitUntil(TimePoint deadline);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ns
