// One image load: memory level, then disk level, then the network on the loader's own run-loop
// thread; decoding on one of a few serial decode queues; storing in the image cache; and exactly
// one final report (image or error, or cancelled) through the completion, possibly after partial
// images. Also the process-wide loader state: the network thread, the decode queues and the set of
// URLs that failed for good. Not a view helper (see the setters) and not a request builder (see
// TQWebImageManager).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "image/TQImageCache.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Operation.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Url.h"
#include "platform/net/UrlAuthenticationChallenge.h"
#include "platform/net/UrlConnection.h"
#include "platform/net/UrlRequest.h"
#include "platform/uikit/Image.h"

class TQImageDecoder;

using TQImageLoadOptions = std::uint64_t;
inline constexpr TQImageLoadOptions TQImageLoadShowActivityIndicator = 0x1;
inline constexpr TQImageLoadOptions TQImageLoadShowPartial = 0x2;
inline constexpr TQImageLoadOptions TQImageLoadShowPartialBlurred = 0x4;
inline constexpr TQImageLoadOptions TQImageLoadUseSystemURLCache = 0x8;
inline constexpr TQImageLoadOptions TQImageLoadTrustAnyServer = 0x10;
inline constexpr TQImageLoadOptions TQImageLoadKeepRunningInBackground = 0x20;
inline constexpr TQImageLoadOptions TQImageLoadSendCookies = 0x40;
inline constexpr TQImageLoadOptions TQImageLoadSkipCacheLookup = 0x80;
inline constexpr TQImageLoadOptions TQImageLoadMemoryCacheOnly = 0x100;
inline constexpr TQImageLoadOptions TQImageLoadNoPlaceholder = 0x200;
inline constexpr TQImageLoadOptions TQImageLoadNoPredecode = 0x400;
inline constexpr TQImageLoadOptions TQImageLoadFirstFrameOnly = 0x800;
inline constexpr TQImageLoadOptions TQImageLoadFadeIn = 0x1000;
inline constexpr TQImageLoadOptions TQImageLoadDoNotSetImage = 0x2000;
inline constexpr TQImageLoadOptions TQImageLoadRememberFailedURLs = 0x4000;

using TQImageSource = std::uint64_t;
inline constexpr TQImageSource TQImageSourceNone = 0;
inline constexpr TQImageSource TQImageSourceMemoryCacheFast = 1;
inline constexpr TQImageSource TQImageSourceMemoryCache = 2;
inline constexpr TQImageSource TQImageSourceDiskCache = 3;
inline constexpr TQImageSource TQImageSourceRemote = 4;

using TQImageLoadStage = std::int64_t;
inline constexpr TQImageLoadStage TQImageLoadStageProgress = -1;
inline constexpr TQImageLoadStage TQImageLoadStageCancelled = 0;
inline constexpr TQImageLoadStage TQImageLoadStageFinished = 1;

inline constexpr const char* TQWebImageErrorDomain = "com.quillon.image";

using TQImageLoadProgress =
    std::function<void(std::int64_t receivedSize, std::int64_t expectedSize)>;
using TQImageLoadTransform =
    std::function<ui::ImagePtr(const ui::ImagePtr& image, const ns::Url& url)>;
using TQImageLoadCompletion =
    std::function<void(const ui::ImagePtr& image, const std::optional<ns::Url>& url,
                       TQImageSource source, TQImageLoadStage stage, const ns::ErrorPtr& error)>;

class TQWebImageOperation : public ns::Operation {
 public:
  using Ptr = std::shared_ptr<TQWebImageOperation>;

  // nullptr when the request has no URL.
  static Ptr initWithRequest(const ns::UrlRequest& request, TQImageLoadOptions options,
                             const TQImageCache::Ptr& cache,
                             const std::optional<std::string>& cacheKey,
                             TQImageLoadProgress progress, TQImageLoadTransform transform,
                             TQImageLoadCompletion completion);
  ~TQWebImageOperation() override;
  std::string className() const override { return "TQWebImageOperation"; }
  std::string description() const override;

  const ns::UrlRequest& request() const { return request_; }
  TQImageLoadOptions options() const { return options_; }
  const TQImageCache::Ptr& cache() const { return cache_; }
  const std::string& cacheKey() const { return cacheKey_; }

  bool shouldUseCredentialStorage() const { return shouldUseCredentialStorage_; }
  void setShouldUseCredentialStorage(bool use) { shouldUseCredentialStorage_ = use; }
  ns::UrlCredentialPtr credential() const;
  void setCredential(ns::UrlCredentialPtr credential);

  void start() override;
  void cancel() override;
  bool isAsynchronous() const override { return true; }
  bool isConcurrent() const { return true; }
  bool isExecuting() const;
  bool isFinished() const;
  bool isCancelled() const;

  // Process-wide loader state, made on first use and kept for the process.
  static std::shared_ptr<ns::RunLoop> networkThread();
  static ns::DispatchQueuePtr imageQueue();  // the next decode queue, round robin
  static std::size_t imageQueueCount();
  static bool isURLFailed(const std::string& absoluteURL);
  // The most bytes one load may receive (64 MiB unless set): a larger reply, announced or streamed,
  // fails with NSURLErrorDomain -1103 instead of growing the buffer without end.
  static std::uint64_t maxResponseBytes();
  static void setMaxResponseBytes(std::uint64_t bytes);

  struct Private {};
  TQWebImageOperation(Private, ns::UrlRequest request, TQImageLoadOptions options,
                      TQImageCache::Ptr cache, std::string cacheKey, TQImageLoadProgress progress,
                      TQImageLoadTransform transform, TQImageLoadCompletion completion);

 private:
  class Delegate;
  friend class Delegate;

  Ptr self() { return std::static_pointer_cast<TQWebImageOperation>(shared_from_this()); }
  std::optional<ns::Url> url() const { return request_.URL(); }
  bool isFileURL() const;
  void report(const ui::ImagePtr& image, TQImageSource source, TQImageLoadStage stage,
              const ns::ErrorPtr& error);

  void startOperation();
  void startRequest();
  void didReceiveImageFromDiskCache(const ui::ImagePtr& image);
  void didReceiveImageFromWeb(const ui::ImagePtr& image);
  void cancelOperation();
  void finishOperation();
  void endBackgroundTask();
  void decodeReceivedData();
  void partialImage();
  void failTooLarge();

  void didReceiveResponse(ns::UrlConnection& connection, const ns::UrlResponsePtr& response);
  void didReceiveData(const ns::Data& data);
  ns::CachedUrlResponsePtr willCacheResponse(const ns::CachedUrlResponsePtr& proposed) const;
  void didFinishLoading();
  void didFailWithError(const ns::ErrorPtr& error);
  void willSendRequestForAuthenticationChallenge(const ns::UrlAuthenticationChallengePtr& challenge,
                                                 ns::UrlAuthenticationChallengeSender& sender);

  const ns::UrlRequest request_;
  const TQImageLoadOptions options_;
  const TQImageCache::Ptr cache_;
  const std::string cacheKey_;
  const TQImageLoadProgress progress_;
  const TQImageLoadTransform transform_;
  const TQImageLoadCompletion completion_;

  mutable std::recursive_mutex lock_;
  std::atomic<bool> shouldUseCredentialStorage_{true};
  ns::UrlCredentialPtr credential_;
  bool executing_ = false;
  bool finished_ = false;
  bool cancelled_ = false;
  bool started_ = false;
  ns::UrlConnectionPtr connection_;
  std::optional<ns::Data> data_;
  std::int64_t expectedSize_ = -1;
  double lastProgressiveDecodeTimestamp_ = 0;
  std::shared_ptr<TQImageDecoder> progressiveDecoder_;
  bool progressiveIgnored_ = false;
  bool progressiveDetected_ = false;
  std::uint64_t progressiveScanedLength_ = 0;
  std::uint64_t progressiveDisplayCount_ = 0;
  std::uint64_t taskID_ = 0;  // background task held, 0 for none
};
