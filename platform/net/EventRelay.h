// Carries a load's events from the network thread to the thread or queue that delivers them, in
// order, with one hop per burst: events queue up here and one drain runs them all; body bytes
// that arrive back to back are joined into one delivery. Used by the loaders; not a general queue.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/Data.h"

namespace ns {

class EventRelay : public std::enable_shared_from_this<EventRelay> {
 public:
  // `post` puts a drain onto the delivering thread or queue; `deliverData` receives joined bytes
  // there. Held by shared_ptr: a posted drain keeps the relay alive.
  EventRelay(std::function<void(std::function<void()>)> post,
             std::function<void(Data)> deliverData);

  void push(std::function<void()> event);
  void pushData(const std::uint8_t* bytes, std::size_t size);

 private:
  void flushDataLocked();
  void scheduleLocked();
  void drain();

  std::function<void(std::function<void()>)> post_;
  std::function<void(Data)> deliverData_;
  std::mutex mutex_;
  std::deque<std::function<void()>> events_;
  Data pendingData_;
  bool scheduled_ = false;
};

}  // namespace ns
