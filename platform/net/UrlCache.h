// Responses kept for reuse: GET responses with their bodies, in memory up to the memory capacity
// and in an SQLite database ("Cache.db" in the disk path's folder; a relative path lies under the
// app's Caches) up to the disk capacity, least recently used first out in both. A body above a
// twentieth of a capacity is not kept in that store; "in memory only" responses never reach the
// disk. A lookup that misses memory reads the disk and keeps the entry in memory again. A cache
// without a disk path, or whose database cannot be opened, keeps memory only. The process has one
// shared cache that sessions and connections store into and answer "return cache data" policies
// from; a subclass may key entries its own way. Not an HTTP cache validator (no revalidation, no
// expiry).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Object.h"
#include "platform/net/UrlRequest.h"
#include "platform/net/UrlResponse.h"

namespace ns {

enum class UrlCacheStoragePolicy { Allowed = 0, AllowedInMemoryOnly = 1, NotAllowed = 2 };

class CachedUrlResponse : public Object {
 public:
  CachedUrlResponse(UrlResponsePtr response, Data data,
                    UrlCacheStoragePolicy policy = UrlCacheStoragePolicy::Allowed)
      : response_(std::move(response)), data_(std::move(data)), policy_(policy) {}
  std::string className() const override { return "NSCachedURLResponse"; }

  const UrlResponsePtr& response() const { return response_; }
  const Data& data() const { return data_; }
  UrlCacheStoragePolicy storagePolicy() const { return policy_; }

 private:
  UrlResponsePtr response_;
  Data data_;
  UrlCacheStoragePolicy policy_;
};

using CachedUrlResponsePtr = std::shared_ptr<const CachedUrlResponse>;

class UrlCache : public Object {
 public:
  UrlCache(std::uint64_t memoryCapacity, std::uint64_t diskCapacity,
           std::optional<std::string> diskPath);
  std::string className() const override { return "NSURLCache"; }

  // 4 MiB in memory, 20 MiB on disk, until replaced.
  static std::shared_ptr<UrlCache> sharedURLCache();
  static void setSharedURLCache(std::shared_ptr<UrlCache> cache);

  std::uint64_t memoryCapacity() const;
  void setMemoryCapacity(std::uint64_t bytes);  // shrinking evicts at once
  std::uint64_t diskCapacity() const;
  void setDiskCapacity(std::uint64_t bytes);
  const std::optional<std::string>& diskPath() const { return diskPath_; }
  std::uint64_t currentMemoryUsage() const;
  std::uint64_t currentDiskUsage() const;
  // The largest body either store takes.
  std::uint64_t maximumCachedBodySize() const;
  ~UrlCache() override;

  // Nullptr when nothing is kept for the request.
  virtual CachedUrlResponsePtr cachedResponseForRequest(const UrlRequest& request);
  // Only GET requests are kept; "not allowed" responses and oversized bodies are ignored.
  virtual void storeCachedResponse(CachedUrlResponsePtr response, const UrlRequest& request);
  virtual void removeCachedResponseForRequest(const UrlRequest& request);
  virtual void removeAllCachedResponses();

 protected:
  // The entry key: the URL without its fragment; empty for requests that are never cached.
  virtual std::string keyForRequest(const UrlRequest& request) const;

 private:
  void trimLocked();
  void keepInMemoryLocked(const std::string& key, CachedUrlResponsePtr response);
  void forgetInMemoryLocked(const std::string& key);
  struct Disk;

  const std::optional<std::string> diskPath_;
  std::unique_ptr<Disk> disk_;  // under mutex_
  mutable std::mutex mutex_;
  std::uint64_t memoryCapacity_;
  std::uint64_t diskCapacity_;
  std::uint64_t usage_ = 0;
  std::list<std::pair<std::string, CachedUrlResponsePtr>> lru_;  // most recent first
  std::map<std::string, std::list<std::pair<std::string, CachedUrlResponsePtr>>::iterator> index_;
};

}  // namespace ns
