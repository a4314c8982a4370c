/*
 * Carries one load's events from the transport to a delegate on a run loop. start() builds a
 * Bridge, which observes the transfer, and an EventRelay, which hands the Bridge's closures to the
 * run loop. Each closure checks for cancellation and a present delegate when it runs, not when it
 * is queued. The connection and its Bridge own each other during a load, and the closure for the
 * final event breaks that cycle. Answers from the cache and early failures take the same route
 * without a transfer, while the blocking load uses its own observer and no run loop.
 */
#include "platform/net/UrlConnection.h"

#include <condition_variable>
#include <mutex>

#include "platform/foundation/RunLoop.h"
#include "platform/net/EventRelay.h"
#include "platform/net/UrlError.h"
#include "platform/net/UrlTransport.h"

namespace ns {

void UrlAuthenticationChallengeSender::answer(UrlSessionAuthChallengeDisposition d,
                                              UrlCredentialPtr c) {
  // The atomic exchange lets just the first answer through, even from two threads: after
  // useCredential(), a cancelAuthenticationChallenge() returns here.
  if (answered_.exchange(true)) return;
  // Calling an empty std::function would throw, so a sender built without a callback swallows its
  // answer.
  if (answer_) answer_(d, std::move(c));
}

void UrlAuthenticationChallengeSender::useCredential(UrlCredentialPtr credential) {
  answer(UrlSessionAuthChallengeDisposition::UseCredential, std::move(credential));
}
// Gives the same disposition as performDefaultHandling(), so the receiver of the answer cannot
// tell the two apart.
void UrlAuthenticationChallengeSender::continueWithoutCredential() {
  answer(UrlSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
}
void UrlAuthenticationChallengeSender::cancelAuthenticationChallenge() {
  answer(UrlSessionAuthChallengeDisposition::CancelAuthenticationChallenge, nullptr);
}
void UrlAuthenticationChallengeSender::performDefaultHandling() {
  answer(UrlSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
}
void UrlAuthenticationChallengeSender::rejectProtectionSpaceAndContinue() {
  answer(UrlSessionAuthChallengeDisposition::RejectProtectionSpace, nullptr);
}

// Between the network thread and the run loop. While the load runs it keeps the connection (and
// so its delegate) alive; the transport keeps the bridge.
struct UrlConnection::Bridge : TransferObserver, std::enable_shared_from_this<Bridge> {
  // Forms a cycle with the connection's bridge_, so each way a load can end has to go through a
  // closure that moves this out.
  std::shared_ptr<UrlConnection> connection;  // until the end of the load
  std::shared_ptr<EventRelay> relay;
  // Set by cancel() and read by the closures when they run, which may be on another thread, hence
  // atomic.
  std::atomic<bool> cancelled{false};
  // The answer collected for the shared cache (network thread), while it may be kept.
  std::shared_ptr<UrlCache> cache;
  UrlResponsePtr response;
  Data body;
  // Stays set for the rest of the load, so a later response of the same load is not offered to the
  // cache either.
  bool tooBig = false;

  // Runs fn on the run loop unless the connection was cancelled by then.
  void deliver(std::function<void(UrlConnection&, UrlConnectionDelegate&)> fn) {
    // The closure owns the bridge, which therefore outlives the transport's reference to it while
    // events are still queued.
    relay->push([self = shared_from_this(), fn = std::move(fn)] {
      // A local reference keeps the connection alive through the callback, even if the bridge lets
      // go of its own meanwhile.
      auto c = self->connection;
      if (self->cancelled || !c || !c->delegate_) return;
      fn(*c, *c->delegate_);
    });
  }

  void transferWillRedirect(Transfer& t, const HttpUrlResponsePtr& response,
                            const UrlRequest& proposed) override {
    // The closure runs after this call has returned, so it needs ownership of the transfer and not
    // just the reference.
    auto transfer = t.shared_from_this();
    deliver([transfer, response, proposed](UrlConnection& c, UrlConnectionDelegate& d) {
      std::optional<UrlRequest> next = d.connectionWillSendRequest(c, proposed, response);
      // Only a request that still carries a stream needs a new one; a bytes body or a nullopt
      // answer goes straight to continueRedirect().
      if (next && next->HTTPBodyStream()) {
        auto stream = d.connectionNeedNewBodyStream(c, *next);
        if (!stream) return transfer->failWithCode(kUrlErrorRequestBodyStreamExhausted);
        next->setHTTPBodyStream(std::move(stream));
      }
      transfer->continueRedirect(std::move(next));
    });
  }
  void transferDidReceiveChallenge(Transfer& t, const UrlAuthenticationChallengePtr& ch) override {
    auto transfer = t.shared_from_this();
    deliver([transfer, ch](UrlConnection& c, UrlConnectionDelegate& d) {
      // The sender is a local of this closure: the delegate must answer before its method returns
      // and must not keep the reference.
      UrlAuthenticationChallengeSender sender(
          [transfer](UrlSessionAuthChallengeDisposition disposition, UrlCredentialPtr credential) {
            transfer->answerChallenge(disposition, std::move(credential));
          });
      d.connectionWillSendRequestForAuthenticationChallenge(c, ch, sender);
    });
  }
  void transferDidReceiveResponse(Transfer&, const UrlResponsePtr& response) override {
    // The cache's copy is updated here and not in the closure, so it stays in step with the data
    // callbacks. Clearing the body keeps bytes of an earlier response out of the entry for this
    // one.
    this->response = response;
    body.clear();
    deliver([response](UrlConnection& c, UrlConnectionDelegate& d) {
      d.connectionDidReceiveResponse(c, response);
    });
  }
  void transferDidReceiveData(Transfer&, const std::uint8_t* bytes, std::size_t size) override {
    if (cache && !tooBig) {
      // The limit applies to the whole body, and reaching it exactly is allowed. With a limit of
      // 1000 and 900 bytes held, 100 more are kept, but 200 more drop the copy, since a partial
      // body must not be cached.
      if (body.size() + size > cache->maximumCachedBodySize()) {
        tooBig = true;
        body = Data();
      } else {
        body.insert(body.end(), bytes, bytes + size);
      }
    }
    // The delegate gets the bytes whatever the cache copy's fate; the data handler set up in
    // start() does the cancellation check.
    relay->pushData(bytes, size);
  }
  void transferDidSendBodyData(Transfer&, std::int64_t sent, std::int64_t total,
                               std::int64_t expected) override {
    deliver([sent, total, expected](UrlConnection& c, UrlConnectionDelegate& d) {
      d.connectionDidSendBodyData(c, sent, total, expected);
    });
  }
  void transferDidComplete(Transfer&, const ErrorPtr& error) override {
    CachedUrlResponsePtr proposed;
    // tooBig has to be tested because the body is empty by then and would pass for a complete
    // answer. The isHTTP() test is what makes the cast below valid.
    if (cache && !tooBig && !error && response && response->isHTTP()) {
      int status = static_cast<const HttpUrlResponse&>(*response).statusCode();
      // 200 and 206 are offered to the cache, 304 and 404 are not.
      if (status >= 200 && status < 300)
        proposed = std::make_shared<const CachedUrlResponse>(response, std::move(body));
    }
    // Pushed directly and not through deliver(), which returns early after a cancel and would
    // leave the connection held. Here it is moved out first, whatever the checks then decide.
    relay->push([self = shared_from_this(), error, proposed] {
      auto c = std::move(self->connection);
      self->connection.reset();
      if (self->cancelled || !c || !c->delegate_) return;
      // With the delegate taken off the connection before the last callbacks, events that run
      // later find none and stop.
      auto delegate = std::move(c->delegate_);  // released once the load is over
      c->delegate_.reset();
      if (error) {
        delegate->connectionDidFailWithError(*c, error);
        return;
      }
      if (proposed) {
        // Stored before the finish call, so a delegate can find the entry from there. The key is
        // the original request, not the redirected one, to match the lookup in start().
        if (auto kept = delegate->connectionWillCacheResponse(*c, proposed))
          self->cache->storeCachedResponse(kept, c->original_);
      }
      delegate->connectionDidFinishLoading(*c);
    });
  }

  // Answers from a kept response without loading: the same events a load gives.
  void serve(const CachedUrlResponsePtr& cached) {
    auto response = cached->response();
    deliver([response](UrlConnection& c, UrlConnectionDelegate& d) {
      d.connectionDidReceiveResponse(c, response);
    });
    // An empty body gives no data event, just the response and the finish.
    if (!cached->data().empty()) relay->pushData(cached->data().data(), cached->data().size());
    cache.reset();  // already kept
    // Releases the connection and delegate in the same way as transferDidComplete(), but has
    // nothing to offer to the cache.
    relay->push([self = shared_from_this()] {
      auto c = std::move(self->connection);
      self->connection.reset();
      if (self->cancelled || !c || !c->delegate_) return;
      auto delegate = std::move(c->delegate_);
      c->delegate_.reset();
      delegate->connectionDidFinishLoading(*c);
    });
  }

  // Ends a load that was never given to the transport: the delegate hears the failure and no
  // response before it.
  void fail(const ErrorPtr& error) {
    relay->push([self = shared_from_this(), error] {
      auto c = std::move(self->connection);
      self->connection.reset();
      if (self->cancelled || !c || !c->delegate_) return;
      auto delegate = std::move(c->delegate_);
      c->delegate_.reset();
      delegate->connectionDidFailWithError(*c, error);
    });
  }
};

UrlConnection::UrlConnection(Private, UrlRequest request,
                             std::shared_ptr<UrlConnectionDelegate> delegate)
    : original_(std::move(request)), delegate_(std::move(delegate)) {}

UrlConnection::~UrlConnection() = default;

std::shared_ptr<UrlConnection> UrlConnection::connectionWithRequest(
    const UrlRequest& request, std::shared_ptr<UrlConnectionDelegate> delegate,
    bool startImmediately) {
  // start() calls shared_from_this(), so a shared_ptr must own the object before it runs.
  auto c = std::make_shared<UrlConnection>(Private{}, request, std::move(delegate));
  if (startImmediately) c->start();
  return c;
}

void UrlConnection::scheduleInRunLoop(std::shared_ptr<RunLoop> runLoop) {
  // Ignored once started, because the relay is already bound to the earlier loop.
  if (!started_) runLoop_ = std::move(runLoop);
}

void UrlConnection::start() {
  if (started_) return;
  started_ = true;
  // Picks the loop of the thread that calls start(), which need not be the thread that created the
  // connection.
  if (!runLoop_) runLoop_ = RunLoop::current();
  auto bridge = std::make_shared<Bridge>();
  bridge->connection = std::static_pointer_cast<UrlConnection>(shared_from_this());
  std::weak_ptr<RunLoop> loop = runLoop_;
  // The bridge owns the relay and the relay owns the handlers, so a strong capture here would be a
  // cycle that nothing breaks.
  std::weak_ptr<Bridge> weakBridge = bridge;
  bridge->relay = std::make_shared<EventRelay>(
      [loop](std::function<void()> fn) {
        if (auto l = loop.lock()) l->post(std::move(fn));
      },
      [weakBridge](Data data) {
        auto b = weakBridge.lock();
        // Data does not pass through deliver(), so its checks are repeated here.
        if (!b || b->cancelled || !b->connection || !b->connection->delegate_) return;
        b->connection->delegate_->connectionDidReceiveData(*b->connection, data);
      });
  bridge_ = bridge;
  // The comparison is exact: a method set as "get" skips the cache for both reading and storing.
  if (original_.HTTPMethod() == "GET" && original_.URL()) {
    auto cache = UrlCache::sharedURLCache();
    const auto policy = original_.cachePolicy();
    if (policy == UrlRequestCachePolicy::ReturnCacheDataElseLoad ||
        policy == UrlRequestCachePolicy::ReturnCacheDataDontLoad) {
      // Returning here leaves transfer_ null, which cancel() and currentRequest() allow for.
      if (auto cached = cache->cachedResponseForRequest(original_)) return bridge->serve(cached);
      if (policy == UrlRequestCachePolicy::ReturnCacheDataDontLoad)
        return bridge->fail(makeUrlError(kUrlErrorResourceUnavailable,
                                         original_.URL()->absoluteString(), UrlSending::NotSent));
    }
    // Set for every policy that gets this far, so even a load that ignores the cache when reading
    // may store its answer. It must precede the transport's start, as the callbacks read it
    // without a lock.
    bridge->cache = cache;
  }
  // Events may arrive before transfer_ is assigned, so the bridge uses the Transfer passed to its
  // callbacks.
  transfer_ = UrlTransport::shared().start(original_, bridge);
}

void UrlConnection::cancel() {
  if (!bridge_) {
    started_ = true;  // a connection cancelled before it started never starts
    return;
  }
  // The flag silences closures already queued, which stopping the transfer could not do; for a
  // cached answer it is the only thing that acts.
  bridge_->cancelled = true;
  if (transfer_) transfer_->cancel();
  // The delegate and this connection are let go once the transport reports the end.
}

UrlRequest UrlConnection::currentRequest() const {
  return transfer_ ? transfer_->currentRequest() : original_;
}

namespace {

// Gathers a load's outcome under the mutex for the waiting thread. Redirects and challenges are
// not overridden, so the base observer's behaviour applies to them.
struct Blocking : TransferObserver {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  Data data;
  UrlResponsePtr response;
  ErrorPtr error;

  void transferDidReceiveResponse(Transfer&, const UrlResponsePtr& r) override {
    std::lock_guard lock(mutex);
    response = r;
    data.clear();
  }
  void transferDidReceiveData(Transfer&, const std::uint8_t* bytes, std::size_t size) override {
    std::lock_guard lock(mutex);
    data.insert(data.end(), bytes, bytes + size);
  }
  void transferDidComplete(Transfer&, const ErrorPtr& e) override {
    std::lock_guard lock(mutex);
    error = e;
    // Set under the mutex, so the waiter cannot miss it between testing done and going to sleep.
    done = true;
    cv.notify_all();
  }
};

}  // namespace

// Must not be called on a thread the transport needs for its observer callbacks: it would block
// them and wait forever. The cache lookup in start() is not part of this path.
std::optional<Data> UrlConnection::sendSynchronousRequest(const UrlRequest& request,
                                                          UrlResponsePtr* response,
                                                          ErrorPtr* error) {
  auto observer = std::make_shared<Blocking>();
  UrlTransport::shared().start(request, observer);
  std::unique_lock lock(observer->mutex);
  // The predicate covers a load that completed before the wait began, as well as spurious wakeups.
  observer->cv.wait(lock, [&] { return observer->done; });
  // Null when the load failed before any response came.
  if (response) *response = observer->response;
  if (error) *error = observer->error;
  // Bytes received before a failure are discarded.
  if (observer->error) return std::nullopt;
  return std::move(observer->data);
}

}  // namespace ns
