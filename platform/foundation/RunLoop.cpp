#include "platform/foundation/RunLoop.h"

#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace ns {

namespace {

pid_t currentTid() {
  thread_local pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
  return tid;
}

// Poll timeout in milliseconds for a wait until `deadline`, rounded up so a timer is not missed.
int millisUntil(std::chrono::steady_clock::time_point deadline) {
  auto left = deadline - std::chrono::steady_clock::now();
  if (left <= Duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(ms);
}

int minTimeout(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

bool isMainThread() { return currentTid() == ::getpid(); }

// Ends a non-main thread's loop with the thread: later posts to it are dropped.
struct RunLoopThreadSlot {
  std::shared_ptr<RunLoop> loop;
  ~RunLoopThreadSlot() {
    if (loop) loop->close();
  }
};

RunLoop::RunLoop(Private, pid_t owner) : owner_(owner) {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

RunLoop::~RunLoop() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::shared_ptr<RunLoop> RunLoop::make(pid_t owner) {
  auto loop = std::make_shared<RunLoop>(Private{}, owner);
  Clock::addObserver(loop);
  return loop;
}

std::shared_ptr<RunLoop> RunLoop::main() {
  // Lives for the process: other threads may post to it while statics are destroyed at exit.
  static std::shared_ptr<RunLoop>* loop = new std::shared_ptr<RunLoop>(make(::getpid()));
  return *loop;
}

std::shared_ptr<RunLoop> RunLoop::current() {
  if (isMainThread()) return main();
  thread_local RunLoopThreadSlot slot;
  if (!slot.loop) slot.loop = make(currentTid());
  return slot.loop;
}

bool RunLoop::isMain() const { return owner_ == ::getpid(); }
bool RunLoop::isCurrent() const { return owner_ == currentTid(); }

void RunLoop::wakeUp() {
  std::uint64_t one = 1;
  // A full counter (EAGAIN) still wakes the loop.
  [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

void RunLoop::post(std::function<void()> fn) {
  if (!fn) return;
  bool sleeping;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    queue_.push_back(std::move(fn));
    // A loop that is not (about to be) in poll() finds the work before it sleeps: no signal.
    sleeping = polling_;
    polling_ = false;
  }
  if (sleeping) wakeUp();
}

void RunLoop::postAfter(Duration delay, std::function<void()> fn) {
  if (!fn) return;
  std::weak_ptr<RunLoop> weak = weak_from_this();
  addTimer(addSaturating(Clock::current()->now(), std::max(delay, Duration::zero())),
           [weak, fn = std::move(fn)]() mutable {
             if (auto self = weak.lock()) self->post(std::move(fn));
           });
}

RunLoop::TimerId RunLoop::addTimer(TimePoint fireAt, std::function<void()> fn,
                                   const RunLoopMode& mode) {
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    if (closed_ || !fn) return id;
    timers_.emplace(TimerKey{fireAt, id}, TimerEntry{std::move(fn), mode});
    timerDeadlines_.emplace(id, fireAt);
  }
  wakeUp();
  return id;
}

bool RunLoop::cancelTimer(TimerId id) {
  std::function<void()> dropped;  // destroyed outside the lock: it may own anything
  std::lock_guard lock(mutex_);
  auto it = timerDeadlines_.find(id);
  if (it == timerDeadlines_.end()) return false;
  auto node = timers_.extract(TimerKey{it->second, id});
  timerDeadlines_.erase(it);
  if (node) dropped = std::move(node.mapped().fn);
  return true;
}

bool RunLoop::runsInCurrentModeLocked(const RunLoopMode& mode) const {
  const RunLoopMode& current = modes_.empty() ? RunLoopDefaultMode : modes_.back().second;
  if (mode == current) return true;
  return mode == RunLoopCommonModes &&
         (current == RunLoopDefaultMode || current == RunLoopTrackingMode);
}

std::optional<TimePoint> RunLoop::nextTimerDeadlineLocked() const {
  // Timers waiting for another mode do not count: nothing would run at their deadline.
  for (const auto& [key, entry] : timers_) {
    if (runsInCurrentModeLocked(entry.mode)) return key.first;
  }
  return std::nullopt;
}

std::optional<TimePoint> RunLoop::nextTimerDeadline() const {
  std::lock_guard lock(mutex_);
  return nextTimerDeadlineLocked();
}

RunLoop::ModeToken RunLoop::enterMode(const RunLoopMode& mode) {
  std::lock_guard lock(mutex_);
  ModeToken token = nextId_++;
  modes_.emplace_back(token, mode);
  return token;
}

void RunLoop::leaveMode(ModeToken token) {
  {
    std::lock_guard lock(mutex_);
    std::erase_if(modes_, [token](const auto& entry) { return entry.first == token; });
  }
  // Timers that waited for this mode to end may be due now.
  wakeUp();
}

RunLoopMode RunLoop::currentMode() const {
  std::lock_guard lock(mutex_);
  return modes_.empty() ? RunLoopDefaultMode : modes_.back().second;
}

void RunLoop::addSource(std::shared_ptr<RunLoopSource> source) {
  if (!source) return;
  {
    std::lock_guard lock(mutex_);
    sources_.push_back(std::move(source));
  }
  wakeUp();
}

void RunLoop::removeSource(const std::shared_ptr<RunLoopSource>& source) {
  std::lock_guard lock(mutex_);
  std::erase(sources_, source);
}

RunLoop::ObserverId RunLoop::addTurnObserver(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  ObserverId id = nextId_++;
  turnObservers_.emplace_back(id, std::move(fn));
  return id;
}

void RunLoop::removeTurnObserver(ObserverId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(turnObservers_, [id](const auto& entry) { return entry.first == id; });
}

void RunLoop::discardPending() {
  std::deque<std::function<void()>> queue;
  std::map<TimerKey, TimerEntry> timers;
  {
    std::lock_guard lock(mutex_);
    queue.swap(queue_);
    timers.swap(timers_);
    timerDeadlines_.clear();
    modes_.clear();
  }
  stopRequested_ = false;
}

void RunLoop::close() {
  std::deque<std::function<void()>> queue;
  std::map<TimerKey, TimerEntry> timers;
  std::vector<std::shared_ptr<RunLoopSource>> sources;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue.swap(queue_);
    timers.swap(timers_);
    timerDeadlines_.clear();
    sources.swap(sources_);
    turnObservers_.clear();
  }
}

void RunLoop::stop() {
  stopRequested_ = true;
  wakeUp();
}

void RunLoop::clockMoved() {
  if (isCurrent()) {
    runUntilIdle();
  } else {
    wakeUp();
  }
}

bool RunLoop::turn(bool mayWait,
                   std::optional<std::chrono::steady_clock::time_point> realDeadline) {
  auto self = shared_from_this();  // callbacks may drop the last other reference
  struct InTurn {
    int& depth;
    explicit InTurn(int& d) : depth(++d) {}
    ~InTurn() { --depth; }
  } inTurn(turnDepth_);
  bool didWork = false;
  auto clock = Clock::current();

  // 1. Timers due now in the current mode, earliest first. Only those due at the start: a timer
  //    that reschedules itself for "now" cannot starve the queue.
  TimePoint now = clock->now();
  std::vector<TimerId> due;
  {
    std::lock_guard lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end() && it->first.first <= now; ++it) {
      if (runsInCurrentModeLocked(it->second.mode)) due.push_back(it->first.second);
    }
  }
  for (TimerId id : due) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      auto it = timerDeadlines_.find(id);
      if (it == timerDeadlines_.end()) continue;  // cancelled by an earlier timer
      auto key = TimerKey{it->second, id};
      // An earlier timer may have changed the mode.
      if (!runsInCurrentModeLocked(timers_.at(key).mode)) continue;
      auto node = timers_.extract(key);
      timerDeadlines_.erase(it);
      fn = std::move(node.mapped().fn);
    }
    didWork = true;
    fn();
  }

  // 2. Queued work, as much as was queued when this phase began.
  std::size_t count;
  {
    std::lock_guard lock(mutex_);
    count = queue_.size();
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) break;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    didWork = true;
    fn();
  }

  // 3. Sources and the wake-up descriptor; sleep here when there is nothing to do.
  std::vector<std::shared_ptr<RunLoopSource>> sources;
  bool pendingNow;
  std::optional<TimePoint> nextTimer;
  {
    std::lock_guard lock(mutex_);
    sources = sources_;
    pendingNow = !queue_.empty();
    nextTimer = nextTimerDeadlineLocked();
    // From here until poll() returns, work posted from elsewhere must signal the descriptor.
    polling_ = mayWait && !didWork && !pendingNow;
  }
  now = clock->now();
  if (nextTimer && *nextTimer <= now) pendingNow = true;
  bool wait = mayWait && !didWork && !pendingNow && !stopRequested_;

  std::vector<pollfd> fds;
  fds.push_back(pollfd{wakeFd_, POLLIN, 0});
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  int timeoutMs = -1;
  bool sourceReady = false;
  for (auto& source : sources) {
    std::size_t begin = fds.size();
    int sourceTimeout = -1;
    if (source->prepare(fds, sourceTimeout)) sourceReady = true;
    timeoutMs = minTimeout(timeoutMs, sourceTimeout);
    ranges.emplace_back(begin, fds.size());
  }
  if (!wait || sourceReady) {
    timeoutMs = 0;
  } else {
    if (nextTimer && !clock->isManual()) {
      auto left = *nextTimer - now;
      timeoutMs = minTimeout(timeoutMs, millisUntil(std::chrono::steady_clock::now() + left));
    }
    if (realDeadline) timeoutMs = minTimeout(timeoutMs, millisUntil(*realDeadline));
  }
  if (!sources.empty() || timeoutMs != 0) {
    int n;
    do {
      n = ::poll(fds.data(), fds.size(), timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n > 0 && (fds[0].revents & POLLIN)) {
      std::uint64_t value;
      [[maybe_unused]] auto r = ::read(wakeFd_, &value, sizeof value);
    }
    if (n < 0) {
      for (auto& fd : fds) fd.revents = 0;
    }
    for (std::size_t i = 0; i < sources.size(); ++i) {
      auto [begin, end] = ranges[i];
      std::span<const pollfd> slice(fds.data() + begin, end - begin);
      if (sources[i]->check(slice)) {
        didWork = true;
        sources[i]->dispatch();
      }
    }
  }
  polling_ = false;

  // 4. End-of-turn passes (layout, display).
  std::vector<std::function<void()>> observers;
  {
    std::lock_guard lock(mutex_);
    for (auto& entry : turnObservers_) observers.push_back(entry.second);
  }
  for (auto& fn : observers) fn();
  return didWork;
}

void RunLoop::run() {
  while (!stopRequested_.exchange(false)) turn(true, std::nullopt);
}

void RunLoop::runUntilIdle() {
  while (turn(false, std::nullopt)) {
  }
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, Duration realTimeout) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::min<Duration>(realTimeout, std::chrono::hours(24 * 365));
  for (;;) {
    if (predicate()) return true;
    if (stopRequested_.exchange(false)) return predicate();
    if (std::chrono::steady_clock::now() >= deadline) return predicate();
    // Short naps: a predicate may also change on another thread without a post to this loop.
    turn(true, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10)));
  }
}

}  // namespace ns
