// Runs operations when they are ready, at most maxConcurrentOperationCount at a time, in the order
// they were added. The main queue puts its operations into the main run loop's FIFO (the one
// dispatchMain feeds), so blocks added there and main-queue blocks run in the order queued.
// Background queues run on worker threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Operation.h"

namespace ns {

class OperationQueue : public Object {
 public:
  static constexpr long kDefaultMaxConcurrentOperationCount = -1;

  static std::shared_ptr<OperationQueue> main();
  static std::shared_ptr<OperationQueue> create(std::string name = "");
  // The queue running the calling operation, or nullptr.
  static std::shared_ptr<OperationQueue> current();

  std::string className() const override { return "NSOperationQueue"; }

  void addOperation(const std::shared_ptr<Operation>& operation);
  void addOperationWithBlock(std::function<void()> block);
  void addOperations(const std::vector<std::shared_ptr<Operation>>& operations,
                     bool waitUntilFinished);

  // -1: as many as the worker pool runs. The main queue runs one at a time on the main thread.
  long maxConcurrentOperationCount() const;
  void setMaxConcurrentOperationCount(long count);
  bool isSuspended() const;
  void setSuspended(bool suspended);
  std::string name() const;
  void setName(std::string name);

  // Operations added and not finished yet, in the order added.
  std::vector<std::shared_ptr<Operation>> operations() const;
  std::size_t operationCount() const;
  void cancelAllOperations();
  // On the main queue from the main thread, runs the main loop meanwhile.
  void waitUntilAllOperationsAreFinished();

  struct Private {};
  OperationQueue(Private, std::string name, bool isMain);
  ~OperationQueue() override;

 private:
  void schedule();
  void operationFinished(const std::shared_ptr<Operation>& operation);
  void run(const std::shared_ptr<Operation>& operation);

  const bool isMain_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::string name_;
  long maxConcurrent_ = kDefaultMaxConcurrentOperationCount;
  bool suspended_ = false;
  std::vector<std::shared_ptr<Operation>> pending_;  // added, not started
  std::vector<std::shared_ptr<Operation>> running_;  // started, not finished
  std::shared_ptr<DispatchQueue> workers_;
};

using OperationQueuePtr = std::shared_ptr<OperationQueue>;

}  // namespace ns
