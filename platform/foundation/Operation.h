// A unit of work for an OperationQueue, with readiness from its dependencies, cancellation and a
// completion block. Synchronous operations override main(); asynchronous ones override start(),
// call markExecuting(), and call finish() when they are done (the queue's slot is held until then).
// BlockOperation runs blocks. Not a thread: the queue decides where start() runs.
// "isExecuting", "isFinished" and "isCancelled" are observable: each change is announced once, on
// the thread that makes it.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/Object.h"

namespace ns {

class OperationQueue;

class Operation : public Object, public KeyValueObservable {
 public:
  Operation();
  ~Operation() override;

  std::string className() const override { return "NSOperation"; }

  // Runs the operation on the calling thread: cancelled ones just finish; otherwise main(), then
  // finish(). Asynchronous subclasses replace it.
  virtual void start();
  virtual void main() {}
  virtual bool isAsynchronous() const { return false; }
  virtual void cancel();

  bool isCancelled() const;
  bool isExecuting() const;
  bool isFinished() const;
  // Every dependency finished (a cancelled operation is ready at once: it will not run).
  bool isReady() const;

  // `operation` must finish before this one starts. Dependencies may sit in other queues.
  void addDependency(const std::shared_ptr<Operation>& operation);
  void removeDependency(const std::shared_ptr<Operation>& operation);
  std::vector<std::shared_ptr<Operation>> dependencies() const;

  // Runs once on the thread that finishes the operation (before waiters wake), then is released.
  void setCompletionBlock(std::function<void()> block);
  void waitUntilFinished();

  std::string name() const;
  void setName(std::string name);

 protected:
  void markExecuting();
  // Moves to finished (once): runs the completion block, then wakes waiters, frees the queue's
  // slot and lets dependents start.
  void finish();
  Value valueForObservedKey(const std::string& key) const override;

 private:
  void announceFlag(const char* key, bool now) { announceChange(key, Value(!now), Value(now)); }
  friend class OperationQueue;
  // Notified when this operation finishes (the queue it sits in, queues of its dependents).
  void addFinishListener(std::function<void()> listener);

  mutable std::mutex mutex_;
  std::condition_variable finished_;
  bool cancelled_ = false;
  bool executing_ = false;
  bool isFinished_ = false;
  bool waitersReleased_ = false;
  std::string name_;
  std::function<void()> completion_;
  std::vector<std::shared_ptr<Operation>> dependencies_;
  std::vector<std::function<void()>> finishListeners_;
};

class BlockOperation : public Operation {
 public:
  static std::shared_ptr<BlockOperation> create(std::function<void()> block);
  std::string className() const override { return "NSBlockOperation"; }
  void addExecutionBlock(std::function<void()> block);
  void main() override;

 private:
  std::mutex blocksMutex_;
  std::vector<std::function<void()>> blocks_;
};

using OperationPtr = std::shared_ptr<Operation>;

}  // namespace ns
