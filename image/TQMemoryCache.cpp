#include "image/TQMemoryCache.h"

#include <limits>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"

namespace {

double mediaNow() { return ns::toSeconds(ns::Clock::current()->now().time_since_epoch()); }

}  // namespace

// One entry; the map owns it, the list links it.
struct TQMemoryCache::Node {
  Node* prev = nullptr;  // towards the head (more recently used)
  Node* next = nullptr;  // towards the tail
  std::string key;
  ns::Value value;
  std::uint64_t cost = 0;
  double time = 0;
};

using NodePtr = std::unique_ptr<TQMemoryCache::Node>;
// Keyed by views of the nodes' own keys, so each key is stored once.
using NodeDictionary = std::unordered_map<std::string_view, NodePtr>;

// The dictionary plus the most-to-least recently used list. Not thread-safe: used under the
// cache's lock only.
struct TQMemoryCache::LinkedMap {
  NodeDictionary dic;
  std::uint64_t totalCost = 0;
  std::uint64_t totalCount = 0;
  Node* head = nullptr;
  Node* tail = nullptr;
  bool releaseOnMainThread = false;
  bool releaseAsynchronously = true;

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

  NodePtr removeNode(Node* node) {
    auto found = dic.find(std::string_view(node->key));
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
    if (!tail) return nullptr;
    return removeNode(tail);
  }

  // Empties the map and hands back the old dictionary, for the caller to release.
  NodeDictionary removeAll() {
    totalCost = 0;
    totalCount = 0;
    head = tail = nullptr;
    NodeDictionary old;
    old.swap(dic);
    return old;
  }
};

namespace {

// Drops whatever `holder` keeps alive as the release flags say: on the main queue or a
// low-priority queue when asynchronous; on the main queue when only main-thread release is asked
// for and the caller is elsewhere; else at once.
template <class Holder>
void release(Holder&& holder, bool asynchronously, bool onMainThread) {
  if (asynchronously) {
    auto queue = onMainThread ? ns::DispatchQueue::main() : ns::DispatchQueue::global(ns::QueuePriority::Low);
    queue->async([held = std::make_shared<std::decay_t<Holder>>(std::move(holder))]() mutable { held.reset(); });
  } else if (onMainThread && !ns::isMainThread()) {
    ns::DispatchQueue::main()->async(
        [held = std::make_shared<std::decay_t<Holder>>(std::move(holder))]() mutable { held.reset(); });
  }
  // Otherwise `holder` dies with the caller's copy.
}

}  // namespace

TQMemoryCache::TQMemoryCache(Private)
    : lru_(std::make_unique<LinkedMap>()),
      queue_(ns::DispatchQueue::create("com.quillon.cache.memory")),
      countLimit_(std::numeric_limits<std::uint64_t>::max()),
      costLimit_(std::numeric_limits<std::uint64_t>::max()),
      ageLimit_(std::numeric_limits<double>::max()) {}

std::shared_ptr<TQMemoryCache> TQMemoryCache::init() {
  auto cache = std::make_shared<TQMemoryCache>(Private{});
  cache->trimRecursively();
  return cache;
}

TQMemoryCache::~TQMemoryCache() {
  NodeDictionary old;
  bool async;
  bool onMain;
  {
    std::lock_guard lock(lock_);
    old = lru_->removeAll();
    async = lru_->releaseAsynchronously;
    onMain = lru_->releaseOnMainThread;
  }
  if (!old.empty()) release(std::move(old), async, onMain);
}

std::string TQMemoryCache::description() const {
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

bool TQMemoryCache::containsObjectForKey(const std::string& key) const {
  if (key.empty()) return false;
  std::lock_guard lock(lock_);
  return lru_->dic.contains(std::string_view(key));
}

ns::Value TQMemoryCache::objectForKey(const std::string& key) {
  if (key.empty()) return {};
  double now = mediaNow();
  std::lock_guard lock(lock_);
  auto found = lru_->dic.find(std::string_view(key));
  if (found == lru_->dic.end()) return {};
  Node* node = found->second.get();
  node->time = now;
  lru_->bringNodeToHead(node);
  return node->value;
}

void TQMemoryCache::setObject(const ns::Value& object, const std::string& key, std::uint64_t cost) {
  if (key.empty()) return;
  if (object.isNil()) {
    removeObjectForKey(key);
    return;
  }
  double now = mediaNow();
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
      lru_->totalCost -= node->cost;
      lru_->totalCost += cost;
      node->cost = cost;
      node->time = now;
      replaced = std::move(node->value);
      node->value = object;
      lru_->bringNodeToHead(node);
    } else {
      auto node = std::make_unique<Node>();
      node->key = key;
      node->value = object;
      node->cost = cost;
      node->time = now;
      lru_->insertNodeAtHead(std::move(node));
    }
    overCost = lru_->totalCost > costLimit_;
    if (lru_->totalCount > countLimit_) {
      dropped = lru_->removeTailNode();
      async = lru_->releaseAsynchronously;
      onMain = lru_->releaseOnMainThread;
    }
  }
  if (overCost) {
    std::weak_ptr<TQMemoryCache> weak = std::static_pointer_cast<TQMemoryCache>(shared_from_this());
    queue_->async([weak] {
      if (auto self = weak.lock()) self->trimToCost(self->costLimit_);
    });
  }
  if (dropped) release(std::move(dropped), async, onMain);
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
  release(std::move(removed), async, onMain);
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
  if (!old.empty()) release(std::move(old), async, onMain);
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

namespace {

// The shape every trim shares: check under the lock, then take one tail node at a time without
// ever waiting for the lock (readers on the main thread must not stall behind a long trim).
template <class Emptied, class Fits>
void trimLoop(std::mutex& lock, TQMemoryCache::LinkedMap& lru, Emptied emptyWhen, Fits fits) {
  NodeDictionary emptied;
  bool async = true;
  bool onMain = false;
  {
    std::lock_guard guard(lock);
    if (emptyWhen()) {
      emptied = lru.removeAll();
      async = lru.releaseAsynchronously;
      onMain = lru.releaseOnMainThread;
    } else if (fits()) {
      return;
    }
  }
  if (!emptied.empty()) {
    release(std::move(emptied), async, onMain);
    return;
  }
  if (emptyWhen()) return;

  std::vector<NodePtr> holder;
  bool finish = false;
  while (!finish) {
    if (lock.try_lock()) {
      if (!fits()) {
        NodePtr node = lru.removeTailNode();
        if (node) {
          holder.push_back(std::move(node));
        } else {
          finish = true;
        }
      } else {
        finish = true;
      }
      onMain = lru.releaseOnMainThread;
      lock.unlock();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Always off the trimming thread, whatever releaseAsynchronously says.
  if (!holder.empty()) release(std::move(holder), true, onMain);
}

}  // namespace

void TQMemoryCache::trimToCostPrivate(std::uint64_t costLimit) {
  LinkedMap& lru = *lru_;
  trimLoop(
      lock_, lru, [&] { return costLimit == 0; }, [&] { return lru.totalCost <= costLimit; });
}

void TQMemoryCache::trimToCountPrivate(std::uint64_t countLimit) {
  LinkedMap& lru = *lru_;
  trimLoop(
      lock_, lru, [&] { return countLimit == 0; }, [&] { return lru.totalCount <= countLimit; });
}

void TQMemoryCache::trimToAgePrivate(double ageLimit) {
  double now = mediaNow();
  LinkedMap& lru = *lru_;
  trimLoop(
      lock_, lru, [&] { return ageLimit <= 0; },
      [&] { return !lru.tail || now - lru.tail->time <= ageLimit; });
}

void TQMemoryCache::trimRecursively() {
  std::weak_ptr<TQMemoryCache> weak = std::static_pointer_cast<TQMemoryCache>(shared_from_this());
  ns::DispatchQueue::global(ns::QueuePriority::Low)
      ->after(ns::fromSeconds(autoTrimInterval_), [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->trimInBackground();
        self->trimRecursively();
      });
}

void TQMemoryCache::trimInBackground() {
  std::weak_ptr<TQMemoryCache> weak = std::static_pointer_cast<TQMemoryCache>(shared_from_this());
  queue_->async([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->trimToCostPrivate(self->costLimit_);
    self->trimToCountPrivate(self->countLimit_);
    self->trimToAgePrivate(self->ageLimit_);
  });
}

void TQMemoryCache::handleMemoryWarning() {
  CacheBlock block;
  {
    std::lock_guard lock(propertyLock_);
    block = didReceiveMemoryWarningBlock_;
  }
  if (block) block(*this);
  if (removeAllOnMemoryWarning_) removeAllObjects();
}

void TQMemoryCache::handleEnterBackground() {
  CacheBlock block;
  {
    std::lock_guard lock(propertyLock_);
    block = didEnterBackgroundBlock_;
  }
  if (block) block(*this);
  if (removeAllOnBackground_) removeAllObjects();
}
