// The process's sense of time: a monotonic clock for timers and delays, and a wall clock for dates.
// One clock is current for the whole process; tests install a ManualClock so that a 120 s timer
// fires on `advance(120s)` without waiting. Not a calendar or a date formatter.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ns {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

// Seconds as the platform passes them (a double) to a Duration; NaN and negative give zero,
// huge values saturate.
Duration fromSeconds(double seconds);
double toSeconds(Duration duration);
// t + d without overflow (Duration::max() means "never").
inline TimePoint addSaturating(TimePoint t, Duration d) {
  if (d > Duration::zero() && t > TimePoint::max() - d) return TimePoint::max();
  return t + d;
}

// Something that waits on the clock: a run loop's timers, a timed semaphore wait. A manual clock
// asks observers for their next deadline so that it stops there, and tells them when it moved.
class ClockObserver {
 public:
  virtual ~ClockObserver() = default;
  virtual std::optional<TimePoint> nextDeadline() { return std::nullopt; }
  // Called on the thread that moved the clock, with no clock lock held.
  virtual void clockMoved() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;

  virtual TimePoint now() const = 0;
  virtual WallTime wallNow() const = 0;
  // A manual clock moves only when told; loops then never sleep for a timer.
  virtual bool isManual() const = 0;

  // The process-wide clock (the system clock unless one was installed).
  static std::shared_ptr<Clock> current();
  // Installs `clock` for the whole process; nullptr restores the system clock. Install it before
  // scheduling anything: pending deadlines keep the time base they were taken on.
  static void setCurrent(std::shared_ptr<Clock> clock);
  static std::shared_ptr<Clock> system();

  // Observers are held weakly; expired ones are dropped on the next walk.
  static void addObserver(std::weak_ptr<ClockObserver> observer);
  static std::vector<std::shared_ptr<ClockObserver>> observers();
};

class SystemClock : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  WallTime wallNow() const override { return std::chrono::system_clock::now(); }
  bool isManual() const override { return false; }
};

// Time that moves only through advance(). advance() steps from deadline to deadline: at each step
// the run loop of the calling thread runs what is due (timers, then queued work in order) and the
// other loops and timed waits are woken.
class ManualClock : public Clock {
 public:
  // Starts at a fixed monotonic origin and at `wallStart` (2025-01-01T00:00:00Z by default), so
  // runs are repeatable.
  explicit ManualClock(std::optional<WallTime> wallStart = std::nullopt);

  // Creates a manual clock and makes it current.
  static std::shared_ptr<ManualClock> install(std::optional<WallTime> wallStart = std::nullopt);

  TimePoint now() const override;
  WallTime wallNow() const override;
  bool isManual() const override { return true; }

  void advance(Duration duration);
  // Sets the wall clock alone (a date change); monotonic time does not move.
  void setWallTime(WallTime wallTime);

 private:
  void moveTo(TimePoint point);

  mutable std::mutex mutex_;
  TimePoint now_;
  WallTime wall_;
};

// Makes a clock current for a scope and restores the previous one after.
class ScopedClock {
 public:
  explicit ScopedClock(std::shared_ptr<Clock> clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  std::shared_ptr<Clock> previous_;
};

// A mutex and condition variable whose timed waits follow the current clock: on a manual clock a
// wait times out when advance() passes its deadline, never by itself. Wait with a lock on mutex().
class ClockCondition {
 public:
  ClockCondition();
  ClockCondition(const ClockCondition&) = delete;
  ClockCondition& operator=(const ClockCondition&) = delete;

  std::mutex& mutex();
  void notifyAll();
  template <class Pred>
  void wait(std::unique_lock<std::mutex>& lock, Pred pred) {
    cv().wait(lock, pred);
  }
  // Returns pred() at the end: false when the deadline passed first.
  template <class Pred>
  bool waitUntil(std::unique_lock<std::mutex>& lock, TimePoint deadline, Pred pred) {
    auto clock = Clock::current();
    if (!clock->isManual()) {
      if (deadline == TimePoint::max()) {
        cv().wait(lock, pred);
        return true;
      }
      return cv().wait_until(lock, deadline, pred);
    }
    watchManualClock();
    while (!pred()) {
      if (clock->now() >= deadline) return pred();
      cv().wait(lock);
    }
    return true;
  }
  template <class Pred>
  bool waitFor(std::unique_lock<std::mutex>& lock, Duration timeout, Pred pred) {
    return waitUntil(lock, addSaturating(Clock::current()->now(), timeout), std::move(pred));
  }

 private:
  struct Waker;
  std::condition_variable& cv();
  void watchManualClock();

  std::shared_ptr<Waker> waker_;
  bool watching_ = false;
};

}  // namespace ns
