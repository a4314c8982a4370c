/*
 * Pushes from one thread are queued under the mutex and run by a drain on another. scheduled_
 * keeps at most one drain outstanding. The drain clears it only when it finds the queue empty
 * under the lock, so a concurrent push is either seen or posts a new drain.
 */
#include "platform/net/EventRelay.h"

namespace ns {

EventRelay::EventRelay(std::function<void(std::function<void()>)> post,
                       std::function<void(Data)> deliverData)
    : post_(std::move(post)), deliverData_(std::move(deliverData)) {}

void EventRelay::push(std::function<void()> event) {
  std::lock_guard lock(mutex_);
  // Bytes received earlier become an event first, which keeps them ahead of this one.
  flushDataLocked();
  events_.push_back(std::move(event));
  scheduleLocked();
}

void EventRelay::pushData(const std::uint8_t* bytes, std::size_t size) {
  std::lock_guard lock(mutex_);
  pendingData_.insert(pendingData_.end(), bytes, bytes + size);
  scheduleLocked();
}

void EventRelay::flushDataLocked() {
  if (pendingData_.empty()) return;
  events_.push_back([this, data = std::move(pendingData_)]() mutable { deliverData_(std::move(data)); });
  pendingData_ = Data();
}

void EventRelay::scheduleLocked() {
  if (scheduled_) return;
  scheduled_ = true;
  // Called with the mutex held, so post_ must not run the drain inline.
  post_([self = shared_from_this()] { self->drain(); });
}

void EventRelay::drain() {
  for (;;) {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      flushDataLocked();
      if (events_.empty()) {
        scheduled_ = false;
        return;
      }
      batch.swap(events_);
    }
    // Runs unlocked, so an event may itself push.
    for (auto& event : batch) event();
  }
}

}  // namespace ns
