/*
 * Blocks threads until a shared count is positive, keeping the count, the number of waiters and
 * the condition under one mutex.
 */
#include "platform/foundation/DispatchSemaphore.h"

namespace ns {

struct DispatchSemaphore::State {
  ClockCondition condition;
  long value = 0;
  long waiters = 0;
};

DispatchSemaphore::DispatchSemaphore(long value) : state_(std::make_shared<State>()) {
  state_->value = value;
}

bool DispatchSemaphore::signal() {
  std::lock_guard lock(state_->condition.mutex());
  ++state_->value;
  // Wakes all waiters, but each rechecks the count under the lock, so a single signal lets only
  // one through.
  state_->condition.notifyAll();
  return state_->waiters > 0;
}

void DispatchSemaphore::wait() {
  std::unique_lock lock(state_->condition.mutex());
  ++state_->waiters;
  state_->condition.wait(lock, [&] { return state_->value > 0; });
  --state_->waiters;
  --state_->value;
}

bool DispatchSemaphore::wait(Duration timeout) {
  return waitUntil(addSaturating(Clock::current()->now(), timeout));
}

bool DispatchSemaphore::waitUntil(TimePoint deadline) {
  std::unique_lock lock(state_->condition.mutex());
  ++state_->waiters;
  bool acquired = state_->condition.waitUntil(lock, deadline, [&] { return state_->value > 0; });
  --state_->waiters;
  // A wait that timed out took nothing, so the count is left alone.
  if (acquired) --state_->value;
  return acquired;
}

}  // namespace ns
