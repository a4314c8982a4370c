/*
 * Holds the current clock and a list of weakly held observers in one state object behind one
 * mutex, and moves manual time in steps. ManualClock::advance asks the observers for deadlines,
 * moves its monotonic and wall time to the nearest one, then calls clockMoved() on the observers.
 * A ClockCondition registers its waker as such an observer, so a step becomes a wake-up of its
 * waiters. These callbacks run with the state mutex released, so they can call back into Clock.
 */
#include "platform/foundation/Clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ns {

Duration fromSeconds(double seconds) {
  // The negated test also catches NaN, for which the comparison is false.
  if (!(seconds > 0)) return Duration::zero();
  constexpr double kMax = static_cast<double>(std::numeric_limits<Duration::rep>::max()) / 1e9;
  if (seconds >= kMax) return Duration::max();
  return Duration(static_cast<Duration::rep>(std::llround(seconds * 1e9)));
}

double toSeconds(Duration duration) { return std::chrono::duration<double>(duration).count(); }

namespace {

struct ClockState {
  std::mutex mutex;
  std::shared_ptr<Clock> current;
  std::vector<std::weak_ptr<ClockObserver>> observers;
  std::size_t purgeAt = 64;
};

// Never destroyed: threads may still read the clock while statics go away at exit.
ClockState& state() {
  static ClockState* s = new ClockState;
  return *s;
}

}  // namespace

std::shared_ptr<Clock> Clock::system() {
  static std::shared_ptr<Clock>* clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
  return *clock;
}

std::shared_ptr<Clock> Clock::current() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.current) return s.current;
  return system();
}

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
  auto& s = state();
  // Declared outside the lock scope so that the old clock, if this was its last owner, is
  // destroyed after the mutex is released.
  std::shared_ptr<Clock> previous;
  {
    std::lock_guard lock(s.mutex);
    previous = std::move(s.current);
    s.current = std::move(clock);
  }
}

void Clock::addObserver(std::weak_ptr<ClockObserver> observer) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // Sweeping only at a threshold keeps adds cheap on average: if 50 of 64 entries are live, the
  // next sweep waits for 100.
  if (s.observers.size() >= s.purgeAt) {
    std::erase_if(s.observers, [](const auto& o) { return o.expired(); });
    s.purgeAt = std::max<std::size_t>(64, s.observers.size() * 2);
  }
  s.observers.push_back(std::move(observer));
}

std::vector<std::shared_ptr<ClockObserver>> Clock::observers() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  std::vector<std::shared_ptr<ClockObserver>> live;
  live.reserve(s.observers.size());
  // One pass drops expired entries and collects strong references, which keep the observers alive
  // while the caller uses them without the lock.
  std::erase_if(s.observers, [&](const auto& weak) {
    auto strong = weak.lock();
    if (!strong) return true;
    live.push_back(std::move(strong));
    return false;
  });
  return live;
}

ManualClock::ManualClock(std::optional<WallTime> wallStart)
    : now_(TimePoint(std::chrono::hours(1))),
      // 2025-01-01T00:00:00Z
      wall_(wallStart.value_or(WallTime(std::chrono::seconds(1735689600)))) {}

std::shared_ptr<ManualClock> ManualClock::install(std::optional<WallTime> wallStart) {
  auto clock = std::make_shared<ManualClock>(wallStart);
  Clock::setCurrent(clock);
  return clock;
}

TimePoint ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

WallTime ManualClock::wallNow() const {
  std::lock_guard lock(mutex_);
  return wall_;
}

void ManualClock::setWallTime(WallTime wallTime) {
  std::lock_guard lock(mutex_);
  wall_ = wallTime;
}

void ManualClock::moveTo(TimePoint point) {
  std::lock_guard lock(mutex_);
  if (point <= now_) return;
  wall_ += std::chrono::duration_cast<WallTime::duration>(point - now_);
  now_ = point;
}

// With a timer that repeats every 30 s, advance(100s) stops at 30, 60, 90 and 100 s. A zero or
// negative duration moves nothing but still calls clockMoved() once.
void ManualClock::advance(Duration duration) {
  if (duration < Duration::zero()) duration = Duration::zero();
  TimePoint target = addSaturating(now(), duration);
  for (;;) {
    auto observers = Clock::observers();
    TimePoint here = now();
    // Stop at the earliest deadline still ahead, so a repeating timer fires once per period.
    TimePoint step = target;
    for (auto& observer : observers) {
      // A deadline at or before the present is skipped, since stepping to it would leave the loop
      // without progress.
      auto deadline = observer->nextDeadline();
      if (deadline && *deadline > here && *deadline < step) step = *deadline;
    }
    moveTo(step);
    for (auto& observer : observers) observer->clockMoved();
    if (step >= target) break;
  }
}

ScopedClock::ScopedClock(std::shared_ptr<Clock> clock) {
  auto& s = state();
  {
    std::lock_guard lock(s.mutex);
    // Reads s.current rather than Clock::current(), so null, which stands for the system clock, is
    // restored as null.
    previous_ = s.current;
  }
  Clock::setCurrent(std::move(clock));
}

ScopedClock::~ScopedClock() { Clock::setCurrent(std::move(previous_)); }

struct ClockCondition::Waker : ClockObserver {
  std::mutex mutex;
  std::condition_variable cv;
  void clockMoved() override {
    // Taking the waiter's mutex orders this wake-up after its check of the time.
    std::lock_guard lock(mutex);
    cv.notify_all();
  }
};

ClockCondition::ClockCondition() : waker_(std::make_shared<Waker>()) {}

std::mutex& ClockCondition::mutex() { return waker_->mutex; }
std::condition_variable& ClockCondition::cv() { return waker_->cv; }
void ClockCondition::notifyAll() { waker_->cv.notify_all(); }

// Called with the waiter's lock held, which guards watching_. The state mutex is taken inside the
// waiter's mutex here, so clockMoved() must run without the state mutex or the two could deadlock.
void ClockCondition::watchManualClock() {
  if (watching_) return;
  watching_ = true;
  Clock::addObserver(waker_);
}

}  // namespace ns
