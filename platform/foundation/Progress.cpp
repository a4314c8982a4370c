/*
 * Keeps the counts, flags and callbacks of one piece of work behind a single mutex. A call that
 * really alters a count, or the cancelled or paused state, writes it under the lock, releases the
 * lock and only then calls out, ending in changed(). The mutex is not recursive, so this order is
 * what lets a handler or observer call back into the same object without deadlock.
 */
#include "platform/foundation/Progress.h"

namespace ns {

Progress::Progress(std::int64_t totalUnitCount) : total_(totalUnitCount) {}

std::int64_t Progress::totalUnitCount() const {
  std::lock_guard lock(mutex_);
  return total_;
}

void Progress::setTotalUnitCount(std::int64_t count) {
  {
    // An equal count returns before changed(), so an observer that sets the same value again does
    // not start an endless round.
    std::lock_guard lock(mutex_);
    if (total_ == count) return;
    total_ = count;
  }
  changed();
}

std::int64_t Progress::completedUnitCount() const {
  std::lock_guard lock(mutex_);
  return completed_;
}

void Progress::setCompletedUnitCount(std::int64_t count) {
  {
    std::lock_guard lock(mutex_);
    if (completed_ == count) return;
    completed_ = count;
  }
  changed();
}

double Progress::fractionCompleted() const {
  std::lock_guard lock(mutex_);
  // Guards the division by zero. The result is not capped: 15 of 10 units gives 1.5.
  if (total_ <= 0 || completed_ < 0) return 0;
  return static_cast<double>(completed_) / static_cast<double>(total_);
}

bool Progress::isIndeterminate() const {
  std::lock_guard lock(mutex_);
  // 0 of 0 is indeterminate, but 3 of 0 is not, though its fraction is still 0.
  return total_ < 0 || completed_ < 0 || (total_ == 0 && completed_ == 0);
}

bool Progress::isFinished() const {
  std::lock_guard lock(mutex_);
  return total_ > 0 && completed_ >= total_;
}

bool Progress::isCancellable() const {
  std::lock_guard lock(mutex_);
  return cancellable_;
}

void Progress::setCancellable(bool cancellable) {
  std::lock_guard lock(mutex_);
  cancellable_ = cancellable;
}

bool Progress::isCancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

void Progress::cancel() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    // Nothing resets the flag, so the handler runs at most once, and one installed after
    // cancellation is not called.
    if (cancelled_) return;
    cancelled_ = true;
    handler = cancellationHandler_;
  }
  if (handler) handler();
  changed();
}

void Progress::setCancellationHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  cancellationHandler_ = std::move(handler);
}

bool Progress::isPausable() const {
  std::lock_guard lock(mutex_);
  return pausable_;
}

void Progress::setPausable(bool pausable) {
  std::lock_guard lock(mutex_);
  pausable_ = pausable;
}

bool Progress::isPaused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

void Progress::pause() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    if (paused_) return;
    paused_ = true;
    handler = pausingHandler_;
  }
  if (handler) handler();
  changed();
}

void Progress::resume() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    if (!paused_) return;
    paused_ = false;
    handler = resumingHandler_;
  }
  if (handler) handler();
  changed();
}

void Progress::setPausingHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  pausingHandler_ = std::move(handler);
}

void Progress::setResumingHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  resumingHandler_ = std::move(handler);
}

Progress::ObserverId Progress::addObserver(std::function<void(const Progress&)> observer) {
  std::lock_guard lock(mutex_);
  ObserverId id = nextId_++;
  if (observer) {
    // Shared ownership lets changed() copy pointers and keeps a callable alive if it is removed
    // while running. An empty observer uses up an id but is not stored.
    observers_.emplace_back(id, std::make_shared<std::function<void(const Progress&)>>(
                                    std::move(observer)));
  }
  return id;
}

void Progress::removeObserver(ObserverId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

// Works on a snapshot: an observer removed during a round may still be called in it, and one added
// waits for the next.
void Progress::changed() {
  std::vector<std::shared_ptr<std::function<void(const Progress&)>>> observers;
  {
    std::lock_guard lock(mutex_);
    for (auto& entry : observers_) observers.push_back(entry.second);
  }
  for (auto& observer : observers) (*observer)(*this);
}

}  // namespace ns
