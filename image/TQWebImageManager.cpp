/*
 * Builds one image load from a URL: request, headers, cache key, transform and credential are
 * gathered from the shared settings and bound into an operation, which is queued or started on the
 * spot. The settings sit behind one non-recursive lock that is taken briefly for each read, so a
 * load keeps the values it read and later changes reach only later loads. Separately, a
 * process-wide count of running loads is kept on the main thread and drives the status-bar
 * indicator through a short one-shot timer.
 */
#include "image/TQWebImageManager.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextUtils.h"
#include "platform/uikit/Application.h"

namespace {

// The activity count and its pending one-shot timer; touched on the main thread only.
struct NetworkIndicatorInfo {
  std::int64_t count = 0;
  std::optional<ns::RunLoop::TimerId> timer;
};
NetworkIndicatorInfo& indicatorInfo() {
  static auto* info = new NetworkIndicatorInfo;
  return *info;
}
// Copy of the main-thread count that other threads can read at once. It lags while a change made
// on another thread still waits for the main queue.
std::atomic<std::int64_t> publishedCount{0};

}  // namespace

TQWebImageManager::Ptr TQWebImageManager::sharedManager() {
  // Allocated once and not freed, so loads still running at process exit do not meet a destroyed
  // manager.
  static auto* manager =
      new Ptr(initWithCache(TQImageCache::sharedCache(), ns::OperationQueue::create()));
  return *manager;
}

TQWebImageManager::Ptr TQWebImageManager::initWithCache(TQImageCache::Ptr cache,
                                                        ns::OperationQueuePtr queue) {
  return std::make_shared<TQWebImageManager>(Private{}, std::move(cache), std::move(queue));
}

TQWebImageManager::TQWebImageManager(Private, TQImageCache::Ptr cache, ns::OperationQueuePtr queue)
    : cache_(std::move(cache)), queue_(std::move(queue)) {}

TQWebImageOperation::Ptr TQWebImageManager::requestImageWithURL(const std::optional<ns::Url>& url,
                                                                TQImageLoadOptions options,
                                                                TQImageLoadProgress progress,
                                                                TQImageLoadTransform transform,
                                                                TQImageLoadCompletion completion) {
  ns::UrlRequest request(url);
  request.setTimeoutInterval(timeout());
  request.setHTTPShouldHandleCookies((options & TQImageLoadSendCookies) != 0);
  ns::HttpHeaders fields;
  if (auto headers = headersForURL(url)) {
    for (const auto& [name, value] : *headers) fields.set(name, value);
  }
  request.setAllHTTPHeaderFields(std::move(fields));
  request.setHTTPShouldUsePipelining(true);
  request.setCachePolicy((options & TQImageLoadUseSystemURLCache)
                             ? ns::UrlRequestCachePolicy::UseProtocolCachePolicy
                             : ns::UrlRequestCachePolicy::ReloadIgnoringLocalCacheData);
  // A transform passed with the request wins; the shared one only fills the gap.
  if (!transform) transform = sharedTransformBlock();
  auto operation = TQWebImageOperation::initWithRequest(
      request, options, cache(), cacheKeyForURL(url), std::move(progress), std::move(transform),
      std::move(completion));
  if (!operation) return nullptr;
  {
    // Reads the fields directly, since username() would lock lock_ a second time on this thread.
    // The credential has to be in place before the operation is queued, because a challenge may
    // arrive once it runs.
    std::lock_guard guard(lock_);
    if (username_ && password_)
      operation->setCredential(ns::UrlCredential::credentialWithUser(*username_, *password_));
  }
  // queue() hands back its own reference, so a setQueue on another thread cannot take the queue
  // away between the test and the call. Without a queue the load starts on the caller's thread.
  if (auto q = queue()) {
    q->addOperation(operation);
  } else {
    operation->start();
  }
  return operation;
}

std::optional<TQWebImageManager::Headers> TQWebImageManager::headersForURL(
    const std::optional<ns::Url>& url) const {
  if (!url || url->absoluteString().empty()) return std::nullopt;
  std::lock_guard guard(lock_);
  // The filter runs under lock_, so it must not call this manager's locking accessors. Its result
  // replaces the shared headers for this request.
  if (headersFilter_) return headersFilter_(*url, headers_);
  return headers_;
}

std::optional<std::string> TQWebImageManager::cacheKeyForURL(
    const std::optional<ns::Url>& url) const {
  if (!url || url->absoluteString().empty()) return std::nullopt;
  std::lock_guard guard(lock_);
  // Also runs under lock_, with the same restriction. URLs that are given the same key share a
  // cache entry.
  if (cacheKeyFilter_) return cacheKeyFilter_(*url);
  return url->absoluteString();
}

TQImageCache::Ptr TQWebImageManager::cache() const {
  std::lock_guard guard(lock_);
  return cache_;
}
void TQWebImageManager::setCache(TQImageCache::Ptr cache) {
  std::lock_guard guard(lock_);
  cache_ = std::move(cache);
}
ns::OperationQueuePtr TQWebImageManager::queue() const {
  std::lock_guard guard(lock_);
  return queue_;
}
void TQWebImageManager::setQueue(ns::OperationQueuePtr queue) {
  std::lock_guard guard(lock_);
  queue_ = std::move(queue);
}
TQImageLoadTransform TQWebImageManager::sharedTransformBlock() const {
  std::lock_guard guard(lock_);
  return sharedTransformBlock_;
}
void TQWebImageManager::setSharedTransformBlock(TQImageLoadTransform transform) {
  std::lock_guard guard(lock_);
  sharedTransformBlock_ = std::move(transform);
}
double TQWebImageManager::timeout() const {
  std::lock_guard guard(lock_);
  return timeout_;
}
void TQWebImageManager::setTimeout(double seconds) {
  std::lock_guard guard(lock_);
  timeout_ = seconds;
}
std::optional<std::string> TQWebImageManager::username() const {
  std::lock_guard guard(lock_);
  return username_;
}
void TQWebImageManager::setUsername(std::optional<std::string> username) {
  std::lock_guard guard(lock_);
  username_ = std::move(username);
}
std::optional<std::string> TQWebImageManager::password() const {
  std::lock_guard guard(lock_);
  return password_;
}
void TQWebImageManager::setPassword(std::optional<std::string> password) {
  std::lock_guard guard(lock_);
  password_ = std::move(password);
}
TQWebImageManager::Headers TQWebImageManager::headers() const {
  std::lock_guard guard(lock_);
  return headers_;
}
void TQWebImageManager::setHeaders(Headers headers) {
  std::lock_guard guard(lock_);
  headers_ = std::move(headers);
}
void TQWebImageManager::setHeadersFilter(HeadersFilter filter) {
  std::lock_guard guard(lock_);
  headersFilter_ = std::move(filter);
}
void TQWebImageManager::setCacheKeyFilter(CacheKeyFilter filter) {
  std::lock_guard guard(lock_);
  cacheKeyFilter_ = std::move(filter);
}

void TQWebImageManager::changeNetworkActivityCount(std::int64_t delta) {
  // An app extension has no application object to show the indicator.
  if (auto bundle = ns::Bundle::mainBundle(); bundle && bundle->isAppExtension()) return;
  auto change = [delta] {
    auto& info = indicatorInfo();
    info.count += delta;
    publishedCount = info.count;
    auto loop = ns::RunLoop::main();
    // Each change replaces the pending timer. A load that starts and ends within 1/30 s takes the
    // count through 0, 1, 0, and only the last timer fires, with visible false, so the indicator
    // does not flicker.
    if (info.timer) loop->cancelTimer(*info.timer);
    bool visible = info.count > 0;
    // Only the last change within 1/30 s reaches the status bar.
    info.timer = loop->addTimer(
        ns::addSaturating(ns::Clock::current()->now(), ns::fromSeconds(1.0 / 30)), [visible] {
          auto app = ui::Application::sharedApplication();
          if (app->networkActivityIndicatorVisible != visible)
            app->networkActivityIndicatorVisible = visible;
          // This timer has fired, so its id is dropped; otherwise the next change would try to
          // cancel it.
          indicatorInfo().timer.reset();
        });
  };
  if (ns::isMainThread()) {
    change();
  } else {
    ns::dispatchMain(change);
  }
}

void TQWebImageManager::incrementNetworkActivityCount() { changeNetworkActivityCount(1); }
void TQWebImageManager::decrementNetworkActivityCount() { changeNetworkActivityCount(-1); }
std::int64_t TQWebImageManager::currentNetworkActivityCount() { return publishedCount.load(); }
