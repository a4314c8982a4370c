#include "platform/net/UrlCache.h"

namespace ns {
namespace {

std::mutex& sharedMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<UrlCache>& sharedSlot() {
  static std::shared_ptr<UrlCache> cache =
      std::make_shared<UrlCache>(4u << 20, 20u << 20, std::nullopt);
  return cache;
}

}  // namespace

UrlCache::UrlCache(std::uint64_t memoryCapacity, std::uint64_t diskCapacity,
                   std::optional<std::string> diskPath)
    : diskPath_(std::move(diskPath)), memoryCapacity_(memoryCapacity), diskCapacity_(diskCapacity) {}

std::shared_ptr<UrlCache> UrlCache::sharedURLCache() {
  std::lock_guard lock(sharedMutex());
  return sharedSlot();
}

void UrlCache::setSharedURLCache(std::shared_ptr<UrlCache> cache) {
  if (!cache) return;
  std::lock_guard lock(sharedMutex());
  sharedSlot() = std::move(cache);
}

std::uint64_t UrlCache::memoryCapacity() const {
  std::lock_guard lock(mutex_);
  return memoryCapacity_;
}

void UrlCache::setMemoryCapacity(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  memoryCapacity_ = bytes;
  trimLocked();
}

std::uint64_t UrlCache::diskCapacity() const {
  std::lock_guard lock(mutex_);
  return diskCapacity_;
}

void UrlCache::setDiskCapacity(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  diskCapacity_ = bytes;
}

std::uint64_t UrlCache::currentMemoryUsage() const {
  std::lock_guard lock(mutex_);
  return usage_;
}

std::string UrlCache::keyForRequest(const UrlRequest& request) const {
  if (!request.URL() || request.HTTPMethod() != "GET") return {};
  std::string key = request.URL()->absoluteString();
  auto hash = key.find('#');
  if (hash != std::string::npos) key.resize(hash);
  return key;
}

CachedUrlResponsePtr UrlCache::cachedResponseForRequest(const UrlRequest& request) {
  std::string key = keyForRequest(request);
  if (key.empty()) return nullptr;
  std::lock_guard lock(mutex_);
  auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  lru_.splice(lru_.begin(), lru_, it->second);
  return it->second->second;
}

void UrlCache::storeCachedResponse(CachedUrlResponsePtr response, const UrlRequest& request) {
  std::string key = keyForRequest(request);
  if (key.empty() || !response || response->storagePolicy() == UrlCacheStoragePolicy::NotAllowed) {
    return;
  }
  std::lock_guard lock(mutex_);
  if (response->data().size() > memoryCapacity_ / 20) return;
  if (auto it = index_.find(key); it != index_.end()) {
    usage_ -= it->second->second->data().size();
    lru_.erase(it->second);
    index_.erase(it);
  }
  usage_ += response->data().size();
  lru_.emplace_front(key, std::move(response));
  index_[key] = lru_.begin();
  trimLocked();
}

void UrlCache::removeCachedResponseForRequest(const UrlRequest& request) {
  std::string key = keyForRequest(request);
  std::lock_guard lock(mutex_);
  auto it = index_.find(key);
  if (it == index_.end()) return;
  usage_ -= it->second->second->data().size();
  lru_.erase(it->second);
  index_.erase(it);
}

void UrlCache::removeAllCachedResponses() {
  std::lock_guard lock(mutex_);
  lru_.clear();
  index_.clear();
  usage_ = 0;
}

void UrlCache::trimLocked() {
  while (usage_ > memoryCapacity_ && !lru_.empty()) {
    usage_ -= lru_.back().second->data().size();
    index_.erase(lru_.back().first);
    lru_.pop_back();
  }
}

}  // namespace ns
