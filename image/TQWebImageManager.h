// Turns a URL and option bits into a request and one TQWebImageOperation, and hands it to its
// operation queue (or starts it at once without one). Holds the request settings every load
// shares (timeout, headers, credential, cache key rule) and counts running loads into the
// status-bar activity indicator. Not the loader itself (see TQWebImageOperation).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "image/TQImageCache.h"
#include "image/TQWebImageOperation.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Url.h"

class TQWebImageManager : public ns::Object {
 public:
  using Ptr = std::shared_ptr<TQWebImageManager>;
  using Headers = std::map<std::string, std::string>;
  using HeadersFilter = std::function<Headers(const ns::Url& url, const Headers& headers)>;
  using CacheKeyFilter = std::function<std::string(const ns::Url& url)>;

  // The shared image cache and a new operation queue.
  static Ptr sharedManager();
  static Ptr initWithCache(TQImageCache::Ptr cache, ns::OperationQueuePtr queue);
  std::string className() const override { return "TQWebImageManager"; }

  // The operation made for the URL (already queued or started), nullptr when none could be made.
  TQWebImageOperation::Ptr requestImageWithURL(const std::optional<ns::Url>& url,
                                               TQImageLoadOptions options,
                                               TQImageLoadProgress progress,
                                               TQImageLoadTransform transform,
                                               TQImageLoadCompletion completion);
  // nullopt for a missing or empty URL.
  std::optional<Headers> headersForURL(const std::optional<ns::Url>& url) const;
  std::optional<std::string> cacheKeyForURL(const std::optional<ns::Url>& url) const;

  TQImageCache::Ptr cache() const;
  void setCache(TQImageCache::Ptr cache);
  ns::OperationQueuePtr queue() const;
  void setQueue(ns::OperationQueuePtr queue);
  TQImageLoadTransform sharedTransformBlock() const;
  void setSharedTransformBlock(TQImageLoadTransform transform);
  double timeout() const;
  void setTimeout(double seconds);
  std::optional<std::string> username() const;
  void setUsername(std::optional<std::string> username);
  std::optional<std::string> password() const;
  void setPassword(std::optional<std::string> password);
  Headers headers() const;
  void setHeaders(Headers headers);
  void setHeadersFilter(HeadersFilter filter);
  void setCacheKeyFilter(CacheKeyFilter filter);

  // The count of running loads shown by the status-bar indicator; changed on the main thread, and
  // the indicator follows the last change within 1/30 s.
  static void incrementNetworkActivityCount();
  static void decrementNetworkActivityCount();
  static std::int64_t currentNetworkActivityCount();

  struct Private {};
  TQWebImageManager(Private, TQImageCache::Ptr cache, ns::OperationQueuePtr queue);

 private:
  static void changeNetworkActivityCount(std::int64_t delta);

  mutable std::mutex lock_;
  TQImageCache::Ptr cache_;
  ns::OperationQueuePtr queue_;
  TQImageLoadTransform sharedTransformBlock_;
  double timeout_ = 15;
  std::optional<std::string> username_, password_;
  Headers headers_{{"Accept", "image/*;q=0.8"}};
  HeadersFilter headersFilter_;
  CacheKeyFilter cacheKeyFilter_;
};
