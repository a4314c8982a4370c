/*
 * Runs a block once or repeatedly through entries placed on a run loop. The loop's entry owns the
 * timer, while the timer refers to the loop weakly, so neither keeps the other alive in a circle.
 * State is guarded by mutex_; blocks are run and entries cancelled after it is released, so a
 * block may call back into its own timer. A generation number marks the current entry, and firings
 * from older ones are ignored.
 */
#include "platform/foundation/Timer.h"

#include <algorithm>

namespace ns {

namespace {
// The platform's floor for timer intervals; it also keeps a zero-interval repeating timer from
// spinning the loop.
constexpr Duration kMinimumInterval = std::chrono::microseconds(100);
}  // namespace

Timer::Timer(Private, Duration interval, bool repeats, std::function<void()> block)
    : interval_(std::max(interval, kMinimumInterval)), repeats_(repeats), block_(std::move(block)) {}

std::shared_ptr<Timer> Timer::timer(Duration interval, bool repeats, std::function<void()> block) {
  return std::make_shared<Timer>(Private{}, interval, repeats, std::move(block));
}

std::shared_ptr<Timer> Timer::scheduledTimer(Duration interval, bool repeats,
                                             std::function<void()> block) {
  auto t = timer(interval, repeats, std::move(block));
  t->addToRunLoop(RunLoop::current());
  return t;
}

// The caller must hold mutex_. If the loop is already gone, nothing is scheduled and the fire date
// stays as it was.
void Timer::scheduleLocked(TimePoint at) {
  auto loop = loop_.lock();
  if (!loop) return;
  auto self = std::static_pointer_cast<Timer>(shared_from_this());
  // The loop's entry holds the timer: a scheduled timer lives until it is invalidated.
  auto generation = ++generation_;
  entry_ = loop->addTimer(
      at, [self, generation] { self->fireFromLoop(generation); }, mode_);
  fireDate_ = at;
}

void Timer::addToRunLoop(const std::shared_ptr<RunLoop>& loop, const RunLoopMode& mode) {
  if (!loop) return;
  std::lock_guard lock(mutex_);
  // A second call is ignored, even with another loop or mode.
  if (!valid_ || scheduled_) return;
  scheduled_ = true;
  loop_ = loop;
  mode_ = mode;
  scheduleLocked(fireDateSet_ ? fireDate_ : addSaturating(Clock::current()->now(), interval_));
}

void Timer::fireFromLoop(std::uint64_t generation) {
  std::function<void()> block;
  {
    std::lock_guard lock(mutex_);
    // setFireDate() adds the new entry before it cancels the old one, so the old one may still
    // fire in between; its generation no longer matches.
    if (!valid_ || generation != generation_) return;
    if (repeats_) {
      // A copy, because the block may invalidate the timer, which empties block_ while the call is
      // still running.
      block = block_;
      // Missed periods are skipped: the next firing is the first one after now.
      TimePoint now = Clock::current()->now();
      TimePoint next = fireDate_ + interval_;
      // Keeps the original rhythm: with a fire date of 0, an interval of 10 and now at 35, next is
      // 10 + 3 * 10 = 40. The result is later than now even when now falls exactly on a period.
      if (next <= now) next += ((now - fireDate_) / interval_) * interval_;
      // Scheduled before the block runs, so that an invalidate() or setFireDate() inside the block
      // acts on the new entry.
      scheduleLocked(next);
    } else {
      // Moved out so that the block and what it holds are released after this one run. The timer
      // already counts as invalid while the block runs.
      block.swap(block_);
      valid_ = false;
      entry_ = 0;
    }
  }
  if (block) block();
}

void Timer::fire() {
  std::function<void()> block;
  RunLoop::TimerId pending = 0;
  std::shared_ptr<RunLoop> loop;
  {
    std::lock_guard lock(mutex_);
    if (!valid_) return;
    if (repeats_) {
      block = block_;
    } else {
      block.swap(block_);
      valid_ = false;
      // The loop still holds an entry for a one-shot timer fired by hand; it is cancelled below so
      // that the loop lets go of the timer.
      pending = entry_;
      entry_ = 0;
      loop = loop_.lock();
    }
  }
  if (loop && pending) loop->cancelTimer(pending);
  if (block) block();
}

void Timer::invalidate() {
  std::function<void()> block;
  RunLoop::TimerId pending = 0;
  std::shared_ptr<RunLoop> loop;
  {
    std::lock_guard lock(mutex_);
    if (!valid_) return;
    valid_ = false;
    // Swapped into a local so that the block is destroyed after the lock is released; destroying
    // what it captured may run code that uses this timer.
    block.swap(block_);
    pending = entry_;
    entry_ = 0;
    loop = loop_.lock();
  }
  // The loop's entry holds this timer; cancelling it may drop the last reference.
  auto self = shared_from_this();
  if (loop && pending) loop->cancelTimer(pending);
}

bool Timer::isValid() const {
  std::lock_guard lock(mutex_);
  return valid_;
}

TimePoint Timer::fireDate() const {
  std::lock_guard lock(mutex_);
  // Before scheduling there is no fixed date, so the answer is what addToRunLoop() would choose
  // now, and it moves with the clock.
  if (!scheduled_ && !fireDateSet_) return addSaturating(Clock::current()->now(), interval_);
  return fireDate_;
}

void Timer::setFireDate(TimePoint fireDate) {
  RunLoop::TimerId old = 0;
  std::shared_ptr<RunLoop> loop;
  {
    std::lock_guard lock(mutex_);
    if (!valid_) return;
    fireDateSet_ = true;
    fireDate_ = fireDate;
    // The date is kept, and addToRunLoop() uses it in place of now + interval.
    if (!scheduled_) return;
    old = entry_;
    loop = loop_.lock();
    scheduleLocked(fireDate);
  }
  if (loop && old) loop->cancelTimer(old);
}

Duration Timer::tolerance() const {
  std::lock_guard lock(mutex_);
  return tolerance_;
}

void Timer::setTolerance(Duration tolerance) {
  std::lock_guard lock(mutex_);
  tolerance_ = tolerance;
}

}  // namespace ns
