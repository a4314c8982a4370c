/*
 * Carries one image load from request to completion block. Work starts on a single network thread:
 * the memory cache is tried there, the disk cache on a decode queue, and only then is a connection
 * opened. Received bytes collect in data_, are decoded on a decode queue, and the result returns
 * to the network thread to be cached, reported and finished. Flags, connection and bytes are
 * guarded by lock_, which methods take again while already holding it, so it must be recursive. A
 * cancel can come from another thread, so cancelled_ is tested again after the hops between
 * threads.
 */
#include "image/TQWebImageOperation.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "image/TQImage.h"
#include "image/TQImageDecoder.h"
#include "image/TQWebImageManager.h"
#include "image/UIImage+TQImageCoder.h"
#include "image/UIImage+TQImageEffect.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"

namespace {

ns::ErrorPtr makeError(const std::string& domain, long code, const std::string& description) {
  ns::Dictionary info;
  info.setObject(ns::LocalizedDescriptionKey, ns::Value(description));
  return ns::Error::errorWithDomain(domain, code, std::move(info));
}

double mediaTime() { return ns::toSeconds(ns::Clock::current()->now().time_since_epoch()); }

double mainScreenScale() { return ui::Screen::mainScreen()->scale(); }

// URLs that failed for good, by absolute string; never emptied.
struct FailedURLs {
  std::mutex lock;
  std::set<std::string> urls;
};
FailedURLs& failedURLs() {
  static auto* set = new FailedURLs;
  return *set;
}
bool failedContains(const std::optional<ns::Url>& url) {
  if (!url) return false;
  std::string text = url->absoluteString();
  if (text.empty()) return false;
  std::lock_guard guard(failedURLs().lock);
  return failedURLs().urls.count(text) != 0;
}
void failedAdd(const std::optional<ns::Url>& url) {
  if (!url) return;
  std::string text = url->absoluteString();
  if (text.empty()) return;
  std::lock_guard guard(failedURLs().lock);
  failedURLs().urls.insert(std::move(text));
}

// 64 MiB, that is 67,108,864 bytes. It is read afresh at each check, so a new limit also binds
// loads already under way.
std::atomic<std::uint64_t> gMaxResponseBytes{std::uint64_t(64) << 20};

struct DecodeQueues {
  std::vector<ns::DispatchQueuePtr> queues;
  std::atomic<std::int32_t> counter{0};
};
DecodeQueues& decodeQueues() {
  static auto* queues = [] {
    auto* q = new DecodeQueues;
    // hardware_concurrency may answer 0 when the number is unknown. At least one queue must exist,
    // because imageQueue takes a remainder by the queue count.
    unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    for (unsigned i = 0; i < n; ++i)
      q->queues.push_back(ns::DispatchQueue::create("com.quillon.image.decode"));
    return q;
  }();
  return *queues;
}

}  // namespace

// The connection's delegate holds the operation weakly, so a running connection never keeps an
// abandoned operation alive; a message to a vanished operation answers nothing.
class TQWebImageOperation::Delegate : public ns::UrlConnectionDelegate {
 public:
  explicit Delegate(std::weak_ptr<TQWebImageOperation> target) : target_(std::move(target)) {}
  void connectionWillSendRequestForAuthenticationChallenge(
      ns::UrlConnection&, const ns::UrlAuthenticationChallengePtr& challenge,
      ns::UrlAuthenticationChallengeSender& sender) override {
    if (auto t = target_.lock()) t->willSendRequestForAuthenticationChallenge(challenge, sender);
  }
  bool connectionShouldUseCredentialStorage(ns::UrlConnection&) override {
    auto t = target_.lock();
    return t && t->shouldUseCredentialStorage();
  }
  void connectionDidReceiveResponse(ns::UrlConnection& c,
                                    const ns::UrlResponsePtr& response) override {
    if (auto t = target_.lock()) t->didReceiveResponse(c, response);
  }
  void connectionDidReceiveData(ns::UrlConnection&, const ns::Data& data) override {
    if (auto t = target_.lock()) t->didReceiveData(data);
  }
  ns::CachedUrlResponsePtr connectionWillCacheResponse(
      ns::UrlConnection&, const ns::CachedUrlResponsePtr& proposed) override {
    auto t = target_.lock();
    return t ? t->willCacheResponse(proposed) : nullptr;
  }
  void connectionDidFinishLoading(ns::UrlConnection&) override {
    if (auto t = target_.lock()) t->didFinishLoading();
  }
  void connectionDidFailWithError(ns::UrlConnection&, const ns::ErrorPtr& error) override {
    if (auto t = target_.lock()) t->didFailWithError(error);
  }

 private:
  std::weak_ptr<TQWebImageOperation> target_;
};

ns::CachedUrlResponsePtr TQWebImageOperation::willCacheResponse(
    const ns::CachedUrlResponsePtr& proposed) const {
  // Only loads that asked for the system cache leave their answer in it.
  return (options_ & TQImageLoadUseSystemURLCache) ? proposed : nullptr;
}

TQWebImageOperation::Ptr TQWebImageOperation::initWithRequest(
    const ns::UrlRequest& request, TQImageLoadOptions options, const TQImageCache::Ptr& cache,
    const std::optional<std::string>& cacheKey, TQImageLoadProgress progress,
    TQImageLoadTransform transform, TQImageLoadCompletion completion) {
  if (!request.URL()) return nullptr;
  std::string key = cacheKey ? *cacheKey : request.URL()->absoluteString();
  return std::make_shared<TQWebImageOperation>(Private{}, request, options, cache, std::move(key),
                                               std::move(progress), std::move(transform),
                                               std::move(completion));
}

TQWebImageOperation::TQWebImageOperation(Private, ns::UrlRequest request,
                                         TQImageLoadOptions options, TQImageCache::Ptr cache,
                                         std::string cacheKey, TQImageLoadProgress progress,
                                         TQImageLoadTransform transform,
                                         TQImageLoadCompletion completion)
    : request_(std::move(request)),
      options_(options),
      cache_(std::move(cache)),
      cacheKey_(std::move(cacheKey)),
      progress_(std::move(progress)),
      transform_(std::move(transform)),
      completion_(std::move(completion)) {}

TQWebImageOperation::~TQWebImageOperation() {
  // Runs on the releasing thread; nothing here may hand out a new reference to this object.
  std::lock_guard guard(lock_);
  if (taskID_ != 0) ui::Application::sharedApplication()->endBackgroundTask(taskID_);
  // Still executing means the last reference went in mid-load, which can happen because the
  // delegate and the decode blocks hold the operation weakly. The caller then still gets a closing
  // Cancelled report. After cancel or finishOperation the flag is false, so nothing is reported a
  // second time here.
  if (executing_) {
    cancelled_ = true;
    finished_ = true;
    executing_ = false;
    if (connection_) {
      if (!isFileURL() && (options_ & TQImageLoadShowActivityIndicator))
        TQWebImageManager::decrementNetworkActivityCount();
      connection_->cancel();
      connection_.reset();
    }
    if (completion_)
      completion_(nullptr, url(), TQImageSourceNone, TQImageLoadStageCancelled, nullptr);
  }
}

std::string TQWebImageOperation::description() const {
  std::lock_guard guard(lock_);
  auto yn = [](bool b) { return b ? "YES" : "NO"; };
  char text[160];
  std::snprintf(text, sizeof text, ": %p  executing:%s finished:%s cancelled:%s>",
                static_cast<const void*>(this), yn(executing_), yn(finished_), yn(cancelled_));
  std::string result(1, '<');
  result.append(className()).append(text);
  return result;
}

ns::UrlCredentialPtr TQWebImageOperation::credential() const {
  std::lock_guard guard(lock_);
  return credential_;
}

void TQWebImageOperation::setCredential(ns::UrlCredentialPtr credential) {
  std::lock_guard guard(lock_);
  credential_ = std::move(credential);
}

bool TQWebImageOperation::isExecuting() const {
  std::lock_guard guard(lock_);
  return executing_;
}
bool TQWebImageOperation::isFinished() const {
  std::lock_guard guard(lock_);
  return finished_;
}
bool TQWebImageOperation::isCancelled() const {
  std::lock_guard guard(lock_);
  return cancelled_;
}

// The activity count is raised and lowered behind this same test, so its answer must stay the same
// for the whole load.
bool TQWebImageOperation::isFileURL() const {
  return request_.URL() && request_.URL()->isFileURL();
}

std::shared_ptr<ns::RunLoop> TQWebImageOperation::networkThread() {
  // The first caller waits on the future until the new thread has published its run loop; later
  // callers get the same loop. The thread enters run again whenever it returns, so posted work is
  // served for the life of the process.
  static std::shared_ptr<ns::RunLoop>* loop = [] {
    std::promise<std::shared_ptr<ns::RunLoop>> ready;
    auto future = ready.get_future();
    std::thread([&ready] {
      // The kernel keeps 15 characters of a thread name.
      pthread_setname_np(pthread_self(),
                         std::string("com.quillon.webimage.request").substr(0, 15).c_str());
      auto current = ns::RunLoop::current();
      ready.set_value(current);
      for (;;) current->run();
    }).detach();
    return new std::shared_ptr<ns::RunLoop>(future.get());  // lives for the process
  }();
  return *loop;
}

ns::DispatchQueuePtr TQWebImageOperation::imageQueue() {
  auto& q = decodeQueues();
  // Wrapping increment done in unsigned arithmetic; a negative value is negated.
  std::int32_t value =
      std::int32_t(std::uint32_t(q.counter.fetch_add(1, std::memory_order_relaxed)) + 1u);
  // Round robin: with 4 queues the values 1, 2, 3, 4 pick queues 1, 2, 3, 0. After 2147483647 the
  // value wraps to -2147483648, whose negation only fits in 64 bits.
  std::int64_t index = value < 0 ? -std::int64_t(value) : value;
  return q.queues[std::size_t(index % std::int64_t(q.queues.size()))];
}

std::size_t TQWebImageOperation::imageQueueCount() { return decodeQueues().queues.size(); }

std::uint64_t TQWebImageOperation::maxResponseBytes() { return gMaxResponseBytes.load(); }
void TQWebImageOperation::setMaxResponseBytes(std::uint64_t bytes) {
  gMaxResponseBytes.store(bytes);
}

bool TQWebImageOperation::isURLFailed(const std::string& absoluteURL) {
  std::lock_guard guard(failedURLs().lock);
  return failedURLs().urls.count(absoluteURL) != 0;
}

// Progress and Finished are reported under the same hold of lock_ that tested cancelled_, so
// neither follows once another thread's cancel has returned. The block runs synchronously under
// the lock and must not wait for a thread that needs it.
void TQWebImageOperation::report(const ui::ImagePtr& image, TQImageSource source,
                                 TQImageLoadStage stage, const ns::ErrorPtr& error) {
  if (completion_) completion_(image, url(), source, stage, error);
}

void TQWebImageOperation::start() {
  std::lock_guard guard(lock_);
  started_ = true;
  // Cancelled before it was started: cancel() then only marked the operation, so the Cancelled
  // report and the finish that a queue waits for are made here.
  if (cancelled_) {
    networkThread()->post([self = self()] { self->cancelOperation(); });
    finished_ = true;
    executing_ = false;
    Operation::finish();
    return;
  }
  if (!isReady() || finished_ || executing_) return;
  if (!request_.URL()) {
    finished_ = true;
    Operation::finish();
    report(nullptr, TQImageSourceNone, TQImageLoadStageFinished,
           makeError(ns::URLErrorDomain, -1100, "request in nil"));
    return;
  }
  executing_ = true;
  markExecuting();
  // Posted while lock_ is held. startOperation begins with isCancelled, which waits for start to
  // return, so taskID_ is stored below before the load can finish and end that task.
  networkThread()->post([self = self()] { self->startOperation(); });
  // An app extension has no application object to hold background tasks.
  auto bundle = ns::Bundle::mainBundle();
  const bool applicationAvailable = !(bundle && bundle->isAppExtension());
  if ((options_ & TQImageLoadKeepRunningInBackground) && taskID_ == 0 && applicationAvailable) {
    if (auto app = ui::Application::sharedApplication()) {
      std::weak_ptr<TQWebImageOperation> weak = self();
      // The weak pointer keeps the handler from holding the operation alive. On expiry
      // finishOperation ends the task at once, without waiting for the cancelOperation that cancel
      // posts; when that runs later it finds taskID_ 0 and ends nothing.
      taskID_ = app->beginBackgroundTaskWithExpirationHandler([weak] {
        if (auto op = weak.lock()) {
          op->cancel();
          op->finishOperation();
        }
      });
    }
  }
}

void TQWebImageOperation::endBackgroundTask() {
  std::lock_guard guard(lock_);
  if (taskID_ == 0) return;
  ui::Application::sharedApplication()->endBackgroundTask(taskID_);
  taskID_ = 0;
}

// The first cancel acts by state. Before start it only marks the operation and leaves the rest to
// start; while executing it also posts the closing of the connection and the Cancelled report to
// the network thread; after the end it reports nothing. Further calls return at once.
void TQWebImageOperation::cancel() {
  std::lock_guard guard(lock_);
  if (cancelled_) return;
  Operation::cancel();
  cancelled_ = true;
  if (executing_) {
    executing_ = false;
    networkThread()->post([self = self()] { self->cancelOperation(); });
  }
  if (started_) {
    // Finished is set without waiting for the network thread, so a queue can move on; the
    // Cancelled report may come after it.
    finished_ = true;
    Operation::finish();
  }
}

// The load paths report first and finish second, so the completion block runs while the background
// task is still held.
void TQWebImageOperation::finishOperation() {
  std::lock_guard guard(lock_);
  executing_ = false;
  finished_ = true;
  Operation::finish();
  endBackgroundTask();
}

void TQWebImageOperation::cancelOperation() {
  std::lock_guard guard(lock_);
  // startRequest counts a load when it makes the connection, so only a present connection is
  // counted down. It is null when the cancel came before the request or after loading had ended.
  if (connection_) {
    if (!isFileURL() && (options_ & TQImageLoadShowActivityIndicator))
      TQWebImageManager::decrementNetworkActivityCount();
    connection_->cancel();
    connection_.reset();
  }
  report(nullptr, TQImageSourceNone, TQImageLoadStageCancelled, nullptr);
  endBackgroundTask();
}

void TQWebImageOperation::startOperation() {
  if (isCancelled()) return;
  // Both options go straight to startRequest. TQImageLoadMemoryCacheOnly still tries memory but
  // skips the disk.
  if (cache_ && !(options_ & (TQImageLoadUseSystemURLCache | TQImageLoadSkipCacheLookup))) {
    if (auto image = cache_->getImageForKey(cacheKey_, TQImageCacheKindMemory)) {
      std::lock_guard guard(lock_);
      if (!cancelled_) {
        report(image, TQImageSourceMemoryCache, TQImageLoadStageFinished, nullptr);
        finishOperation();
      }
      return;
    }
    if (!(options_ & TQImageLoadMemoryCacheOnly)) {
      std::weak_ptr<TQWebImageOperation> weak = self();
      // The network thread serves every operation, so the slower disk lookup runs on a decode
      // queue and does not hold up other loads.
      imageQueue()->async([weak] {
        auto self = weak.lock();
        if (!self || self->isCancelled()) return;
        auto image = self->cache_->getImageForKey(self->cacheKey_, TQImageCacheKindDisk);
        if (image) {
          // Puts the disk hit into memory only, without bytes, so the next lookup of this key can
          // end at the memory test above and the disk entry is not written again.
          self->cache_->setImage(image, std::nullopt, self->cacheKey_, TQImageCacheKindMemory);
          networkThread()->post([self, image] { self->didReceiveImageFromDiskCache(image); });
        } else {
          networkThread()->post([self] { self->startRequest(); });
        }
      });
      return;
    }
  }
  networkThread()->post([self = self()] { self->startRequest(); });
}

void TQWebImageOperation::didReceiveImageFromDiskCache(const ui::ImagePtr& image) {
  std::lock_guard guard(lock_);
  if (cancelled_) return;
  report(image, TQImageSourceDiskCache, TQImageLoadStageFinished, nullptr);
  finishOperation();
}

void TQWebImageOperation::startRequest() {
  if (isCancelled()) return;
  if ((options_ & TQImageLoadRememberFailedURLs) && failedContains(url())) {
    std::lock_guard guard(lock_);
    if (!cancelled_) {
      report(nullptr, TQImageSourceNone, TQImageLoadStageFinished,
             makeError(ns::URLErrorDomain, -1100, "Failed to load URL, blacklisted."));
    }
    finishOperation();
    return;
  }
  if (isFileURL()) {
    struct stat st {};
    std::lock_guard guard(lock_);
    expectedSize_ = ::stat(request_.URL()->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)
                        ? std::int64_t(st.st_size)
                        : -1;
  }
  std::lock_guard guard(lock_);
  // Tested again under the lock that also covers creating the connection, so a cancel either stops
  // the request here or finds the connection later in cancelOperation.
  if (cancelled_) return;
  connection_ =
      ns::UrlConnection::connectionWithRequest(request_, std::make_shared<Delegate>(self()));
  if (!isFileURL() && (options_ & TQImageLoadShowActivityIndicator))
    TQWebImageManager::incrementNetworkActivityCount();
}

void TQWebImageOperation::willSendRequestForAuthenticationChallenge(
    const ns::UrlAuthenticationChallengePtr& challenge,
    ns::UrlAuthenticationChallengeSender& sender) {
  const auto& space = challenge->protectionSpace();
  if (space.authenticationMethod() == ns::kAuthenticationMethodServerTrust) {
    // Certificates are verified unless the caller asked to trust any server.
    if (options_ & TQImageLoadTrustAnyServer) {
      sender.useCredential(ns::UrlCredential::credentialForTrust(space.serverTrust()));
    } else {
      sender.performDefaultHandling();
    }
    return;
  }
  // The stored credential is offered once. Offering it again after a refusal could repeat the same
  // challenge without end, so the load goes on without it.
  if (challenge->previousFailureCount() > 0) {
    sender.continueWithoutCredential();
    return;
  }
  if (auto c = credential()) {
    sender.useCredential(c);
  } else {
    sender.continueWithoutCredential();
  }
}

void TQWebImageOperation::didReceiveResponse(ns::UrlConnection& connection,
                                             const ns::UrlResponsePtr& response) {
  if (response && response->isHTTP()) {
    int status = static_cast<const ns::HttpUrlResponse&>(*response).statusCode();
    // A 304 has no body to decode, so it fails like 4xx and 5xx. The status becomes the error
    // code: a 404 reaches didFailWithError as code 404 and, with TQImageLoadRememberFailedURLs,
    // marks the URL as failed.
    if (status > 399 || status == 304) {
      connection.cancel();
      didFailWithError(ns::Error::errorWithDomain(ns::URLErrorDomain, status));
      return;
    }
  }
  std::int64_t length = response ? response->expectedContentLength() : -1;
  // A declared length over the limit is refused before data is collected. An unknown length (-1)
  // passes here and is checked chunk by chunk in didReceiveData.
  if (length > 0 && std::uint64_t(length) > maxResponseBytes()) {
    connection.cancel();
    failTooLarge();
    return;
  }
  std::lock_guard guard(lock_);
  // A length of 0 leaves expectedSize_ alone, so a file keeps the size that startRequest measured;
  // a negative one is stored as -1, for unknown.
  if (length != 0) expectedSize_ = length < 0 ? -1 : length;
  data_ = ns::Data();
  if (expectedSize_ > 0)
    data_->reserve(std::size_t(std::min<std::int64_t>(expectedSize_, 64 << 20)));
  if (progress_ && !cancelled_) progress_(0, expectedSize_);
}

void TQWebImageOperation::didReceiveData(const ns::Data& chunk) {
  std::int64_t expected;
  {
    std::lock_guard guard(lock_);
    if (cancelled_) return;
    if (!data_) data_ = ns::Data();
    // Tested before appending, so data_ does not grow past the limit even when the declared length
    // was missing or too small.
    if (data_->size() + chunk.size() > maxResponseBytes()) {
      if (connection_) connection_->cancel();
      failTooLarge();
      return;
    }
    data_->insert(data_->end(), chunk.begin(), chunk.end());
    if (progress_) progress_(std::int64_t(data_->size()), expectedSize_);
    expected = expectedSize_;
  }
  if (!completion_ || !(options_ & (TQImageLoadShowPartial | TQImageLoadShowPartialBlurred)))
    return;
  if (chunk.size() <= 16) return;
  // A chunk with 99% or more of the expected size is nearly the whole image, and the final decode
  // is close behind. Of 1000 expected bytes, a chunk of 995 gives no preview while one of 500 may.
  if (expected >= 1 && !(double(chunk.size()) < double(expected) * 0.99)) return;
  partialImage();
}

void TQWebImageOperation::failTooLarge() {
  didFailWithError(makeError(ns::URLErrorDomain, -1103, "resource exceeds maximum size"));
}

// Runs on the network thread, which alone touches the progressive fields. Decoding and blurring
// run without the operation's lock, so a cancel from another thread never waits for them; the lock
// is taken to copy the bytes and to report.
void TQWebImageOperation::partialImage() {
  if (progressiveIgnored_) return;
  const bool blurred = options_ & TQImageLoadShowPartialBlurred;
  double interval = blurred ? 0.4 : 0.2;
  double now = mediaTime();
  // Intervals are in seconds and count from the last reported preview. An attempt that reports
  // nothing leaves the timestamp as it was, so the next chunk can try again.
  if (now - lastProgressiveDecodeTimestamp_ < interval) return;
  ns::Data bytes;
  std::int64_t expected;
  {
    std::lock_guard guard(lock_);
    if (cancelled_ || !data_) return;
    bytes = *data_;
    expected = expectedSize_;
  }
  auto reportPartial = [&](const ui::ImagePtr& image) {
    std::lock_guard guard(lock_);
    if (cancelled_) return;
    report(image, TQImageSourceRemote, TQImageLoadStageProgress, nullptr);
    lastProgressiveDecodeTimestamp_ = now;
  };
  if (!progressiveDecoder_)
    progressiveDecoder_ = std::make_shared<TQImageDecoder>(mainScreenScale());
  progressiveDecoder_->updateData(bytes, false);
  if (isCancelled()) return;
  TQImageFormat type = progressiveDecoder_->type();
  // An unsuited or still unknown type turns previews off for the rest of the load through
  // progressiveIgnored_; the final decode is not affected.
  if (type == TQImageFormatUnknown || type == TQImageFormatWebP || type == TQImageFormatOther ||
      (blurred && type != TQImageFormatJPEG && type != TQImageFormatPNG)) {
    progressiveDecoder_.reset();
    progressiveIgnored_ = true;
    return;
  }
  if (progressiveDecoder_->frameCount() == 0) return;
  if (!blurred) {
    auto frame = progressiveDecoder_->frameAtIndex(0, true);
    if (frame && frame->image) reportPartial(frame->image);
    return;
  }
  // A blurred preview needs a coarse version of the whole picture early on, which progressive JPEG
  // and interlaced PNG give. Other files fill in row by row, so their blurred previews are turned
  // off. Once a file has qualified, the properties are not read again.
  if (!progressiveDetected_) {
    auto props = progressiveDecoder_->framePropertiesAtIndex(0);
    bool qualifies = false;
    if (props) {
      if (type == TQImageFormatJPEG) qualifies = props->jfifIsProgressive.value_or(false);
      if (type == TQImageFormatPNG) qualifies = props->pngInterlaceType.value_or(0) != 0;
    }
    if (!qualifies) {
      progressiveDecoder_.reset();
      progressiveIgnored_ = true;
      return;
    }
    progressiveDetected_ = true;
  }
  if (type == TQImageFormatJPEG) {
    std::uint64_t length = bytes.size();
    std::uint64_t scanned = progressiveScanedLength_;
    // Fewer than 7 new bytes are left for the next call: with 1000 scanned, a length of 1006
    // returns here. This also keeps the unsigned length - 4 below from wrapping around.
    if (length < scanned + 7) return;
    bool found = false;
    // The marker's two bytes both lie inside [scanned, length - 4).
    for (std::uint64_t i = scanned; i + 1 < length - 4; ++i) {
      // 0xFF 0xDA is the JPEG start-of-scan marker. A further preview is made only when another
      // scan has begun in the bytes searched.
      if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
        found = true;
        break;
      }
    }
    progressiveScanedLength_ = length;
    if (!found || isCancelled()) return;
  }
  auto frame = progressiveDecoder_->frameAtIndex(0, true);
  if (!frame || !frame->image || isCancelled()) return;
  const auto& bitmap = frame->image->CGImage();
  if (!bitmap || bitmap->width() == 0 || bitmap->height() == 0) return;
  // Not yet decoded pixels are transparent: wait until the bottom-right pixel has arrived.
  if (bitmap->pixelAt(bitmap->width() - 1, bitmap->height() - 1).a == 0) return;
  std::uint64_t n = ++progressiveDisplayCount_;
  // The blur shrinks as data arrives. With an unknown size it is 32, 16, then about 10.7 by
  // preview number. With a known size it is about 45 at the very start, 7.2 at half (1 / 2.1 -
  // 0.25, times 32) and 0.9 at the end.
  double radius = expected < 1
                      ? 32.0 / double(n)
                      : (1.0 / (3.0 * double(bytes.size()) / double(expected) + 0.6) - 0.25) * 32.0;
  auto image = TQImageEffect::TQ_imageByBlurRadius(*frame->image, radius, std::nullopt,
                                                   TQImageEffect::BlendModeNormal, 1, nullptr);
  if (image) reportPartial(image);
}

void TQWebImageOperation::didFinishLoading() {
  std::lock_guard guard(lock_);
  bool hadConnection = connection_ != nullptr;
  connection_.reset();
  // Counted down here even when a cancel is on its way: the cancel finds no connection any more and
  // would leave the indicator counting a finished load.
  if (hadConnection && !isFileURL() && (options_ & TQImageLoadShowActivityIndicator))
    TQWebImageManager::decrementNetworkActivityCount();
  if (cancelled_) return;
  std::weak_ptr<TQWebImageOperation> weak = self();
  imageQueue()->async([weak] {
    if (auto self = weak.lock()) self->decodeReceivedData();
  });
}

void TQWebImageOperation::decodeReceivedData() {
  // The bytes are taken, not copied: nothing else reads them until the result is posted, and
  // they go back below when they are to be cached.
  ns::Data bytes;
  {
    std::lock_guard guard(lock_);
    if (data_) bytes = std::move(*data_);
  }
  ui::ImagePtr image;
  bool animated = false;
  const double scale = mainScreenScale();
  if (options_ & TQImageLoadFirstFrameOnly) {
    if (auto decoder = TQImageDecoder::decoderWithData(bytes, scale)) {
      if (auto frame = decoder->frameAtIndex(0, !(options_ & TQImageLoadNoPredecode)))
        image = frame->image;
    }
  } else {
    auto tq = TQImage::imageWithData(bytes, scale);
    if (tq) {
      animated = tq->animatedImageFrameCount() > 1;
      image = tq;
      if (!(options_ & TQImageLoadNoPredecode)) image = TQImageCoder::TQ_imageByDecoded(image);
    }
  }
  TQImageFormat type = ImageDetectType(bytes);
  // The original bytes are kept for the cache for JPEG and PNG, but for GIF and WebP only when
  // several frames were found. With TQImageLoadFirstFrameOnly animated stays false, so GIF and
  // WebP bytes are dropped.
  bool keep = type == TQImageFormatJPEG || type == TQImageFormatPNG ||
              ((type == TQImageFormatGIF || type == TQImageFormatWebP) && animated);
  if (isCancelled()) return;
  if (image && transform_) {
    auto transformed = transform_(image, *url());
    // A different image no longer matches the downloaded bytes, so they must not be cached with
    // it. A transform that returns null ends as a decode failure in didReceiveImageFromWeb.
    if (transformed != image) keep = false;
    image = transformed;
    if (isCancelled()) return;
  }
  {
    std::lock_guard guard(lock_);
    if (keep) {
      data_ = std::move(bytes);
    } else {
      data_.reset();
    }
  }
  networkThread()->post([self = self(), image] { self->didReceiveImageFromWeb(image); });
}

void TQWebImageOperation::didReceiveImageFromWeb(const ui::ImagePtr& image) {
  std::lock_guard guard(lock_);
  if (cancelled_) return;
  if (cache_ && (image || (options_ & TQImageLoadSkipCacheLookup))) {
    auto cache = cache_;
    auto data = std::move(data_);  // reset just below
    auto key = cacheKey_;
    unsigned kind =
        (options_ & TQImageLoadMemoryCacheOnly) ? TQImageCacheKindMemory : TQImageCacheKindAll;
    // The block owns the cache reference, image, bytes and key, not the operation, so storing can
    // go on after the operation is gone and does not hold up the report.
    imageQueue()->async([cache, image, data = std::move(data), key = std::move(key), kind] {
      cache->setImage(image, data, key, kind);
    });
  }
  data_.reset();
  ns::ErrorPtr error;
  if (!image) {
    error = makeError(TQWebImageErrorDomain, -1, "Web image decode fail.");
    if (options_ & TQImageLoadRememberFailedURLs) {
      // startRequest stops URLs already known as failed, so finding this one here means another
      // load marked it while this one ran.
      if (failedContains(url())) {
        error = makeError(ns::URLErrorDomain, -1100, "Failed to load URL, blacklisted.");
      } else {
        failedAdd(url());
      }
    }
  }
  report(image, TQImageSourceRemote, TQImageLoadStageFinished, error);
  finishOperation();
}

void TQWebImageOperation::didFailWithError(const ns::ErrorPtr& error) {
  std::lock_guard guard(lock_);
  // After a cancel the connection and the activity count are left to cancelOperation, so the load
  // is not counted down twice.
  if (cancelled_) return;
  report(nullptr, TQImageSourceNone, TQImageLoadStageFinished, error);
  connection_.reset();
  data_.reset();
  if (!isFileURL() && (options_ & TQImageLoadShowActivityIndicator))
    TQWebImageManager::decrementNetworkActivityCount();
  finishOperation();
  if (options_ & TQImageLoadRememberFailedURLs) {
    long code = error ? error->code() : 0;
    // These five codes leave the URL unmarked, so a later load tries it again. Other codes mark
    // it, such as an HTTP status from didReceiveResponse or the -1103 of failTooLarge; a null
    // error counts as 0 and marks it too.
    if (code != -1009 && code != -999 && code != -1001 && code != -1012 && code != -1005)
      failedAdd(url());
  }
}
