// A thread-safe persistent cache of values under string keys, stored through one TQKVStorage in
// its own folder. Values become bytes through the keyed archiver or caller-supplied blocks; small
// archives stay inline in the storage's table, larger ones become files named by the MD5 of the
// key. Limits count, total size, age and the device's free space, trims itself every
// autoTrimInterval seconds, and keeps at most one live instance per folder.
// Not an in-memory cache: see TQMemoryCache, and TQCache for the pair.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class TQKVStorage;

class TQDiskCache : public ns::Object {
 public:
  using ArchiveBlock = std::function<std::optional<ns::Data>(const ns::Value& object)>;
  using UnarchiveBlock = std::function<ns::Value(const ns::Data& data)>;
  // An empty answer falls back to the MD5 name.
  using FileNameBlock = std::function<std::string(const std::string& key)>;

  // Refused: a disk cache needs a folder (raises "TQDiskCache init error").
  TQDiskCache();

  // The live cache of `path` when there is one (the threshold given is then ignored), else a new
  // one; nullptr when its storage cannot be created. Archives up to `inlineThreshold` bytes stay
  // inline: 0 puts every value in a file, the largest value none.
  static std::shared_ptr<TQDiskCache> initWithPath(const std::string& path);
  static std::shared_ptr<TQDiskCache> initWithPath(const std::string& path, std::uint64_t inlineThreshold);

  ~TQDiskCache() override;
  TQDiskCache(const TQDiskCache&) = delete;
  TQDiskCache& operator=(const TQDiskCache&) = delete;

  std::string className() const override { return "TQDiskCache"; }
  // "<TQDiskCache: 0x...> (name:path)", or "(path)" when unnamed.
  std::string description() const override;

  std::string name() const;  // empty means unnamed
  void setName(std::string name);
  const std::string& path() const { return path_; }
  std::uint64_t inlineThreshold() const { return inlineThreshold_; }

  void setCustomArchiveBlock(ArchiveBlock block);
  void setCustomUnarchiveBlock(UnarchiveBlock block);
  void setCustomFileNameBlock(FileNameBlock block);

  std::uint64_t countLimit() const { return countLimit_; }
  void setCountLimit(std::uint64_t limit) { countLimit_ = limit; }
  std::uint64_t costLimit() const { return costLimit_; }
  void setCostLimit(std::uint64_t limit) { costLimit_ = limit; }
  double ageLimit() const { return ageLimit_; }
  void setAgeLimit(double seconds) { ageLimit_ = seconds; }
  // Free bytes to keep on the device; 0 turns the check off.
  std::uint64_t freeDiskSpaceLimit() const { return freeDiskSpaceLimit_; }
  void setFreeDiskSpaceLimit(std::uint64_t bytes) { freeDiskSpaceLimit_ = bytes; }
  double autoTrimInterval() const { return autoTrimInterval_; }
  void setAutoTrimInterval(double seconds) { autoTrimInterval_ = seconds; }
  bool errorLogsEnabled();
  void setErrorLogsEnabled(bool enabled);

  // An empty key stands for nil: nothing is found, stored or removed under it.
  bool containsObjectForKey(const std::string& key);
  // The stored object, with its extended data attached when it is an object.
  ns::Value objectForKey(const std::string& key);
  // The same, handing back the extended data stored beside the value (for values of any kind).
  ns::Value objectForKey(const std::string& key, std::optional<ns::Data>& extendedData);
  // A nil object removes the key. The object's attached extended data is stored beside it.
  void setObject(const ns::Value& object, const std::string& key);
  // The same with the extended data given here rather than attached to the object.
  void setObject(const ns::Value& object, const std::string& key, const std::optional<ns::Data>& extendedData);
  void removeObjectForKey(const std::string& key);
  void removeAllObjects();
  // -1 on failure.
  std::int64_t totalCount();
  std::int64_t totalCost();
  void trimToCount(std::uint64_t count);
  void trimToCost(std::uint64_t cost);
  void trimToAge(double age);

  // The same operations on the cache's concurrent queue; blocks run there. A cache that is gone
  // by then answers NO, nil or 0.
  void containsObjectForKey(const std::string& key, std::function<void(const std::string& key, bool contains)> block);
  void objectForKey(const std::string& key, std::function<void(const std::string& key, const ns::Value& object)> block);
  void setObject(const ns::Value& object, const std::string& key, std::function<void()> block);
  void removeObjectForKey(const std::string& key, std::function<void(const std::string& key)> block);
  void removeAllObjectsWithBlock(std::function<void()> block);
  // `end` gets true on an error, also when the cache or its storage is gone.
  void removeAllObjectsWithProgressBlock(std::function<void(int removedCount, int totalCount)> progress,
                                         std::function<void(bool error)> end);
  void totalCountWithBlock(std::function<void(std::int64_t totalCount)> block);
  void totalCostWithBlock(std::function<void(std::int64_t totalCost)> block);
  void trimToCount(std::uint64_t count, std::function<void()> block);
  void trimToCost(std::uint64_t cost, std::function<void()> block);
  void trimToAge(double age, std::function<void()> block);

  // Extended data attached to an object value (nil for other values and for nil).
  static std::optional<ns::Data> getExtendedDataFromObject(const ns::Value& object);
  static void setExtendedData(const std::optional<ns::Data>& extendedData, const ns::Value& object);

 private:
  struct Private {};

 public:
  TQDiskCache(Private, std::string path, std::uint64_t inlineThreshold, std::shared_ptr<TQKVStorage> kv);

 private:
  std::string filenameForKey(const std::string& key);
  void trimToCostPrivate(std::uint64_t costLimit);
  void trimToCountPrivate(std::uint64_t countLimit);
  void trimToAgePrivate(double ageLimit);
  void trimToFreeDiskSpacePrivate(std::uint64_t targetFreeDiskSpace);
  void trimRecursively();
  void trimInBackground();
  std::weak_ptr<TQDiskCache> weakSelf();
  // At the application's will-terminate notification the storage is closed; every later call
  // does nothing (reads answer nil, NO or 0).
  void willTerminateNotification(const ns::Notification& notification);
  void handleWillTerminate();

  const std::string path_;
  const std::uint64_t inlineThreshold_;
  std::mutex lock_;  // serialises every storage call
  std::shared_ptr<TQKVStorage> kv_;
  ns::DispatchQueuePtr queue_;

  mutable std::mutex propertyLock_;  // the name and the blocks
  std::string name_;
  ArchiveBlock customArchiveBlock_;
  UnarchiveBlock customUnarchiveBlock_;
  FileNameBlock customFileNameBlock_;

  std::atomic<std::uint64_t> countLimit_;
  std::atomic<std::uint64_t> costLimit_;
  std::atomic<double> ageLimit_;
  std::atomic<std::uint64_t> freeDiskSpaceLimit_{0};
  std::atomic<double> autoTrimInterval_{60};
};
