// The delegate-style loader: one request, its events (redirect, authentication challenge,
// response, data, finish or fail) delivered on the run loop of the thread that started it, also a
// thread running its own loop. The connection and its delegate stay alive until the load ends;
// after cancel() the delegate hears nothing more. Also a blocking one-shot load. Not a session:
// no task list, no shared configuration (see UrlSession).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/net/UrlAuthenticationChallenge.h"
#include "platform/net/UrlCache.h"
#include "platform/net/UrlRequest.h"
#include "platform/net/UrlResponse.h"

namespace ns {

class RunLoop;
class Transfer;
class UrlConnection;

// How a delegate answers an authentication challenge; each call answers once (later ones are
// ignored).
class UrlAuthenticationChallengeSender {
 public:
  using Answer = std::function<void(UrlSessionAuthChallengeDisposition, UrlCredentialPtr)>;
  explicit UrlAuthenticationChallengeSender(Answer answer) : answer_(std::move(answer)) {}

  void useCredential(UrlCredentialPtr credential);
  // Goes on without a credential: a server-trust challenge is then judged by default handling.
  void continueWithoutCredential();
  void cancelAuthenticationChallenge();
  void performDefaultHandling();
  void rejectProtectionSpaceAndContinue();

 private:
  void answer(UrlSessionAuthChallengeDisposition d, UrlCredentialPtr c);
  Answer answer_;
  std::atomic<bool> answered_{false};
};

class UrlConnectionDelegate {
 public:
  virtual ~UrlConnectionDelegate() = default;

  // A redirect: the request to send instead, or nullopt to take the redirect reply as the answer.
  virtual std::optional<UrlRequest> connectionWillSendRequest(UrlConnection&,
                                                              const UrlRequest& request,
                                                              const UrlResponsePtr& redirectResponse) {
    (void)redirectResponse;
    return request;
  }
  // The default performs default handling (the platform's own evaluation for server trust).
  virtual void connectionWillSendRequestForAuthenticationChallenge(
      UrlConnection&, const UrlAuthenticationChallengePtr&, UrlAuthenticationChallengeSender& sender) {
    sender.performDefaultHandling();
  }
  virtual bool connectionShouldUseCredentialStorage(UrlConnection&) { return true; }
  // A redirect that keeps a streamed body needs the body again from its start, and a stream is
  // read only once: a new stream for `request`, or nullptr to end the load with "request body
  // stream exhausted" (the default).
  virtual std::shared_ptr<InputStream> connectionNeedNewBodyStream(UrlConnection&,
                                                                   const UrlRequest& request) {
    (void)request;
    return nullptr;
  }
  // A new response restarts the body (a redirect answer replaces the previous one).
  virtual void connectionDidReceiveResponse(UrlConnection&, const UrlResponsePtr&) {}
  virtual void connectionDidReceiveData(UrlConnection&, const Data&) {}
  virtual void connectionDidSendBodyData(UrlConnection&, std::int64_t /*bytesWritten*/,
                                         std::int64_t /*totalBytesWritten*/,
                                         std::int64_t /*totalBytesExpectedToWrite*/) {}
  // A successful GET answer about to enter the shared URL cache (before the finish): the response
  // to keep, or nullptr to keep nothing. The default keeps the proposed one.
  virtual CachedUrlResponsePtr connectionWillCacheResponse(UrlConnection&,
                                                           const CachedUrlResponsePtr& proposed) {
    return proposed;
  }
  virtual void connectionDidFinishLoading(UrlConnection&) {}
  virtual void connectionDidFailWithError(UrlConnection&, const ErrorPtr&) {}
};

// Cache policies: "return cache data" ones answer a GET from the shared URL cache when it holds
// the request (and "don't load" fails with -1008 when it does not); after any successful GET load
// the delegate may let the answer into the shared cache.
class UrlConnection : public Object {
 public:
  // Starts at once on the calling thread's run loop (unless startImmediately is false: then
  // start() picks the run loop). The delegate is kept until the load ends.
  static std::shared_ptr<UrlConnection> connectionWithRequest(
      const UrlRequest& request, std::shared_ptr<UrlConnectionDelegate> delegate,
      bool startImmediately = true);
  std::string className() const override { return "NSURLConnection"; }

  // Delivers on `runLoop` instead of the current thread's (before start()).
  void scheduleInRunLoop(std::shared_ptr<RunLoop> runLoop);
  void start();
  // No delegate call follows, not even for events already on their way.
  void cancel();

  const UrlRequest& originalRequest() const { return original_; }
  UrlRequest currentRequest() const;

  // Loads on the calling thread, blocking until the end. The data, or nullopt with *error set;
  // *response gets the last response either way.
  static std::optional<Data> sendSynchronousRequest(const UrlRequest& request,
                                                    UrlResponsePtr* response, ErrorPtr* error);

  struct Bridge;
  struct Private {};
  UrlConnection(Private, UrlRequest request, std::shared_ptr<UrlConnectionDelegate> delegate);
  ~UrlConnection() override;

 private:
  UrlRequest original_;
  std::shared_ptr<UrlConnectionDelegate> delegate_;
  std::shared_ptr<RunLoop> runLoop_;
  std::shared_ptr<Bridge> bridge_;
  std::shared_ptr<Transfer> transfer_;
  bool started_ = false;
};

using UrlConnectionPtr = std::shared_ptr<UrlConnection>;

}  // namespace ns
