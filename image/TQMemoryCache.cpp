/*
 * Keeps values in memory under string keys, in a dictionary whose entries are also linked from
 * most to least recently used. Reads and writes move an entry to the head, and trims by cost,
 * count or age take entries from the tail, all under one lock that also guards the totals and
 * release flags. What leaves the map is carried out of the locked section and then destroyed by
 * the caller or by a release bin on a queue. A timer repeats the trims while the cache lives, and
 * a memory warning or a move to the background can empty it.
 */
#include "image/TQMemoryCache.h"

#include <limits>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace {

}  // namespace

// One entry; the map owns it, the list links it.
struct TQMemoryCache::Node {
  Node* prev = nullptr;  // towards the head (more recently used)
  Node* next = nullptr;  // towards the tail
  // Must not change while the node is in the map: removeNode finds the entry through this text and
  // does not check that it was found.
  std::string key;
  ns::Value value;
  std::uint64_t cost = 0;
  // Seconds on the cache's clock at the last read or write; the age trim compares it with the
  // current time.
  double time = 0;
};

using NodePtr = TQMemoryCache::NodePtr;
using NodeDictionary = TQMemoryCache::NodeDictionary;

// The dictionary plus the most-to-least recently used list. Not thread-safe: used under the
// cache's lock only.
struct TQMemoryCache::LinkedMap {
  // Owns the nodes; head and tail only point into it, and both are null when it is empty.
  NodeDictionary dic;
  // Sum of the costs of the linked nodes; setObject adjusts it itself when it overwrites a node in
  // place.
  std::uint64_t totalCost = 0;
  std::uint64_t totalCount = 0;
  Node* head = nullptr;
  Node* tail = nullptr;
  // The release flags sit here so that a removal can copy them in the same locked section that
  // takes the entry out.
  bool releaseOnMainThread = false;
  bool releaseAsynchronously = true;

  // The node must be unlinked and its key absent: emplace inserts nothing for a key already there,
  // yet the list and totals would still take the node in.
  void insertNodeAtHead(NodePtr owned) {
    Node* node = owned.get();
    dic.emplace(std::string_view(node->key), std::move(owned));
    totalCost += node->cost;
    totalCount++;
    if (head) {
      node->next = head;
      head->prev = node;
      head = node;
    } else {
      head = tail = node;
    }
  }

  void bringNodeToHead(Node* node) {
    if (head == node) return;
    // A tail that is not the head has a predecessor, and a node that is neither has both
    // neighbours, so no link needs a null test here.
    if (tail == node) {
      tail = node->prev;
      tail->next = nullptr;
    } else {
      node->next->prev = node->prev;
      node->prev->next = node->next;
    }
    node->next = head;
    node->prev = nullptr;
    head->prev = node;
    head = node;
  }

  // Unlinks a node at any position and gives its ownership to the caller, who can destroy it after
  // unlocking. For a sole node both links are null, so head and tail become null too.
  NodePtr removeNode(Node* node) {
    auto found = dic.find(std::string_view(node->key));
    // Ownership is taken before the erase, which would otherwise destroy the node while its cost
    // and links are still needed below.
    NodePtr owned = std::move(found->second);
    dic.erase(found);
    totalCost -= node->cost;
    totalCount--;
    if (node->next) node->next->prev = node->prev;
    if (node->prev) node->prev->next = node->next;
    if (head == node) head = node->next;
    if (tail == node) tail = node->prev;
    node->prev = node->next = nullptr;
    return owned;
  }

  NodePtr removeTailNode() {
    // Null tells trimLoop that nothing is left to take.
    if (!tail) return nullptr;
    return removeNode(tail);
  }

  // Empties the map and hands back the old dictionary, for the caller to release.
  NodeDictionary removeAll() {
    totalCost = 0;
    totalCount = 0;
    head = tail = nullptr;
    // A swap hands over all entries at once, however many there are. They keep their links to one
    // another, but nothing follows those any more.
    NodeDictionary old;
    old.swap(dic);
    return old;
  }
};

// Removed entries waiting to be destroyed on one queue. One drain is in flight at a time, so a
// burst of evictions costs a single dispatch; off the main queue the drain lingers a little for
// more before it ends, so a steady stream of evictions does not wake a thread for each entry.
struct TQMemoryCache::ReleaseBin {
  ReleaseBin(ns::DispatchQueuePtr q, bool lingers) : queue(std::move(q)), linger(lingers) {}
  ns::DispatchQueuePtr queue;
  const bool linger;
  std::mutex mutex;
  std::vector<NodePtr> nodes;
  std::vector<NodeDictionary> dictionaries;
  // True from the moment a drain is queued until it finds the bin empty and ends; read and written
  // under the mutex.
  bool scheduled = false;

  // Takes whichever of the three holders is given and skips the null ones. The queued job holds
  // its own reference to the bin, so entries handed over by the cache's destructor are still
  // released after the cache is gone.
  static void add(const std::shared_ptr<ReleaseBin>& bin, NodePtr node, std::vector<NodePtr>* nodes,
                  NodeDictionary* dictionary) {
    bool dispatch;
    {
      std::lock_guard lock(bin->mutex);
      if (node) bin->nodes.push_back(std::move(node));
      if (nodes) {
        for (auto& n : *nodes) bin->nodes.push_back(std::move(n));
      }
      if (dictionary) bin->dictionaries.push_back(std::move(*dictionary));
      // Decided in the same locked section as the push. A drain clears the flag only under this
      // mutex with both vectors empty, so an added entry is either picked up by the running drain
      // or gets a new one.
      dispatch = !bin->scheduled;
      bin->scheduled = true;
    }
    if (dispatch) bin->queue->async([bin] { bin->drain(); });
  }

  void drain() {
    // Empty passes in a row before a lingering drain ends. After the last pass with work come
    // three sleeps of 100 microseconds, each followed by an empty pass; the third ends it, and new
    // work in between resets the count.
    constexpr int kIdleRounds = 3;
    int idle = 0;
    for (;;) {
      std::vector<NodePtr> dying;
      std::vector<NodeDictionary> dyingDictionaries;
      {
        std::lock_guard lock(mutex);
        // Swapping empties the bin in a moment, so threads adding entries do not wait for
        // destructors.
        dying.swap(nodes);
        dyingDictionaries.swap(dictionaries);
        bool empty = dying.empty() && dyingDictionaries.empty();
        // Without lingering the first empty pass ends the drain, and idle is not even counted.
        if (empty && (!linger || ++idle >= kIdleRounds)) {
          scheduled = false;
          return;
        }
        if (!empty) idle = 0;
      }
      // The entries die here, after the bin's lock is released.
      dying.clear();
      dyingDictionaries.clear();
      // The main queue's drain looks again at once, since a sleep here would stall the main
      // thread.
      if (!linger) continue;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
};

namespace {

constexpr const char* kMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";
constexpr const char* kDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";

std::shared_ptr<TQMemoryCache::ReleaseBin> lowPriorityBin() {
  return std::make_shared<TQMemoryCache::ReleaseBin>(ns::DispatchQueue::global(ns::QueuePriority::Low), true);
}

std::shared_ptr<TQMemoryCache::ReleaseBin> mainBin() {
  return std::make_shared<TQMemoryCache::ReleaseBin>(ns::DispatchQueue::main(), false);
}

}  // namespace

// Drops removed entries as the release flags say: on the main queue or a low-priority queue when
// asynchronous; on the main queue when only main-thread release is asked for and the caller is
// elsewhere; else at once (the caller's holder dies on return).
void TQMemoryCache::release(NodePtr node, std::vector<NodePtr>* nodes, NodeDictionary* dictionary,
                            bool asynchronously, bool onMainThread) {
  // If neither branch is taken, the node dies with this parameter and a vector or dictionary with
  // the caller's local. Callers must therefore have released lock_ before they come here.
  if (asynchronously) {
    ReleaseBin::add(onMainThread ? mainBin_ : lowBin_, std::move(node), nodes, dictionary);
  } else if (onMainThread && !ns::isMainThread()) {
    ReleaseBin::add(mainBin_, std::move(node), nodes, dictionary);
  }
}

// The acquire load pairs with the release store in refreshClock. The pointer must be set before
// the first call, which init sees to.
double TQMemoryCache::now() const { return ns::toSeconds(clock_.load(std::memory_order_acquire)->now().time_since_epoch()); }

void TQMemoryCache::refreshClock() {
  // Reading the process clock takes a lock shared by every thread; the cache keeps a plain
  // pointer to it and looks again at each trim. Every clock seen is kept alive, so the pointer
  // never dangles.
  auto current = ns::Clock::current();
  if (current.get() == clock_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(propertyLock_);
  // Stored before the pointer is published, so no thread can load a clock that is not yet kept
  // alive. Two threads that notice the same change may both add it, which costs only an extra
  // reference.
  clocksSeen_.push_back(current);
  clock_.store(current.get(), std::memory_order_release);
}

// All limits start at the largest value, so no trim removes anything until one is lowered.
TQMemoryCache::TQMemoryCache(Private)
    : lru_(std::make_unique<LinkedMap>()),
      queue_(ns::DispatchQueue::create("com.quillon.cache.memory")),
      lowBin_(lowPriorityBin()),
      mainBin_(mainBin()),
      countLimit_(std::numeric_limits<std::uint64_t>::max()),
      costLimit_(std::numeric_limits<std::uint64_t>::max()),
      ageLimit_(std::numeric_limits<double>::max()) {}

// The observers and the trim timer need a shared pointer to the cache, which does not exist yet
// inside the constructor, so they are set up here.
std::shared_ptr<TQMemoryCache> TQMemoryCache::init() {
  auto cache = std::make_shared<TQMemoryCache>(Private{});
  cache->refreshClock();
  auto center = ns::NotificationCenter::defaultCenter();
  center->addObserver(cache, &TQMemoryCache::memoryWarningNotification, kMemoryWarningNotification);
  center->addObserver(cache, &TQMemoryCache::enterBackgroundNotification, kDidEnterBackgroundNotification);
  cache->trimRecursively();
  return cache;
}

TQMemoryCache::~TQMemoryCache() {
  ns::NotificationCenter::defaultCenter()->removeObserver(this);
  NodeDictionary old;
  bool async;
  bool onMain;
  {
    std::lock_guard lock(lock_);
    // Taken out before lru_ dies, so that the release flags also hold for the last entries instead
    // of their dying with the map on this thread.
    old = lru_->removeAll();
    async = lru_->releaseAsynchronously;
    onMain = lru_->releaseOnMainThread;
  }
  if (!old.empty()) release(nullptr, nullptr, &old, async, onMain);
}

std::string TQMemoryCache::description() const {
  // Copied once, so the test and the output use the same name even if setName runs in between.
  std::string n = name();
  if (n.empty()) return ns::format("<%@: %p>", className(), static_cast<const void*>(this));
  return ns::format("<%@: %p> (%@)", className(), static_cast<const void*>(this), n);
}

std::string TQMemoryCache::name() const {
  std::lock_guard lock(propertyLock_);
  return name_;
}

void TQMemoryCache::setName(std::string name) {
  std::lock_guard lock(propertyLock_);
  name_ = std::move(name);
}

void TQMemoryCache::setDidReceiveMemoryWarningBlock(CacheBlock block) {
  std::lock_guard lock(propertyLock_);
  didReceiveMemoryWarningBlock_ = std::move(block);
}

void TQMemoryCache::setDidEnterBackgroundBlock(CacheBlock block) {
  std::lock_guard lock(propertyLock_);
  didEnterBackgroundBlock_ = std::move(block);
}

bool TQMemoryCache::releaseOnMainThread() const {
  std::lock_guard lock(lock_);
  return lru_->releaseOnMainThread;
}

void TQMemoryCache::setReleaseOnMainThread(bool flag) {
  std::lock_guard lock(lock_);
  lru_->releaseOnMainThread = flag;
}

bool TQMemoryCache::releaseAsynchronously() const {
  std::lock_guard lock(lock_);
  return lru_->releaseAsynchronously;
}

void TQMemoryCache::setReleaseAsynchronously(bool flag) {
  std::lock_guard lock(lock_);
  lru_->releaseAsynchronously = flag;
}

std::uint64_t TQMemoryCache::totalCount() const {
  std::lock_guard lock(lock_);
  return lru_->totalCount;
}

std::uint64_t TQMemoryCache::totalCost() const {
  std::lock_guard lock(lock_);
  return lru_->totalCost;
}

// Leaves the entry's time and place in the list alone, so a check does not protect it from
// eviction.
bool TQMemoryCache::containsObjectForKey(const std::string& key) const {
  if (key.empty()) return false;
  std::lock_guard lock(lock_);
  return lru_->dic.contains(std::string_view(key));
}

ns::Value TQMemoryCache::objectForKey(const std::string& key) {
  if (key.empty()) return {};
  double time = now();
  std::lock_guard lock(lock_);
  auto found = lru_->dic.find(std::string_view(key));
  if (found == lru_->dic.end()) return {};
  Node* node = found->second.get();
  node->time = time;
  lru_->bringNodeToHead(node);
  // The caller's value is made under the lock and stays usable if the entry is evicted right
  // afterwards.
  return node->value;
}

// A nil object removes the key, and an empty key is ignored. An insert adds one entry, so dropping
// one tail here answers it; getting below the cost limit may take many removals and is left to the
// queue.
void TQMemoryCache::setObject(const ns::Value& object, const std::string& key, std::uint64_t cost) {
  if (key.empty()) return;
  if (object.isNil()) {
    removeObjectForKey(key);
    return;
  }
  double time = now();
  ns::Value replaced;  // an overwritten value dies after the lock is released
  NodePtr dropped;
  bool async = true;
  bool onMain = false;
  bool overCost = false;
  {
    std::lock_guard lock(lock_);
    auto found = lru_->dic.find(std::string_view(key));
    if (found != lru_->dic.end()) {
      Node* node = found->second.get();
      // The old cost goes out before the new one comes in: with a total of 100, replacing a cost
      // of 30 by 50 gives 70, then 120.
      lru_->totalCost -= node->cost;
      lru_->totalCost += cost;
      node->cost = cost;
      node->time = time;
      // Moved to a local declared outside the locked block. It dies on the calling thread, since
      // the release flags apply to removed entries and not to overwritten values.
      replaced = std::move(node->value);
      node->value = object;
      lru_->bringNodeToHead(node);
    } else {
      auto node = std::make_unique<Node>();
      node->key = key;
      node->value = object;
      node->cost = cost;
      node->time = time;
      lru_->insertNodeAtHead(std::move(node));
    }
    overCost = lru_->totalCost > costLimit_;
    // With a limit of 3, a fourth key makes the count 4 and the tail leaves. With a limit of 0 and
    // an empty cache, the new entry itself is the tail and goes at once.
    if (lru_->totalCount > countLimit_) {
      dropped = lru_->removeTailNode();
      async = lru_->releaseAsynchronously;
      onMain = lru_->releaseOnMainThread;
    }
  }
  if (overCost) {
    // A weak pointer, so a waiting job does not keep the cache alive. The limit is read when the
    // job runs, and the trim checks the total again, so several queued jobs do no harm.
    std::weak_ptr<TQMemoryCache> weak = std::static_pointer_cast<TQMemoryCache>(shared_from_this());
    queue_->async([weak] {
      if (auto self = weak.lock()) self->trimToCost(self->costLimit_);
    });
  }
  if (dropped) release(std::move(dropped), nullptr, nullptr, async, onMain);
}

void TQMemoryCache::removeObjectForKey(const std::string& key) {
  if (key.empty()) return;
  NodePtr removed;
  bool async;
  bool onMain;
  {
    std::lock_guard lock(lock_);
    auto found = lru_->dic.find(std::string_view(key));
    if (found == lru_->dic.end()) return;
    removed = lru_->removeNode(found->second.get());
    async = lru_->releaseAsynchronously;
    onMain = lru_->releaseOnMainThread;
  }
  release(std::move(removed), nullptr, nullptr, async, onMain);
}

void TQMemoryCache::removeAllObjects() {
  NodeDictionary old;
  bool async;
  bool onMain;
  {
    std::lock_guard lock(lock_);
    old = lru_->removeAll();
    async = lru_->releaseAsynchronously;
    onMain = lru_->releaseOnMainThread;
  }
  if (!old.empty()) release(nullptr, nullptr, &old, async, onMain);
}

void TQMemoryCache::trimToCount(std::uint64_t count) {
  if (count == 0) {
    removeAllObjects();
    return;
  }
  trimToCountPrivate(count);
}

void TQMemoryCache::trimToCost(std::uint64_t cost) { trimToCostPrivate(cost); }

void TQMemoryCache::trimToAge(double age) { trimToAgePrivate(age); }

// What a trim took out of the map, to be released once the lock is no longer held.
struct TQMemoryCache::Trimmed {
  // Filled when the limit asks for an empty cache; otherwise the entries go into nodes, never into
  // both.
  NodeDictionary emptied;
  std::vector<NodePtr> nodes;
  bool async = true;
  bool onMain = false;
};

namespace {

using Trimmed = TQMemoryCache::Trimmed;

// The shape every trim shares: check under the lock, then take one tail node at a time without
// ever waiting for the lock (readers on the main thread must not stall behind a long trim).
template <class Emptied, class Fits>
Trimmed trimLoop(std::mutex& lock, TQMemoryCache::LinkedMap& lru, Emptied emptyWhen, Fits fits) {
  // Both predicates read the map, so they are called only with the lock held.
  Trimmed trimmed;
  {
    std::lock_guard guard(lock);
    if (emptyWhen()) {
      trimmed.emptied = lru.removeAll();
      trimmed.async = lru.releaseAsynchronously;
      trimmed.onMain = lru.releaseOnMainThread;
      return trimmed;
    }
    if (fits()) return trimmed;
  }
  bool finish = false;
  while (!finish) {
    // Each pass removes at most one node and unlocks, letting other threads in between. A failed
    // attempt, even a spurious one, costs only the sleep below.
    if (lock.try_lock()) {
      // Checked afresh on each pass, because others may change the totals meanwhile. With a cost
      // limit of 100, a total of 130 and tails costing 20 each, two passes give 110 and 90, and
      // the third ends the loop.
      NodePtr node = fits() ? nullptr : lru.removeTailNode();
      if (node) {
        trimmed.nodes.push_back(std::move(node));
      } else {
        finish = true;
      }
      trimmed.onMain = lru.releaseOnMainThread;
      lock.unlock();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Always off the trimming thread, whatever releaseAsynchronously says.
  trimmed.async = true;
  return trimmed;
}

}  // namespace

void TQMemoryCache::releaseTrimmed(Trimmed& trimmed) {
  if (!trimmed.emptied.empty()) release(nullptr, nullptr, &trimmed.emptied, trimmed.async, trimmed.onMain);
  if (!trimmed.nodes.empty()) release(nullptr, &trimmed.nodes, nullptr, trimmed.async, trimmed.onMain);
}

void TQMemoryCache::trimToCostPrivate(std::uint64_t costLimit) {
  refreshClock();
  LinkedMap& lru = *lru_;
  // Zero needs its own test: a total of 0 would already fit, and entries that cost nothing would
  // stay, whereas a limit of 0 must empty the cache.
  Trimmed trimmed = trimLoop(
      lock_, lru, [&] { return costLimit == 0; }, [&] { return lru.totalCost <= costLimit; });
  releaseTrimmed(trimmed);
}

void TQMemoryCache::trimToCountPrivate(std::uint64_t countLimit) {
  refreshClock();
  LinkedMap& lru = *lru_;
  Trimmed trimmed = trimLoop(
      lock_, lru, [&] { return countLimit == 0; }, [&] { return lru.totalCount <= countLimit; });
  releaseTrimmed(trimmed);
}

void TQMemoryCache::trimToAgePrivate(double ageLimit) {
  refreshClock();
  // Read once for the whole trim; an entry touched later has a newer time, gives a negative age
  // and fits.
  double time = now();
  LinkedMap& lru = *lru_;
  // Reads and writes both renew the time and move the entry to the head, so only the tail needs
  // testing. At time 1000 with a limit of 60, tails from 900 and 930 go and one from 950 stays.
  // The null test covers an empty list.
  Trimmed trimmed = trimLoop(
      lock_, lru, [&] { return ageLimit <= 0; },
      [&] { return !lru.tail || time - lru.tail->time <= ageLimit; });
  releaseTrimmed(trimmed);
}

// Each run schedules the next, so the first trim comes one interval after init and a changed
// interval counts from the next round. The weak pointer lets the cache die, which ends the chain.
void TQMemoryCache::trimRecursively() {
  std::weak_ptr<TQMemoryCache> weak = std::static_pointer_cast<TQMemoryCache>(shared_from_this());
  ns::DispatchQueue::global(ns::QueuePriority::Low)
      ->after(ns::fromSeconds(autoTrimInterval_), [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Only queues the trims, so the next interval does not wait for them to finish.
        self->trimInBackground();
        self->trimRecursively();
      });
}

void TQMemoryCache::trimInBackground() {
  std::weak_ptr<TQMemoryCache> weak = std::static_pointer_cast<TQMemoryCache>(shared_from_this());
  queue_->async([weak] {
    // This strong reference keeps the cache alive through all three trims; if it is the last one,
    // the destructor runs here on the queue.
    auto self = weak.lock();
    if (!self) return;
    self->trimToCostPrivate(self->costLimit_);
    self->trimToCountPrivate(self->countLimit_);
    self->trimToAgePrivate(self->ageLimit_);
  });
}

void TQMemoryCache::memoryWarningNotification(const ns::Notification&) { handleMemoryWarning(); }

void TQMemoryCache::enterBackgroundNotification(const ns::Notification&) { handleEnterBackground(); }

void TQMemoryCache::handleMemoryWarning() {
  CacheBlock block;
  {
    std::lock_guard lock(propertyLock_);
    // Copied so that it runs without the lock, which the block would need itself to read the name
    // or set another block.
    block = didReceiveMemoryWarningBlock_;
  }
  if (block) block(*this);
  // Comes after the block, which can therefore still read the entries.
  if (removeAllOnMemoryWarning_) removeAllObjects();
}

void TQMemoryCache::handleEnterBackground() {
  CacheBlock block;
  {
    std::lock_guard lock(propertyLock_);
    block = didEnterBackgroundBlock_;
  }
  // Same order as for a memory warning: the block runs unlocked and before any emptying.
  if (block) block(*this);
  if (removeAllOnBackground_) removeAllObjects();
}
