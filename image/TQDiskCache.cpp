/*
 * Turns values into bytes and keeps them through one TQKVStorage per cache, with lock_ around the
 * storage calls and a second mutex for the name and custom blocks. Caches come from initWithPath,
 * which shares live instances through a process-wide folder table and starts a self-renewing trim
 * timer. Synchronous methods work on the caller's thread; the block versions queue the same work
 * and hold the cache only weakly. The storage pointer becomes null at the will-terminate
 * notification, so it is tested under lock_ before use. The trims ending in Private expect that
 * lock to be held already.
 */
#include "image/TQDiskCache.h"

#include <chrono>
#include <climits>
#include <filesystem>
#include <limits>
#include <map>

#include "image/TQKVStorage.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/security/Digest.h"

namespace {

constexpr std::uint64_t kDefaultInlineThreshold = 20480;
constexpr const char* kWillTerminateNotification = "UIApplicationWillTerminateNotification";

// Live caches by folder, held weakly so the table never keeps one alive.
struct InstanceTable {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<TQDiskCache>> caches;
};

// The table is allocated once and not destroyed, so code that still uses caches while statics are
// torn down at exit finds a valid map.
InstanceTable& instances() {
  static InstanceTable* table = new InstanceTable;
  return *table;
}

// Extended data attached to objects, held beside them for as long as they live.
struct ExtendedDataTable {
  std::mutex mutex;
  // Keys compare by ownership, not by address. An expired weak_ptr still holds its control block,
  // so a new object cannot match the entry of a dead one.
  std::map<std::weak_ptr<ns::Object>, ns::Data, std::owner_less<std::weak_ptr<ns::Object>>> entries;
  // The size at which dead entries are swept out; setExtendedData moves it after each sweep.
  std::size_t purgeAt = 64;
};

ExtendedDataTable& extendedDataTable() {
  static ExtendedDataTable* table = new ExtendedDataTable;
  return *table;
}

// The table's key for a folder: its absolute path with symbolic links, "." and ".." resolved and
// no doubled or trailing "/", so that every spelling of one folder finds its one cache.
std::string folderKey(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // If the path cannot be resolved, the spelling given becomes the key, and other spellings of
  // that folder then count as different folders.
  if (error) return path;
  std::string key = std::filesystem::weakly_canonical(absolute, error).string();
  if (error) return path;
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

// Matches the mode to what setObject will ask for. With threshold 0 each saved archive gets a
// file, since empty archives are not saved; with the largest value none does; the default 20480
// lies between and gives Mixed.
TQKVStorageMode modeForThreshold(std::uint64_t threshold) {
  if (threshold == 0) return TQKVStorageMode::File;
  if (threshold == std::numeric_limits<std::uint64_t>::max()) return TQKVStorageMode::SQLite;
  return TQKVStorageMode::Mixed;
}

std::int64_t wallSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(ns::Clock::current()->wallNow().time_since_epoch())
      .count();
}

}  // namespace

TQDiskCache::TQDiskCache() : path_(), inlineThreshold_(0) {
  ns::Exception::raise("TQDiskCache init error",
                       "TQDiskCache must be initialized with a path. Use 'initWithPath:' or "
                       "'initWithPath:inlineThreshold:' instead.");
}

// The largest values stand for "no limit": the trims return early on them, and the free space
// check starts at 0, which is off. A new cache therefore removes nothing by itself until a limit
// is set.
TQDiskCache::TQDiskCache(Private, std::string path, std::uint64_t inlineThreshold, std::shared_ptr<TQKVStorage> kv)
    : path_(std::move(path)),
      inlineThreshold_(inlineThreshold),
      kv_(std::move(kv)),
      queue_(ns::DispatchQueue::create("com.quillon.cache.disk", ns::DispatchQueue::Kind::Concurrent)),
      countLimit_(std::numeric_limits<std::uint64_t>::max()),
      costLimit_(std::numeric_limits<std::uint64_t>::max()),
      ageLimit_(std::numeric_limits<double>::max()) {}

std::shared_ptr<TQDiskCache> TQDiskCache::initWithPath(const std::string& path) {
  return initWithPath(path, kDefaultInlineThreshold);
}

std::shared_ptr<TQDiskCache> TQDiskCache::initWithPath(const std::string& path, std::uint64_t inlineThreshold) {
  // The table stays locked while a cache is made, so two callers never open one folder twice.
  auto& table = instances();
  std::lock_guard lock(table.mutex);
  // An empty path has no key and skips the table, both for the lookup and for the registration
  // below.
  const std::string key = path.empty() ? std::string() : folderKey(path);
  if (!key.empty()) {
    auto found = table.caches.find(key);
    if (found != table.caches.end()) {
      if (auto live = found->second.lock()) return live;
    }
  }
  auto kv = TQKVStorage::initWithPath(path, modeForThreshold(inlineThreshold));
  if (!kv) return nullptr;
  auto cache = std::make_shared<TQDiskCache>(Private{}, path, inlineThreshold, std::move(kv));
  // The timer needs shared_from_this, so it can start only after make_shared has returned, not in
  // the constructor.
  cache->trimRecursively();
  ns::NotificationCenter::defaultCenter()->addObserver(cache, &TQDiskCache::willTerminateNotification,
                                                       kWillTerminateNotification);
  if (!key.empty()) {
    // Entries of dead caches are dropped whenever a new one is registered, so the table does not
    // keep growing with folders no longer in use.
    std::erase_if(table.caches, [](const auto& entry) { return entry.second.expired(); });
    table.caches[key] = cache;
  }
  return cache;
}

// No shared pointer to this object can be made any more at this point, so the observer is
// identified by its raw address.
TQDiskCache::~TQDiskCache() { ns::NotificationCenter::defaultCenter()->removeObserver(this); }

// Needs a live shared owner, so it must not be called from a constructor or the destructor.
std::weak_ptr<TQDiskCache> TQDiskCache::weakSelf() {
  return std::static_pointer_cast<TQDiskCache>(shared_from_this());
}

std::string TQDiskCache::description() const {
  std::string n = name();
  if (!n.empty()) {
    return ns::format("<%@: %p> (%@:%@)", className(), static_cast<const void*>(this), n, path_);
  }
  return ns::format("<%@: %p> (%@)", className(), static_cast<const void*>(this), path_);
}

std::string TQDiskCache::name() const {
  std::lock_guard lock(propertyLock_);
  return name_;
}

void TQDiskCache::setName(std::string name) {
  std::lock_guard lock(propertyLock_);
  name_ = std::move(name);
}

void TQDiskCache::setCustomArchiveBlock(ArchiveBlock block) {
  std::lock_guard lock(propertyLock_);
  customArchiveBlock_ = std::move(block);
}

void TQDiskCache::setCustomUnarchiveBlock(UnarchiveBlock block) {
  std::lock_guard lock(propertyLock_);
  customUnarchiveBlock_ = std::move(block);
}

void TQDiskCache::setCustomFileNameBlock(FileNameBlock block) {
  std::lock_guard lock(propertyLock_);
  customFileNameBlock_ = std::move(block);
}

bool TQDiskCache::errorLogsEnabled() {
  std::lock_guard lock(lock_);
  return kv_ ? kv_->errorLogsEnabled() : false;
}

void TQDiskCache::setErrorLogsEnabled(bool enabled) {
  std::lock_guard lock(lock_);
  if (kv_) kv_->setErrorLogsEnabled(enabled);
}

std::string TQDiskCache::filenameForKey(const std::string& key) {
  // The block is copied out and called after propertyLock_ is released, so a slow block does not
  // hold up the property setters.
  FileNameBlock block;
  {
    std::lock_guard lock(propertyLock_);
    block = customFileNameBlock_;
  }
  if (block) {
    std::string name = block(key);
    if (!name.empty()) return name;
  }
  // The hash has a fixed length and only hex digits, so a key with "/" or of great length still
  // gives a usable file name.
  return cc::md5Hex(key);
}

// ---------------------------------------------------------------------------------------------
// Synchronous operations

bool TQDiskCache::containsObjectForKey(const std::string& key) {
  if (key.empty()) return false;
  std::lock_guard lock(lock_);
  return kv_ && kv_->itemExistsForKey(key);
}

ns::Value TQDiskCache::objectForKey(const std::string& key) {
  std::optional<ns::Data> extendedData;
  return objectForKey(key, extendedData);
}

ns::Value TQDiskCache::objectForKey(const std::string& key, std::optional<ns::Data>& extendedData) {
  // Cleared first, so that the caller does not see old data on a miss or an early return.
  extendedData.reset();
  if (key.empty()) return {};
  std::optional<TQKVStorageItem> item;
  {
    // The lock covers only the fetch. Unarchiving can be slow or run a custom block, and other
    // threads can use the storage meanwhile.
    std::lock_guard lock(lock_);
    if (kv_) item = kv_->getItemForKey(key);
  }
  if (!item || !item->value) return {};

  UnarchiveBlock unarchive;
  {
    std::lock_guard lock(propertyLock_);
    unarchive = customUnarchiveBlock_;
  }
  ns::Value object;
  try {
    object = unarchive ? unarchive(*item->value) : ns::KeyedUnarchiver::unarchiveObjectWithData(*item->value);
  } catch (...) {
    // Bytes the unarchiver rejects are a miss, not a failure of the caller.
    object = ns::Value();
  }
  // For a value that is not an object the attaching does nothing, and the out parameter is the
  // only way the data reaches the caller. The move must stay last, since it empties the item.
  if (!object.isNil() && item->extendedData) {
    setExtendedData(item->extendedData, object);
    extendedData = std::move(item->extendedData);
  }
  return object;
}

void TQDiskCache::setObject(const ns::Value& object, const std::string& key) {
  setObject(object, key, getExtendedDataFromObject(object));
}

void TQDiskCache::setObject(const ns::Value& object, const std::string& key,
                            const std::optional<ns::Data>& extendedData) {
  if (key.empty()) return;
  if (object.isNil()) {
    removeObjectForKey(key);
    return;
  }
  ArchiveBlock archive;
  {
    std::lock_guard lock(propertyLock_);
    archive = customArchiveBlock_;
  }
  std::optional<ns::Data> value;
  // Archiving happens before lock_ is taken, so a large object does not block other users of the
  // storage.
  try {
    value = archive ? archive(object) : ns::KeyedArchiver::archivedDataWithRootObject(object);
  } catch (...) {
    value.reset();
  }
  // A failed, refused or empty archive stores nothing and leaves whatever the key already holds.
  if (!value || value->empty()) return;

  std::optional<std::string> filename;
  {
    std::lock_guard lock(lock_);
    if (!kv_) return;
    // With the default threshold an archive of 20480 bytes stays inline and one of 20481 gets a
    // file name. SQLite mode has no files, so no name is made there.
    if (kv_->type() != TQKVStorageMode::SQLite && value->size() > inlineThreshold_) {
      // Takes propertyLock_ while lock_ is held. Keep that order: no method here takes lock_ while
      // holding propertyLock_, which is what rules out a deadlock between the two.
      filename = filenameForKey(key);
    }
    kv_->saveItemWithKey(key, *value, filename, extendedData);
  }
}

void TQDiskCache::removeObjectForKey(const std::string& key) {
  if (key.empty()) return;
  std::lock_guard lock(lock_);
  if (kv_) kv_->removeItemForKey(key);
}

void TQDiskCache::removeAllObjects() {
  std::lock_guard lock(lock_);
  if (kv_) kv_->removeAllItems();
}

std::int64_t TQDiskCache::totalCount() {
  std::lock_guard lock(lock_);
  return kv_ ? kv_->getItemsCount() : 0;
}

std::int64_t TQDiskCache::totalCost() {
  std::lock_guard lock(lock_);
  return kv_ ? kv_->getItemsSize64() : 0;
}

// The public trims take lock_ and pass on to the Private ones. The mutex is not recursive, so code
// already holding it must call the Private versions directly.
void TQDiskCache::trimToCount(std::uint64_t count) {
  std::lock_guard lock(lock_);
  trimToCountPrivate(count);
}

void TQDiskCache::trimToCost(std::uint64_t cost) {
  std::lock_guard lock(lock_);
  trimToCostPrivate(cost);
}

void TQDiskCache::trimToAge(double age) {
  std::lock_guard lock(lock_);
  trimToAgePrivate(age);
}

// ---------------------------------------------------------------------------------------------
// Trims (the lock is held)

void TQDiskCache::trimToCostPrivate(std::uint64_t costLimit) {
  // The storage takes a 32-bit size, so a limit of INT32_MAX or more, the default included, trims
  // nothing instead of being cut down to a wrong number.
  if (!kv_ || costLimit >= static_cast<std::uint64_t>(INT32_MAX)) return;
  kv_->removeItemsToFitSize(static_cast<std::int32_t>(costLimit));
}

void TQDiskCache::trimToCountPrivate(std::uint64_t countLimit) {
  if (!kv_ || countLimit >= static_cast<std::uint64_t>(INT32_MAX)) return;
  kv_->removeItemsToFitCount(static_cast<std::int32_t>(countLimit));
}

void TQDiskCache::trimToAgePrivate(double ageLimit) {
  if (!kv_) return;
  // No item can satisfy an age of zero or less, so everything goes without a look at the clock.
  if (ageLimit <= 0) {
    kv_->removeAllItems();
    return;
  }
  double now = static_cast<double>(wallSeconds());
  // An age reaching back to the epoch or beyond cannot exclude anything; the default limit ends
  // here.
  if (ageLimit >= now) return;
  // At time 1000000 with an age of 3600 the cutoff is 996400, and items earlier than that are
  // removed.
  double cutoff = now - ageLimit;
  if (cutoff >= static_cast<double>(INT32_MAX)) return;
  kv_->removeItemsEarlierThanTime(static_cast<std::int32_t>(cutoff));
}

void TQDiskCache::trimToFreeDiskSpacePrivate(std::uint64_t targetFreeDiskSpace) {
  if (!kv_ || targetFreeDiskSpace == 0) return;
  std::int64_t total = kv_->getItemsSize64();
  // Covers both an empty cache and the negative answer of a failed size query.
  if (total <= 0) return;
  auto attributes = ns::FileManager::defaultManager().attributesOfFileSystemForPath(ns::homeDirectory());
  if (!attributes) return;
  // In 128 bits: a limit near the top of the unsigned range must not wrap.
  __int128 need = static_cast<__int128>(targetFreeDiskSpace) - static_cast<__int128>(attributes->freeSize);
  // With a target of 1000 bytes, 400 free and 2000 stored, need is 600 and the cache is trimmed to
  // 1400. If need exceeds what is stored, the cost becomes 0.
  if (need <= 0) return;
  __int128 cost = static_cast<__int128>(total) - need;
  if (cost < 0) cost = 0;
  trimToCostPrivate(static_cast<std::uint64_t>(cost));
}

// Each run schedules the next, and the chain ends by itself once the cache is gone, because the
// timer holds it only weakly. The interval is read when a wait is scheduled, so a new value takes
// effect after the wait already running.
void TQDiskCache::trimRecursively() {
  std::weak_ptr<TQDiskCache> weak = weakSelf();
  ns::DispatchQueue::global(ns::QueuePriority::Low)->after(ns::fromSeconds(autoTrimInterval_), [weak] {
    auto self = weak.lock();
    if (!self) return;
    // This only queues the trim, so the next wait starts without waiting for the storage work.
    self->trimInBackground();
    self->trimRecursively();
  });
}

void TQDiskCache::trimInBackground() {
  std::weak_ptr<TQDiskCache> weak = weakSelf();
  queue_->async([weak] {
    auto self = weak.lock();
    if (!self) return;
    // All four trims run under one hold of the lock, so no other operation sees the cache between
    // them. The limits are read here, when the task runs, not when it was queued.
    std::lock_guard lock(self->lock_);
    self->trimToCostPrivate(self->costLimit_);
    self->trimToCountPrivate(self->countLimit_);
    self->trimToAgePrivate(self->ageLimit_);
    self->trimToFreeDiskSpacePrivate(self->freeDiskSpaceLimit_);
  });
}

void TQDiskCache::willTerminateNotification(const ns::Notification&) { handleWillTerminate(); }

void TQDiskCache::handleWillTerminate() {
  std::shared_ptr<TQKVStorage> closing;
  {
    std::lock_guard lock(lock_);
    // Moving the pointer out makes later calls find no storage. The local reference is released
    // after the lock, so closing does not happen while lock_ is held.
    closing = std::move(kv_);
  }
}

// ---------------------------------------------------------------------------------------------
// Extended data

std::optional<ns::Data> TQDiskCache::getExtendedDataFromObject(const ns::Value& object) {
  ns::ObjectPtr target = object.asObject();
  if (!target) return std::nullopt;
  auto& table = extendedDataTable();
  std::lock_guard lock(table.mutex);
  // Looking up by a fresh weak_ptr works because it shares the control block of the one stored as
  // key.
  auto found = table.entries.find(std::weak_ptr<ns::Object>(target));
  if (found == table.entries.end()) return std::nullopt;
  return found->second;
}

void TQDiskCache::setExtendedData(const std::optional<ns::Data>& extendedData, const ns::Value& object) {
  ns::ObjectPtr target = object.asObject();
  if (!target) return;
  auto& table = extendedDataTable();
  std::lock_guard lock(table.mutex);
  std::weak_ptr<ns::Object> key(target);
  // Passing no data detaches what was attached before.
  if (!extendedData) {
    table.entries.erase(key);
    return;
  }
  table.entries[key] = *extendedData;
  // Sweeping at each insertion would cost a full pass every time. If 50 of 64 entries are still
  // alive, the next sweep comes at 100; if only 10 are, it comes at 64 again.
  if (table.entries.size() >= table.purgeAt) {
    std::erase_if(table.entries, [](const auto& entry) { return entry.first.expired(); });
    table.purgeAt = std::max<std::size_t>(64, table.entries.size() * 2);
  }
}

// ---------------------------------------------------------------------------------------------
// Block-based operations

void TQDiskCache::containsObjectForKey(const std::string& key,
                                       std::function<void(const std::string&, bool)> block) {
  if (!block) return;
  // The queue is concurrent, so separately queued calls may run in any order or overlap. A caller
  // that needs one to follow another must start it from the first one's block.
  queue_->async([weak = weakSelf(), key, block = std::move(block)] {
    auto self = weak.lock();
    bool contains = self && self->containsObjectForKey(key);
    block(key, contains);
  });
}

void TQDiskCache::objectForKey(const std::string& key,
                               std::function<void(const std::string&, const ns::Value&)> block) {
  if (!block) return;
  queue_->async([weak = weakSelf(), key, block = std::move(block)] {
    auto self = weak.lock();
    ns::Value object = self ? self->objectForKey(key) : ns::Value();
    block(key, object);
  });
}

void TQDiskCache::setObject(const ns::Value& object, const std::string& key, std::function<void()> block) {
  queue_->async([weak = weakSelf(), object, key, block = std::move(block)] {
    if (auto self = weak.lock()) self->setObject(object, key);
    // Runs even when the cache is gone or nothing was stored, so it marks the end of the attempt,
    // not its success.
    if (block) block();
  });
}

void TQDiskCache::removeObjectForKey(const std::string& key, std::function<void(const std::string&)> block) {
  queue_->async([weak = weakSelf(), key, block = std::move(block)] {
    if (auto self = weak.lock()) self->removeObjectForKey(key);
    if (block) block(key);
  });
}

void TQDiskCache::removeAllObjectsWithBlock(std::function<void()> block) {
  queue_->async([weak = weakSelf(), block = std::move(block)] {
    if (auto self = weak.lock()) self->removeAllObjects();
    if (block) block();
  });
}

void TQDiskCache::removeAllObjectsWithProgressBlock(std::function<void(int, int)> progress,
                                                    std::function<void(bool)> end) {
  queue_->async([weak = weakSelf(), progress = std::move(progress), end = std::move(end)] {
    auto self = weak.lock();
    if (!self) {
      if (end) end(true);
      return;
    }
    // Held for the whole removal, so other storage users wait until the storage call returns.
    std::lock_guard lock(self->lock_);
    if (!self->kv_) {
      // Closed at termination: say so rather than leave the caller waiting for an end.
      if (end) end(true);
      return;
    }
    self->kv_->removeAllItemsWithProgressBlock(progress, end);
  });
}

void TQDiskCache::totalCountWithBlock(std::function<void(std::int64_t)> block) {
  if (!block) return;
  queue_->async([weak = weakSelf(), block = std::move(block)] {
    auto self = weak.lock();
    // The count is complete and lock_ released before the block starts, so the block may call the
    // cache itself.
    block(self ? self->totalCount() : 0);
  });
}

void TQDiskCache::totalCostWithBlock(std::function<void(std::int64_t)> block) {
  if (!block) return;
  queue_->async([weak = weakSelf(), block = std::move(block)] {
    auto self = weak.lock();
    block(self ? self->totalCost() : 0);
  });
}

void TQDiskCache::trimToCount(std::uint64_t count, std::function<void()> block) {
  queue_->async([weak = weakSelf(), count, block = std::move(block)] {
    if (auto self = weak.lock()) self->trimToCount(count);
    if (block) block();
  });
}

void TQDiskCache::trimToCost(std::uint64_t cost, std::function<void()> block) {
  queue_->async([weak = weakSelf(), cost, block = std::move(block)] {
    if (auto self = weak.lock()) self->trimToCost(cost);
    if (block) block();
  });
}

void TQDiskCache::trimToAge(double age, std::function<void()> block) {
  // The cutoff is worked out from the clock when the task runs, so time spent in the queue moves
  // it forward.
  queue_->async([weak = weakSelf(), age, block = std::move(block)] {
    if (auto self = weak.lock()) self->trimToAge(age);
    if (block) block();
  });
}
