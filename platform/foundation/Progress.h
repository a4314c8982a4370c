// Progress of a piece of work: total and completed unit counts, the fraction done, cancellation,
// and observers told of every change. Thread-safe; observers run on the thread that made the
// change. Not a tree of child progresses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Object.h"

namespace ns {

class Progress : public Object {
 public:
  using ObserverId = std::uint64_t;

  explicit Progress(std::int64_t totalUnitCount = -1);
  static std::shared_ptr<Progress> create(std::int64_t totalUnitCount = -1) {
    return std::make_shared<Progress>(totalUnitCount);
  }

  std::string className() const override { return "NSProgress"; }

  std::int64_t totalUnitCount() const;
  void setTotalUnitCount(std::int64_t count);
  std::int64_t completedUnitCount() const;
  void setCompletedUnitCount(std::int64_t count);
  // completed / total; 0 while either count is unknown (negative) or the total is 0.
  double fractionCompleted() const;
  bool isIndeterminate() const;
  bool isFinished() const;

  bool isCancellable() const;
  void setCancellable(bool cancellable);
  bool isCancelled() const;
  // Marks the progress cancelled (once) and runs the cancellation handler.
  void cancel();
  void setCancellationHandler(std::function<void()> handler);

  bool isPausable() const;
  void setPausable(bool pausable);
  bool isPaused() const;
  // pause() marks the progress paused and runs the pausing handler; resume() undoes it and runs
  // the resuming handler. Each does nothing when the state would not change.
  void pause();
  void resume();
  void setPausingHandler(std::function<void()> handler);
  void setResumingHandler(std::function<void()> handler);

  // Called after each change of the counts or of the cancelled state.
  ObserverId addObserver(std::function<void(const Progress&)> observer);
  void removeObserver(ObserverId id);

 private:
  void changed();

  mutable std::mutex mutex_;
  std::int64_t total_;
  std::int64_t completed_ = 0;
  bool cancellable_ = true;
  bool cancelled_ = false;
  std::function<void()> cancellationHandler_;
  bool pausable_ = false;
  bool paused_ = false;
  std::function<void()> pausingHandler_;
  std::function<void()> resumingHandler_;
  std::vector<std::pair<ObserverId, std::shared_ptr<std::function<void(const Progress&)>>>>
      observers_;
  ObserverId nextId_ = 1;
};

}  // namespace ns
