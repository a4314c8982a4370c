/*
 * Holds operations in pending_ until they are ready and a place is free, then in running_ until
 * they finish. schedule() makes that move and hands each job to the main run loop or to workers_,
 * where run() starts it. The finish listener added in addOperation reports back through
 * operationFinished(), which frees the place and calls schedule() again. mutex_ guards the lists
 * and settings, and is released before jobs are handed over.
 */
#include "platform/foundation/OperationQueue.h"

#include <algorithm>
#include <limits>

#include "platform/foundation/RunLoop.h"

namespace ns {

namespace {
thread_local std::weak_ptr<OperationQueue> tlsQueue;
}  // namespace

OperationQueue::OperationQueue(Private, std::string name, bool isMain)
    : isMain_(isMain), name_(std::move(name)) {
  if (!isMain_) {
    workers_ = DispatchQueue::create(name_.empty() ? "operation-queue" : name_,
                                     DispatchQueue::Kind::Concurrent);
  }
}

OperationQueue::~OperationQueue() = default;

std::shared_ptr<OperationQueue> OperationQueue::main() {
  static std::shared_ptr<OperationQueue>* queue =
      new std::shared_ptr<OperationQueue>(std::make_shared<OperationQueue>(Private{}, "main", true));
  return *queue;
}

std::shared_ptr<OperationQueue> OperationQueue::create(std::string name) {
  return std::make_shared<OperationQueue>(Private{}, std::move(name), false);
}

std::shared_ptr<OperationQueue> OperationQueue::current() {
  if (auto queue = tlsQueue.lock()) return queue;
  if (isMainThread()) return main();
  return nullptr;
}

void OperationQueue::addOperation(const std::shared_ptr<Operation>& operation) {
  if (!operation || operation->isFinished() || operation->isExecuting()) return;
  {
    std::lock_guard lock(mutex_);
    auto inQueue = [&](const auto& list) {
      return std::find(list.begin(), list.end(), operation) != list.end();
    };
    if (inQueue(pending_) || inQueue(running_)) return;
    pending_.push_back(operation);
  }
  std::weak_ptr<OperationQueue> weakQueue =
      std::static_pointer_cast<OperationQueue>(shared_from_this());
  // Held strongly, the operation would own itself through its own listener list and could not be
  // freed unless it finished.
  std::weak_ptr<Operation> weakOperation = operation;
  // Called when the operation finishes, and when it may have become ready (cancelled, or a
  // dependency finished).
  operation->addFinishListener([weakQueue, weakOperation] {
    auto queue = weakQueue.lock();
    if (!queue) return;
    auto op = weakOperation.lock();
    if (op && op->isFinished()) {
      queue->operationFinished(op);
    } else {
      queue->schedule();
    }
  });
  schedule();
}

void OperationQueue::addOperationWithBlock(std::function<void()> block) {
  addOperation(BlockOperation::create(std::move(block)));
}

void OperationQueue::addOperations(const std::vector<std::shared_ptr<Operation>>& operations,
                                   bool waitUntilFinished) {
  for (auto& operation : operations) addOperation(operation);
  if (!waitUntilFinished) return;
  // Blocking here would stop the main thread from ever running the operations it waits for, so the
  // main loop is run instead.
  if (isMain_ && isMainThread()) {
    RunLoop::main()->runUntil(
        [&] {
          return std::all_of(operations.begin(), operations.end(),
                             [](const auto& op) { return !op || op->isFinished(); });
        },
        std::chrono::hours(24 * 365));
    return;
  }
  for (auto& operation : operations) {
    if (operation) operation->waitUntilFinished();
  }
}

void OperationQueue::schedule() {
  std::vector<std::shared_ptr<Operation>> toStart;
  {
    std::lock_guard lock(mutex_);
    // Operations already started carry on; cancelled ones that are still pending also stay until
    // the queue resumes.
    if (suspended_) return;
    // The main queue hands every ready operation to the main FIFO at once: the main thread runs
    // them one at a time, in the order they were queued together with other main-queue work.
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    // A count of 0 is a real limit and starts nothing; a negative one means no limit.
    if (!isMain_ && maxConcurrent_ >= 0) limit = static_cast<std::size_t>(maxConcurrent_);
    for (auto it = pending_.begin(); it != pending_.end() && running_.size() < limit;) {
      // One that is not ready does not hold up those behind it: with limit 2, one running and A
      // (not ready), B, C pending, B starts and A and C stay. isReady() takes operation locks
      // while mutex_ is held, so an operation must not call its queue with its own lock held.
      if ((*it)->isReady()) {
        // Entering running_ before the lock is released claims the place, so a concurrent
        // schedule() can neither start the operation twice nor exceed the limit.
        running_.push_back(*it);
        toStart.push_back(*it);
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
  }
  auto self = std::static_pointer_cast<OperationQueue>(shared_from_this());
  for (auto& operation : toStart) {
    auto job = [self, operation] { self->run(operation); };
    if (isMain_) {
      RunLoop::main()->post(std::move(job));
    } else {
      workers_->async(std::move(job));
    }
  }
}

void OperationQueue::run(const std::shared_ptr<Operation>& operation) {
  // Saved because runs can nest: an operation on the main queue may wait by running the main loop,
  // which starts another.
  auto previous = tlsQueue;
  tlsQueue = std::static_pointer_cast<OperationQueue>(shared_from_this());
  operation->start();
  tlsQueue = previous;
}

void OperationQueue::operationFinished(const std::shared_ptr<Operation>& operation) {
  {
    std::lock_guard lock(mutex_);
    std::erase(running_, operation);
    // An operation can also finish while still pending, for instance when start() is called on it
    // directly.
    std::erase(pending_, operation);
    if (running_.empty() && pending_.empty()) idle_.notify_all();
  }
  schedule();
}

long OperationQueue::maxConcurrentOperationCount() const {
  if (isMain_) return 1;
  std::lock_guard lock(mutex_);
  return maxConcurrent_;
}

void OperationQueue::setMaxConcurrentOperationCount(long count) {
  if (isMain_) return;
  {
    std::lock_guard lock(mutex_);
    maxConcurrent_ = count < 0 ? kDefaultMaxConcurrentOperationCount : count;
  }
  schedule();
}

bool OperationQueue::isSuspended() const {
  std::lock_guard lock(mutex_);
  return suspended_;
}

void OperationQueue::setSuspended(bool suspended) {
  {
    std::lock_guard lock(mutex_);
    suspended_ = suspended;
  }
  if (!suspended) schedule();
}

std::string OperationQueue::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}

void OperationQueue::setName(std::string name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
  std::lock_guard lock(mutex_);
  // Started ones were added earlier than the ones still waiting, apart from readiness order.
  std::vector<std::shared_ptr<Operation>> all = running_;
  all.insert(all.end(), pending_.begin(), pending_.end());
  return all;
}

std::size_t OperationQueue::operationCount() const {
  std::lock_guard lock(mutex_);
  return running_.size() + pending_.size();
}

void OperationQueue::cancelAllOperations() {
  // Works on the copy from operations(), because cancel() calls listeners that take mutex_.
  // Cancelled operations leave the queue when they finish, not here.
  for (auto& operation : operations()) operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
  if (isMain_ && isMainThread()) {
    RunLoop::main()->runUntil([&] { return operationCount() == 0; }, std::chrono::hours(24 * 365));
    return;
  }
  std::unique_lock lock(mutex_);
  // Operations added meanwhile extend the wait. One of this queue's own operations must not call
  // this, as it stays in running_ until it finishes.
  idle_.wait(lock, [&] { return running_.empty() && pending_.empty(); });
}

}  // namespace ns
