/*
 * Takes one unit of work from waiting to finished, keeping its state in flags under mutex_.
 * start() runs main() and then finish(), which runs the completion block, releases waiters and
 * calls the finish listeners; through those, queues and dependent operations look again at what
 * can run. Callbacks are copied or swapped out under the lock and called after it is released,
 * because they may call back into the operation.
 */
#include "platform/foundation/Operation.h"

#include <algorithm>

namespace ns {

Operation::Operation() = default;
Operation::~Operation() = default;

void Operation::start() {
  bool started = false;
  {
    std::lock_guard lock(mutex_);
    if (isFinished_ || executing_) return;
    // A cancelled operation skips main() and does not count as executing, yet still goes through
    // finish() so that waiters and dependents are released.
    if (!cancelled_) started = executing_ = true;
  }
  if (started) announceFlag("isExecuting", true);
  // Asked again because an isExecuting observer or another thread may have cancelled it since the
  // lock was released.
  if (!isCancelled()) main();
  finish();
}

// Sets the flag only; a main() already running has to check isCancelled() itself to stop early.
void Operation::cancel() {
  std::vector<std::function<void()>> listeners;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_ || isFinished_) return;
    cancelled_ = true;
    // Copied, not swapped: finish() still has to call them later.
    listeners = finishListeners_;
  }
  announceFlag("isCancelled", true);
  // A cancelled operation becomes ready: its queue takes another look.
  for (auto& listener : listeners) listener();
}

bool Operation::isCancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

bool Operation::isExecuting() const {
  std::lock_guard lock(mutex_);
  return executing_;
}

bool Operation::isFinished() const {
  std::lock_guard lock(mutex_);
  return isFinished_;
}

bool Operation::isReady() const {
  std::vector<std::shared_ptr<Operation>> dependencies;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return true;
    dependencies = dependencies_;
  }
  // Checked without our lock held, so dependency cycles cannot deadlock (they never get ready).
  return std::all_of(dependencies.begin(), dependencies.end(),
                     [](const auto& d) { return d->isFinished(); });
}

void Operation::addDependency(const std::shared_ptr<Operation>& operation) {
  if (!operation || operation.get() == this) return;
  {
    std::lock_guard lock(mutex_);
    if (std::find(dependencies_.begin(), dependencies_.end(), operation) != dependencies_.end()) {
      return;
    }
    dependencies_.push_back(operation);
  }
  // When the dependency finishes, whoever waits for this operation to get ready looks again.
  std::weak_ptr<Operation> weak = std::static_pointer_cast<Operation>(shared_from_this());
  // The weak capture keeps the dependency from holding its dependent alive. If the dependency has
  // already finished, the listener runs at once, inside this call.
  operation->addFinishListener([weak] {
    auto self = weak.lock();
    if (!self) return;
    std::vector<std::function<void()>> listeners;
    {
      std::lock_guard lock(self->mutex_);
      listeners = self->finishListeners_;
    }
    for (auto& listener : listeners) listener();
  });
}

void Operation::removeDependency(const std::shared_ptr<Operation>& operation) {
  std::vector<std::function<void()>> listeners;
  {
    std::lock_guard lock(mutex_);
    std::erase(dependencies_, operation);
    listeners = finishListeners_;
  }
  for (auto& listener : listeners) listener();
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const {
  std::lock_guard lock(mutex_);
  return dependencies_;
}

void Operation::setCompletionBlock(std::function<void()> block) {
  std::lock_guard lock(mutex_);
  completion_ = std::move(block);
}

void Operation::waitUntilFinished() {
  std::unique_lock lock(mutex_);
  // Waits for waitersReleased_, not isFinished_, which turns true before the completion block
  // runs. Calling this from the operation's own main() or completion block would therefore wait
  // forever.
  finished_.wait(lock, [&] { return waitersReleased_; });
}

std::string Operation::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}

void Operation::setName(std::string name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}

void Operation::markExecuting() {
  {
    std::lock_guard lock(mutex_);
    if (isFinished_ || executing_) return;
    executing_ = true;
  }
  announceFlag("isExecuting", true);
}

void Operation::finish() {
  auto self = weak_from_this().lock();  // listeners may drop the queue's reference
  std::vector<std::function<void()>> listeners;
  std::function<void()> completion;
  bool wasExecuting = false;
  {
    std::lock_guard lock(mutex_);
    if (isFinished_) return;
    isFinished_ = true;
    wasExecuting = executing_;
    executing_ = false;
    // Emptying the list in the same locked step that sets isFinished_ means a listener is either
    // taken here or called directly by addFinishListener, never lost.
    listeners.swap(finishListeners_);
    completion.swap(completion_);
  }
  if (wasExecuting) announceFlag("isExecuting", false);
  announceFlag("isFinished", true);
  // The completion block runs before anyone waiting learns of the end, so that "all finished"
  // includes their completion blocks.
  if (completion) completion();
  {
    std::lock_guard lock(mutex_);
    waitersReleased_ = true;
    finished_.notify_all();
  }
  // Waiters are already released, so one may return before its queue has dropped the operation
  // from its lists.
  for (auto& listener : listeners) listener();
}

Value Operation::valueForObservedKey(const std::string& key) const {
  if (key == "isExecuting") return Value(isExecuting());
  if (key == "isFinished") return Value(isFinished());
  if (key == "isCancelled") return Value(isCancelled());
  if (key == "isReady") return Value(isReady());
  return {};
}

void Operation::addFinishListener(std::function<void()> listener) {
  {
    std::lock_guard lock(mutex_);
    if (!isFinished_) {
      finishListeners_.push_back(std::move(listener));
      return;
    }
  }
  listener();
}

std::shared_ptr<BlockOperation> BlockOperation::create(std::function<void()> block) {
  auto operation = std::make_shared<BlockOperation>();
  operation->addExecutionBlock(std::move(block));
  return operation;
}

void BlockOperation::addExecutionBlock(std::function<void()> block) {
  if (!block) return;
  std::lock_guard lock(blocksMutex_);
  blocks_.push_back(std::move(block));
}

void BlockOperation::main() {
  std::vector<std::function<void()>> blocks;
  {
    std::lock_guard lock(blocksMutex_);
    blocks.swap(blocks_);  // run once; what they hold is released with them
  }
  // The blocks run one after another on this thread; one added after the swap is not part of this
  // run.
  for (auto& block : blocks) block();
}

}  // namespace ns
