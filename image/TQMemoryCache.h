// A thread-safe in-memory cache of values under string keys with least-recently-used eviction,
// limited by entry count, total cost (a number the caller gives per entry) and entry age. Trims
// itself every autoTrimInterval seconds; removed values are destroyed off the caller's thread so
// that freeing large values (decoded images) never stalls it. Empties itself on the application's
// memory-warning and did-enter-background notifications.
// Not persistent: see TQDiskCache.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class TQMemoryCache : public ns::Object {
 public:
  using CacheBlock = std::function<void(TQMemoryCache& cache)>;

  // An empty, unlimited cache whose automatic trim has started.
  static std::shared_ptr<TQMemoryCache> init();
  ~TQMemoryCache() override;
  TQMemoryCache(const TQMemoryCache&) = delete;
  TQMemoryCache& operator=(const TQMemoryCache&) = delete;

  std::string className() const override { return "TQMemoryCache"; }
  // "<TQMemoryCache: 0x...> (name)", or without the parenthesised part when unnamed.
  std::string description() const override;

  // Empty means unnamed.
  std::string name() const;
  void setName(std::string name);

  // Limits and behaviour; any thread may change them.
  std::uint64_t countLimit() const { return countLimit_; }
  void setCountLimit(std::uint64_t limit) { countLimit_ = limit; }
  std::uint64_t costLimit() const { return costLimit_; }
  void setCostLimit(std::uint64_t limit) { costLimit_ = limit; }
  double ageLimit() const { return ageLimit_; }
  void setAgeLimit(double seconds) { ageLimit_ = seconds; }
  double autoTrimInterval() const { return autoTrimInterval_; }
  void setAutoTrimInterval(double seconds) { autoTrimInterval_ = seconds; }
  bool shouldRemoveAllObjectsOnMemoryWarning() const { return removeAllOnMemoryWarning_; }
  void setShouldRemoveAllObjectsOnMemoryWarning(bool flag) { removeAllOnMemoryWarning_ = flag; }
  bool shouldRemoveAllObjectsWhenEnteringBackground() const { return removeAllOnBackground_; }
  void setShouldRemoveAllObjectsWhenEnteringBackground(bool flag) { removeAllOnBackground_ = flag; }
  void setDidReceiveMemoryWarningBlock(CacheBlock block);
  void setDidEnterBackgroundBlock(CacheBlock block);
  // Removed values die on the main queue instead of a low-priority one (NO after creation).
  bool releaseOnMainThread() const;
  void setReleaseOnMainThread(bool flag);
  // Removed values die on another queue instead of the caller's thread (YES after creation).
  bool releaseAsynchronously() const;
  void setReleaseAsynchronously(bool flag);

  std::uint64_t totalCount() const;
  std::uint64_t totalCost() const;

  // An empty key stands for nil: nothing is found, stored or removed under it.
  bool containsObjectForKey(const std::string& key) const;
  // Makes the entry the most recently used.
  ns::Value objectForKey(const std::string& key);
  // A nil object removes the key. Over the count limit the least recently used entry goes at
  // once; over the cost limit a full trim is queued.
  void setObject(const ns::Value& object, const std::string& key, std::uint64_t cost = 0);
  void removeObjectForKey(const std::string& key);
  void removeAllObjects();

  // Trims on the caller's thread; 0 (for the age: 0 or less) empties the cache.
  void trimToCount(std::uint64_t count);
  void trimToCost(std::uint64_t cost);
  void trimToAge(double age);

  struct LinkedMap;
  struct Node;
  struct ReleaseBin;
  struct Trimmed;
  using NodePtr = std::unique_ptr<Node>;
  // Keyed by views of the nodes' own keys, so each key is stored once.
  using NodeDictionary = std::unordered_map<std::string_view, NodePtr>;

 private:
  struct Private {};

 public:
  explicit TQMemoryCache(Private);

 private:
  void trimToCostPrivate(std::uint64_t costLimit);
  void trimToCountPrivate(std::uint64_t countLimit);
  void trimToAgePrivate(double ageLimit);
  void trimRecursively();
  void trimInBackground();
  void release(NodePtr node, std::vector<NodePtr>* nodes, NodeDictionary* dictionary, bool asynchronously,
               bool onMainThread);
  void releaseTrimmed(Trimmed& trimmed);
  double now() const;
  void refreshClock();
  // The application's memory-warning and did-enter-background notifications.
  void memoryWarningNotification(const ns::Notification& notification);
  void enterBackgroundNotification(const ns::Notification& notification);
  void handleMemoryWarning();
  void handleEnterBackground();

  mutable std::mutex lock_;
  std::unique_ptr<LinkedMap> lru_;
  ns::DispatchQueuePtr queue_;
  std::shared_ptr<ReleaseBin> lowBin_;   // removed entries on their way to a low-priority queue
  std::shared_ptr<ReleaseBin> mainBin_;  // ... or to the main queue
  std::atomic<ns::Clock*> clock_{nullptr};

  mutable std::mutex propertyLock_;  // the name and the two blocks
  std::string name_;
  CacheBlock didReceiveMemoryWarningBlock_;
  CacheBlock didEnterBackgroundBlock_;
  std::vector<std::shared_ptr<ns::Clock>> clocksSeen_;

  std::atomic<std::uint64_t> countLimit_;
  std::atomic<std::uint64_t> costLimit_;
  std::atomic<double> ageLimit_;
  std::atomic<double> autoTrimInterval_{5};
  std::atomic<bool> removeAllOnMemoryWarning_{true};
  std::atomic<bool> removeAllOnBackground_{true};
};
