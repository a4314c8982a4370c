// A thread's event loop: a FIFO of work posted from any thread, timers on the current clock,
// external event sources (descriptors to poll plus a dispatch step) and end-of-turn observers.
// The main thread's loop carries the main queue; any thread may create and run its own loop.
// Sleeps in poll() when idle. Not a scheduler for worker threads (see DispatchQueue).
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/ProcessWide.h"

namespace ns {

// An event source from outside (a toolkit's main context): the loop asks it for descriptors and a
// time limit before it sleeps, hands back what poll() saw, and lets it dispatch.
class RunLoopSource {
 public:
  virtual ~RunLoopSource() = default;
  // Appends the descriptors to watch; may lower timeoutMs (-1: no limit of its own). Returns true
  // when it is ready to dispatch without waiting.
  virtual bool prepare(std::vector<pollfd>& fds, int& timeoutMs) = 0;
  // The descriptors it appended, with what poll() reported. Returns true to be dispatched.
  virtual bool check(std::span<const pollfd> fds) = 0;
  virtual void dispatch() = 0;
};

// True on the process's initial thread.
bool isMainThread();

// Run-loop modes. A loop runs in one mode at a time (the default mode unless a mode was entered);
// a timer fires only while the loop runs in the mode it was added for. The common modes stand for
// both the default and the tracking mode. The main loop runs in the tracking mode while a scroll
// view is dragged, so default-mode timers and display links wait until the drag ends.
// The names live for the process: run-loop threads still compare them while the process exits.
using RunLoopMode = std::string;
inline const RunLoopMode& RunLoopDefaultMode = processWide<RunLoopMode>("kCFRunLoopDefaultMode");
inline const RunLoopMode& RunLoopTrackingMode = processWide<RunLoopMode>("UITrackingRunLoopMode");
inline const RunLoopMode& RunLoopCommonModes = processWide<RunLoopMode>("kCFRunLoopCommonModes");

class RunLoop : public ClockObserver, public std::enable_shared_from_this<RunLoop> {
 public:
  using TimerId = std::uint64_t;
  using ObserverId = std::uint64_t;

  // The main thread's loop (it may be looked up from any thread).
  static std::shared_ptr<RunLoop> main();
  // The calling thread's loop, created on first use.
  static std::shared_ptr<RunLoop> current();

  ~RunLoop() override;
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  bool isMain() const;
  // True when called on the thread this loop belongs to.
  bool isCurrent() const;

  // Thread-safe. Work posted to a loop whose thread has ended is dropped.
  void post(std::function<void()> fn);
  // Enqueues `fn` at the back of the FIFO once `delay` has passed on the clock (a zero delay
  // lands behind work already queued).
  void postAfter(Duration delay, std::function<void()> fn);

  // A one-shot timer: `fn` runs on this loop once the clock reaches `fireAt` and the loop runs in
  // `mode` (work the loop owes, such as delayed blocks, uses the common modes). Thread-safe.
  TimerId addTimer(TimePoint fireAt, std::function<void()> fn,
                   const RunLoopMode& mode = RunLoopCommonModes);
  // Returns false when the timer already fired or was cancelled.
  bool cancelTimer(TimerId id);
  // The earliest timer that may fire in the current mode.
  std::optional<TimePoint> nextTimerDeadline() const;

  // Modes: the loop runs in the mode entered last and not yet left, else the default mode. The
  // token leaves exactly that entry, so entries may be left in any order. Thread-safe.
  using ModeToken = std::uint64_t;
  ModeToken enterMode(const RunLoopMode& mode);
  void leaveMode(ModeToken token);
  RunLoopMode currentMode() const;

  // Run on the loop's thread only.
  void run();  // until stop()
  // Runs everything that is due now: due timers, queued work, ready sources; returns when a turn
  // finds nothing to do. Never waits. A source that reports itself ready on every turn keeps it
  // going: a source should only say ready when it has events.
  void runUntilIdle();
  // Runs turns (sleeping while idle) until `predicate` holds or `realTimeout` of real time
  // passed, or stop() was called. Returns the predicate's last value. For real I/O.
  bool runUntil(const std::function<bool()>& predicate, Duration realTimeout);
  // Thread-safe: ends the innermost run()/runUntil() of this loop.
  void stop();
  void wakeUp();

  void addSource(std::shared_ptr<RunLoopSource> source);
  void removeSource(const std::shared_ptr<RunLoopSource>& source);

  // Called at the end of every turn on the loop's thread (layout and display passes).
  ObserverId addTurnObserver(std::function<void()> fn);
  // Whether the loop's thread is inside one of the loop's turns now (running its work, timers,
  // sources or end-of-turn passes), rather than in code that runs the loop. Loop's thread only.
  bool inTurn() const { return turnDepth_ > 0; }
  void removeTurnObserver(ObserverId id);

  // Drops queued work and timers (tests reset the process-wide loops between cases).
  void discardPending();

  // ClockObserver: on the loop's own thread a manual clock's step runs what is due; elsewhere
  // it wakes the loop.
  std::optional<TimePoint> nextDeadline() override { return nextTimerDeadline(); }
  void clockMoved() override;

 private:
  struct Private {};

 public:
  RunLoop(Private, pid_t owner);

 private:
  friend struct RunLoopThreadSlot;
  static std::shared_ptr<RunLoop> make(pid_t owner);
  // One turn: due timers, queued work present at its start, sources; then turn observers.
  // Returns whether anything ran. May sleep when `mayWait` and nothing is due.
  bool turn(bool mayWait, std::optional<std::chrono::steady_clock::time_point> realDeadline);
  void close();

  using TimerKey = std::pair<TimePoint, TimerId>;
  struct TimerEntry {
    std::function<void()> fn;
    RunLoopMode mode;
  };
  bool runsInCurrentModeLocked(const RunLoopMode& mode) const;
  std::optional<TimePoint> nextTimerDeadlineLocked() const;

  const pid_t owner_;
  int wakeFd_ = -1;
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::map<TimerKey, TimerEntry> timers_;
  std::unordered_map<TimerId, TimePoint> timerDeadlines_;
  std::vector<std::shared_ptr<RunLoopSource>> sources_;
  std::vector<std::pair<ObserverId, std::function<void()>>> turnObservers_;
  std::vector<std::pair<ModeToken, RunLoopMode>> modes_;
  std::uint64_t nextId_ = 1;
  bool closed_ = false;
  // Set (under mutex_) once a turn has looked at the queue and may sleep in poll(); post() then
  // writes the wake-up descriptor, otherwise the loop finds the work without it.
  std::atomic<bool> polling_{false};
  std::atomic<bool> stopRequested_{false};
  int turnDepth_ = 0;  // turns in progress on the loop's thread (a turn may run the loop again)
};

}  // namespace ns
