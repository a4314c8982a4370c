/*
 * Counts outstanding work under one mutex, which also guards the pending notifications. When the
 * last leave brings the count to zero, it wakes the waiters and hands the notifications to their
 * queues. The group can then be entered again.
 */
#include "platform/foundation/DispatchGroup.h"

#include <utility>
#include <vector>

namespace ns {

struct DispatchGroup::State {
  ClockCondition condition;
  long count = 0;
  std::vector<std::pair<DispatchQueuePtr, std::function<void()>>> notifications;
};

DispatchGroup::DispatchGroup() : state_(std::make_shared<State>()) {}

void DispatchGroup::enter() {
  std::lock_guard lock(state_->condition.mutex());
  ++state_->count;
}

void DispatchGroup::leave() {
  std::vector<std::pair<DispatchQueuePtr, std::function<void()>>> ready;
  {
    std::lock_guard lock(state_->condition.mutex());
    if (state_->count == 0) return;
    if (--state_->count > 0) return;
    // Swapping empties the list, so each notification is queued once and a later round starts with
    // none.
    ready.swap(state_->notifications);
    state_->condition.notifyAll();
  }
  // Queued after the lock is released, so the group's mutex is not held while another queue takes
  // its own.
  for (auto& [queue, fn] : ready) queue->async(std::move(fn));
}

void DispatchGroup::async(const DispatchQueuePtr& queue, std::function<void()> fn) {
  if (!queue) return;
  // Entered before queueing, so a wait right after this call already counts the work.
  enter();
  queue->async([group = *this, fn = std::move(fn)]() mutable {
    if (fn) fn();
    group.leave();
  });
}

void DispatchGroup::notify(const DispatchQueuePtr& queue, std::function<void()> fn) {
  if (!queue || !fn) return;
  {
    std::lock_guard lock(state_->condition.mutex());
    // Checked under the mutex that leave holds, so the last leave cannot slip in between the test
    // and the append.
    if (state_->count > 0) {
      state_->notifications.emplace_back(queue, std::move(fn));
      return;
    }
  }
  queue->async(std::move(fn));
}

void DispatchGroup::wait() {
  std::unique_lock lock(state_->condition.mutex());
  state_->condition.wait(lock, [&] { return state_->count == 0; });
}

bool DispatchGroup::wait(Duration timeout) {
  return waitUntil(addSaturating(Clock::current()->now(), timeout));
}

bool DispatchGroup::waitUntil(TimePoint deadline) {
  std::unique_lock lock(state_->condition.mutex());
  return state_->condition.waitUntil(lock, deadline, [&] { return state_->count == 0; });
}

}  // namespace ns
