#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WakeSignal.h"

namespace ns {

namespace {
struct Worker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> exited;
  std::weak_ptr<DispatchQueue::Impl> queue;
};
}  // namespace

// A sleeping worker waits on its own futex word. Work goes to the worker that went to sleep last
// (its caches and its core are the warmest); the signal is one futex wake, made after the queue's
// lock is released so the woken worker does not block on it, and none at all while a worker is
// awake and will find the work by itself.
struct DispatchQueue::Impl {
  std::mutex mutex;
  std::condition_variable idleCv;  // waitUntilIdle only
  std::deque<std::function<void()>> tasks;
  std::size_t threads = 0;
  std::size_t width = 1;
  std::size_t running = 0;
  std::size_t idleWaiters = 0;
  bool stopping = false;
  std::deque<WakeSignal> signals;   // one per worker, never moved (the deque keeps addresses)
  std::vector<WakeSignal*> asleep;  // workers waiting for work, the latest last
  std::weak_ptr<DispatchQueue> owner;

  // Under the lock: takes every sleeper, to be signalled after the lock is released.
  std::vector<WakeSignal*> takeAllAsleepLocked() {
    std::vector<WakeSignal*> all;
    all.swap(asleep);
    return all;
  }
};

namespace {

thread_local DispatchQueue::Impl* tlsQueue = nullptr;

// Marks the calling thread as running on a queue for the scope (nests for sync calls).
class CurrentQueueScope {
 public:
  explicit CurrentQueueScope(DispatchQueue::Impl* impl) : previous_(tlsQueue) { tlsQueue = impl; }
  ~CurrentQueueScope() { tlsQueue = previous_; }

 private:
  DispatchQueue::Impl* previous_;
};

// Every worker thread of every queue. Releasing a queue never waits for its workers (its last
// reference may go away on a thread its remaining work needs, such as main for a sync hop): they
// finish what is queued and end by themselves. Ended ones are joined as new ones start; at exit
// all queues are told to stop and every worker is joined.
class WorkerRegistry {
 public:
  static WorkerRegistry& instance() {
    // The list outlives everything, since workers may still run during exit; the joiner is a
    // static built with the first queue, so it runs late in the exit (what the workers use lives
    // for the process: ProcessWide.h).
    static WorkerRegistry* registry = new WorkerRegistry;
    static Joiner joiner{registry};
    return *registry;
  }

  using Body = void (*)(std::shared_ptr<DispatchQueue::Impl>, std::shared_ptr<std::atomic<bool>>);

  void spawn(const std::shared_ptr<DispatchQueue::Impl>& impl, Body body) {
    auto exited = std::make_shared<std::atomic<bool>>(false);
    std::vector<Worker> finished;
    {
      std::lock_guard lock(mutex_);
      if (joined_) {
        // Late in the exit, after every worker was joined, a thread that lives for the process
        // (the network thread) may still queue work: it runs on a worker nobody will join.
        std::thread(body, impl, exited).detach();
        return;
      }
      auto done = std::partition(workers_.begin(), workers_.end(),
                                 [](const Worker& w) { return !w.exited->load(); });
      std::move(done, workers_.end(), std::back_inserter(finished));
      workers_.erase(done, workers_.end());
      workers_.push_back(Worker{std::thread(body, impl, exited), exited, impl});
    }
    for (auto& worker : finished) worker.thread.join();
  }

 private:
  struct Joiner {
    WorkerRegistry* registry;
    ~Joiner() {
      // The main loop no longer runs: a worker waiting for a hop to main would never end.
      endSyncHopsToMain();
      for (;;) {
        std::vector<Worker> workers;
        {
          std::lock_guard lock(registry->mutex_);
          workers.swap(registry->workers_);
          if (workers.empty()) registry->joined_ = true;
        }
        if (workers.empty()) return;
        for (auto& worker : workers) {
          if (auto impl = worker.queue.lock()) {
            std::vector<WakeSignal*> asleep;
            {
              std::lock_guard lock(impl->mutex);
              impl->stopping = true;
              asleep = impl->takeAllAsleepLocked();
            }
            for (auto* signal : asleep) signal->signal();
          }
        }
        for (auto& worker : workers) {
          if (worker.thread.get_id() == std::this_thread::get_id()) {
            worker.thread.detach();
          } else {
            worker.thread.join();
          }
        }
      }
    }
  };

  std::mutex mutex_;
  std::vector<Worker> workers_;
  bool joined_ = false;  // the exit has joined every worker
};

void runWorker(std::shared_ptr<DispatchQueue::Impl> impl) {
  std::unique_lock lock(impl->mutex);
  WakeSignal& wake = impl->signals.emplace_back();
  for (;;) {
    while (impl->tasks.empty() && !impl->stopping) {
      wake.reset();
      impl->asleep.push_back(&wake);
      lock.unlock();
      wake.wait();  // whoever took it off `asleep` signals it
      lock.lock();
    }
    if (impl->tasks.empty()) break;
    auto fn = std::move(impl->tasks.front());
    impl->tasks.pop_front();
    ++impl->running;
    lock.unlock();
    {
      CurrentQueueScope scope(impl.get());
      fn();
      fn = nullptr;  // captured objects die on this queue, before it counts as idle
    }
    lock.lock();
    --impl->running;
    if (impl->idleWaiters > 0 && impl->tasks.empty() && impl->running == 0) {
      impl->idleCv.notify_all();
    }
  }
}

void workerLoop(std::shared_ptr<DispatchQueue::Impl> impl,
                std::shared_ptr<std::atomic<bool>> exited) {
  runWorker(std::move(impl));
  exited->store(true);
}

std::size_t poolWidth() {
  unsigned n = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(n, 2, 16);
}

// One thread with its own run loop holds the timers of `after` for every worker queue. It lives
// for the process: workers may still ask for a delay while the process ends.
class DelayedWork {
 public:
  static DelayedWork& instance() {
    static auto& delayed = processWide<DelayedWork>();
    return delayed;
  }
  void add(Duration delay, std::function<void()> fn) {
    loop_->addTimer(addSaturating(Clock::current()->now(), std::max(delay, Duration::zero())),
                    std::move(fn));
  }
  DelayedWork() {
    std::promise<std::shared_ptr<RunLoop>> started;
    auto future = started.get_future();
    thread_ = std::thread([&started] {
      auto loop = RunLoop::current();
      started.set_value(loop);
      loop->run();
    });
    loop_ = future.get();
  }

 private:
  std::shared_ptr<RunLoop> loop_;
  std::thread thread_;
};

}  // namespace

DispatchQueue::DispatchQueue(Private, std::string label, Kind kind)
    : label_(std::move(label)), kind_(kind), impl_(std::make_shared<Impl>()) {
  impl_->width = kind == Kind::Concurrent ? poolWidth() : 1;
}

std::shared_ptr<DispatchQueue> DispatchQueue::create(std::string label, Kind kind) {
  WorkerRegistry::instance();  // built first, so it outlives every queue at exit
  auto queue = std::make_shared<DispatchQueue>(Private{}, std::move(label), kind);
  queue->impl_->owner = queue;
  return queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
  static std::shared_ptr<DispatchQueue>* queue =
      new std::shared_ptr<DispatchQueue>(create("main", Kind::Main));
  return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(QueuePriority priority) {
  // Live for the process: work still running while the process ends may queue more; the joiner
  // stops their workers at the very end.
  static auto* queues = new std::shared_ptr<DispatchQueue>[4]{
      create("global.high", Kind::Concurrent),
      create("global.default", Kind::Concurrent),
      create("global.low", Kind::Concurrent),
      create("global.background", Kind::Concurrent),
  };
  return queues[static_cast<int>(priority)];
}

std::shared_ptr<DispatchQueue> DispatchQueue::current() {
  if (tlsQueue) return tlsQueue->owner.lock();
  if (isMainThread()) return main();
  return nullptr;
}

std::string DispatchQueue::currentLabel() {
  auto queue = current();
  return queue ? queue->label() : std::string();
}

DispatchQueue::~DispatchQueue() {
  std::vector<WakeSignal*> asleep;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    asleep = impl_->takeAllAsleepLocked();
  }
  // The workers finish what is queued, then end.
  for (auto* signal : asleep) signal->signal();
}

bool DispatchQueue::isCurrent() const {
  if (kind_ == Kind::Main) return isMainThread() && (!tlsQueue || tlsQueue == impl_.get());
  return tlsQueue == impl_.get();
}

void DispatchQueue::async(std::function<void()> fn) {
  if (!fn) return;
  if (kind_ == Kind::Main) {
    RunLoop::main()->post(std::move(fn));
    return;
  }
  WakeSignal* wake = nullptr;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->tasks.push_back(std::move(fn));
    if (!impl_->asleep.empty()) {
      wake = impl_->asleep.back();
      impl_->asleep.pop_back();
    } else if (impl_->threads < impl_->width) {
      // Every worker is busy: one more, up to the queue's width. A busy worker of a full queue
      // takes the task when it is done.
      ++impl_->threads;
      WorkerRegistry::instance().spawn(impl_, workerLoop);
    }
  }
  if (wake) wake->signal();
}

void DispatchQueue::sync(const std::function<void()>& fn) {
  if (!fn) return;
  if (kind_ == Kind::Main) {
    dispatchSyncMain(fn);
    return;
  }
  if (kind_ == Kind::Concurrent || isCurrent()) {
    CurrentQueueScope scope(impl_.get());
    fn();
    return;
  }
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;
  };
  auto state = std::make_shared<State>();
  async([state, &fn] {
    try {
      fn();
    } catch (...) {
      state->error = std::current_exception();
    }
    std::lock_guard lock(state->mutex);
    state->done = true;
    state->cv.notify_all();
  });
  std::exception_ptr error;
  {
    std::unique_lock lock(state->mutex);
    state->cv.wait(lock, [&] { return state->done; });
    // Taken out so the exception is released on this thread only.
    error = std::move(state->error);
  }
  if (error) std::rethrow_exception(error);
}

void DispatchQueue::after(Duration delay, std::function<void()> fn) {
  if (!fn) return;
  if (kind_ == Kind::Main) {
    RunLoop::main()->postAfter(delay, std::move(fn));
    return;
  }
  DelayedWork::instance().add(delay, [queue = shared_from_this(), fn = std::move(fn)]() mutable {
    queue->async(std::move(fn));
  });
}

void DispatchQueue::waitUntilIdle() {
  if (kind_ == Kind::Main) {
    if (isMainThread()) {
      RunLoop::main()->runUntilIdle();
    } else {
      dispatchSyncMain([] {});
    }
    return;
  }
  std::unique_lock lock(impl_->mutex);
  ++impl_->idleWaiters;
  impl_->idleCv.wait(lock, [&] { return impl_->tasks.empty() && impl_->running == 0; });
  --impl_->idleWaiters;
}

}  // namespace ns
