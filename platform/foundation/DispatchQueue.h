// Queues of work on real threads: labelled serial queues (one worker thread each), concurrent
// queues and the global queues by priority (pools of worker threads), and the main queue, which is
// the main run loop's FIFO. Not a timer facility of its own: `after` waits on the current clock.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Clock.h"

namespace ns {

enum class QueuePriority { High, Default, Low, Background };

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
 public:
  enum class Kind { Serial, Concurrent, Main };

  static std::shared_ptr<DispatchQueue> create(std::string label, Kind kind = Kind::Serial);
  static std::shared_ptr<DispatchQueue> main();
  static std::shared_ptr<DispatchQueue> global(QueuePriority priority = QueuePriority::Default);
  // The queue running the calling code: the main queue on the main thread, nullptr on a thread
  // that belongs to no queue.
  static std::shared_ptr<DispatchQueue> current();
  // The label of current(), or "" for none.
  static std::string currentLabel();

  // Lets queued work finish, then joins the worker threads.
  ~DispatchQueue();
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  const std::string& label() const { return label_; }
  Kind kind() const { return kind_; }
  bool isCurrent() const;

  void async(std::function<void()> fn);
  // Runs `fn` and returns after it ran. On a serial queue it waits its turn (inline when called
  // from that queue itself, where waiting would never end); on a concurrent queue it runs on the
  // calling thread; on the main queue it hops to main (inline when already there). Exceptions
  // reach the caller.
  void sync(const std::function<void()>& fn);
  // Queues `fn` once `delay` has passed on the current clock.
  void after(Duration delay, std::function<void()> fn);
  // Blocks until everything queued so far has run (tests drain queues with it).
  void waitUntilIdle();

  struct Impl;

 private:
  struct Private {};

 public:
  DispatchQueue(Private, std::string label, Kind kind);

 private:
  const std::string label_;
  const Kind kind_;
  std::shared_ptr<Impl> impl_;
};

using DispatchQueuePtr = std::shared_ptr<DispatchQueue>;

}  // namespace ns
