// One request run as a concurrent queue operation whose connection lives on the payment SDK's
// one network thread ("TLNetworking"): an explicit state machine (ready, executing, finished,
// paused), cancel and pause that reach the connection on that thread, the body collected in an
// output stream, the server-trust decision (system trust, or pinned certificates or public keys
// from the main bundle's .cer files) and optional hook blocks. Start and finish are announced on
// the main queue. Not an HTTP judge: status codes and content types are the subclasses' concern.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Operation.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Stream.h"
#include "platform/net/UrlConnection.h"
#include "platform/net/UrlRequest.h"
#include "platform/net/UrlResponse.h"
#include "platform/security/Trust.h"

// Carries a request inside an error's user info.
class APURLRequestBox : public ns::Object {
 public:
  explicit APURLRequestBox(ns::UrlRequest r) : request(std::move(r)) {}
  std::string className() const override { return "NSURLRequest"; }
  std::string description() const override;
  ns::UrlRequest request;
};

inline constexpr const char* APNetworkingErrorDomain = "APNetworkingErrorDomain";
inline constexpr const char* APNetworkingOperationFailingURLRequestErrorKey =
    "APNetworkingOperationFailingURLRequestErrorKey";
inline constexpr const char* APNetworkingOperationFailingURLResponseErrorKey =
    "APNetworkingOperationFailingURLResponseErrorKey";
inline constexpr const char* APNetworkingOperationDidStartNotification =
    "com.talvorine.networking.operation.APstart";
inline constexpr const char* APNetworkingOperationDidFinishNotification = "1";

enum APURLConnectionOperationSSLPinningMode : std::int32_t {
  APSSLPinningModeNone = 0,
  APSSLPinningModePublicKey = 1,
  APSSLPinningModeCertificate = 2,
};

class APURLConnectionOperation : public ns::Operation,
                                 public ns::UrlConnectionDelegate,
                                 public ns::Coding {
 public:
  enum State : std::int16_t { Paused = -1, Ready = 1, Executing = 2, Finished = 3 };

  using ProgressBlock = std::function<void(std::uint64_t bytes, std::int64_t totalBytes,
                                           std::int64_t totalBytesExpected)>;
  using AuthenticationChallengeBlock =
      std::function<void(ns::UrlConnection&, const ns::UrlAuthenticationChallengePtr&,
                         ns::UrlAuthenticationChallengeSender&)>;
  using RedirectResponseBlock = std::function<std::optional<ns::UrlRequest>(
      ns::UrlConnection&, const ns::UrlRequest&, const ns::UrlResponsePtr&)>;
  // The response to keep in the shared URL cache (nullptr: none) for the one proposed.
  using CacheResponseBlock =
      std::function<ns::CachedUrlResponsePtr(ns::UrlConnection&, const ns::CachedUrlResponsePtr&)>;

  // initWithRequest:
  explicit APURLConnectionOperation(ns::UrlRequest request);
  ~APURLConnectionOperation() override;
  std::string className() const override { return "APURLConnectionOperation"; }
  std::string description() const override;

  // The one thread all connections run on, made on first use; lives for the process.
  static std::shared_ptr<ns::RunLoop> networkRequestThread();
  static std::string keyPathFromOperationState(std::int16_t state);
  static bool stateTransitionIsValid(std::int16_t from, std::int16_t to, bool cancelled);

  bool isAsynchronous() const override { return true; }
  bool isConcurrent() const { return true; }
  void start() override;
  void cancel() override;
  virtual void pause();
  void resume();
  bool isPaused() const;
  bool isReady() const;
  bool isExecuting() const;
  bool isFinished() const;

  // Runs once after the operation finishes, on the thread that finishes it, then is cleared.
  void setCompletionBlock(std::function<void()> block);

  ns::UrlRequest request() const;
  ns::UrlResponsePtr response() const;
  virtual ns::ErrorPtr error();
  std::optional<ns::Data> responseData() const;
  std::optional<std::string> responseString();
  // An IANA charset name; UTF-8 when the response names none or one that is unknown.
  virtual std::string responseStringEncoding();
  std::int64_t totalBytesRead() const { return totalBytesRead_.load(); }
  // Bytes written to the output stream so far (on the network thread, ahead of totalBytesRead).
  std::uint64_t outputStreamOffset() const;
  std::int16_t state() const;
  void setState(std::int16_t state);

  std::set<std::string> runLoopModes() const;
  void setRunLoopModes(std::set<std::string> modes);
  std::shared_ptr<ns::OutputStream> outputStream();
  void setOutputStream(std::shared_ptr<ns::OutputStream> stream);
  std::shared_ptr<ns::InputStream> inputStream() const;
  void setInputStream(std::shared_ptr<ns::InputStream> stream);

  bool allowsInvalidSSLCertificate() const;
  void setAllowsInvalidSSLCertificate(bool allows);
  bool shouldUseCredentialStorage() const;
  void setShouldUseCredentialStorage(bool use);
  APURLConnectionOperationSSLPinningMode SSLPinningMode() const;
  void setSSLPinningMode(APURLConnectionOperationSSLPinningMode mode);
  ns::UrlCredentialPtr credential() const;
  void setCredential(ns::UrlCredentialPtr credential);
  ns::Value userInfo() const;
  void setUserInfo(ns::Value userInfo);

  void setUploadProgressBlock(ProgressBlock block);
  void setDownloadProgressBlock(ProgressBlock block);
  void setWillSendRequestForAuthenticationChallengeBlock(AuthenticationChallengeBlock block);
  void setRedirectResponseBlock(RedirectResponseBlock block);
  void setCacheResponseBlock(CacheResponseBlock block);

  // Once per operation: asks the application for background time to finish. When that time runs
  // out, `handler` runs, the operation is cancelled and the task ends. A task still open when
  // the operation goes away ends with it.
  void setShouldExecuteAsBackgroundTaskWithExpirationHandler(std::function<void()> handler);
  std::uint64_t backgroundTaskIdentifier() const;

  // The data of every ".cer" resource at the top of the main bundle, read once.
  static const std::vector<ns::Data>& pinnedCertificates();
  // Their public keys (certificates that cannot be made into a trust are skipped), read once.
  static const std::vector<sec::KeyPtr>& pinnedPublicKeys();

  // A new operation of the same class on the same request, with the hook blocks and the
  // invalid-certificate setting.
  std::shared_ptr<APURLConnectionOperation> copy() const;

  // Archiving pauses the operation first; a running or paused state is kept as ready. Decoding
  // sets the stored state through the transition table while the new operation is still ready.
  void encodeWithCoder(ns::KeyedArchiver& coder) const override;
  static std::shared_ptr<APURLConnectionOperation> initWithCoder(ns::KeyedUnarchiver& coder);

  // Run on the network thread.
  void operationDidStart();
  void cancelConnection();

  // Connection delegate (network thread).
  std::optional<ns::UrlRequest> connectionWillSendRequest(
      ns::UrlConnection&, const ns::UrlRequest& request,
      const ns::UrlResponsePtr& redirectResponse) override;
  void connectionWillSendRequestForAuthenticationChallenge(
      ns::UrlConnection&, const ns::UrlAuthenticationChallengePtr&,
      ns::UrlAuthenticationChallengeSender&) override;
  bool connectionShouldUseCredentialStorage(ns::UrlConnection&) override;
  // A copy of the request's body stream when it can make one; otherwise the load is cancelled.
  std::shared_ptr<ns::InputStream> connectionNeedNewBodyStream(ns::UrlConnection&,
                                                               const ns::UrlRequest&) override;
  // The cache block's answer; without one the proposed response, unless cancelled.
  ns::CachedUrlResponsePtr connectionWillCacheResponse(
      ns::UrlConnection&, const ns::CachedUrlResponsePtr& proposed) override;
  void connectionDidReceiveResponse(ns::UrlConnection&, const ns::UrlResponsePtr&) override;
  void connectionDidReceiveData(ns::UrlConnection&, const ns::Data&) override;
  void connectionDidSendBodyData(ns::UrlConnection&, std::int64_t bytesWritten,
                                 std::int64_t totalBytesWritten,
                                 std::int64_t totalBytesExpectedToWrite) override;
  void connectionDidFinishLoading(ns::UrlConnection&) override;
  void connectionDidFailWithError(ns::UrlConnection&, const ns::ErrorPtr&) override;

  // Observes the will/did-change announcements of the state (key path, did-change flag).
  void setStateObserver(std::function<void(const std::string&, bool)> observer);

 protected:
  // A fresh operation of the caller's class, for copy().
  virtual std::shared_ptr<APURLConnectionOperation> makeCopy(const ns::UrlRequest& request) const;
  void setRequest(ns::UrlRequest request);
  std::shared_ptr<APURLConnectionOperation> self();
  // The request of an archive (nullopt when it has none) and the rest of its fields.
  static std::optional<ns::UrlRequest> decodedRequest(ns::KeyedUnarchiver& coder);
  void decodeFields(ns::KeyedUnarchiver& coder);
  template <class T>
  static std::shared_ptr<T> decodeAs(ns::KeyedUnarchiver& coder) {
    auto request = decodedRequest(coder);
    if (!request) return nullptr;
    auto op = std::make_shared<T>(std::move(*request));
    op->decodeFields(coder);
    return op;
  }
  // The error that cancel and cancelConnection record.
  ns::ErrorPtr cancelledError() const;

  mutable std::recursive_mutex lock_;

 private:
  // Whether an event comes from a connection this operation has already let go of.
  bool isStale(const ns::UrlConnection& connection) const;
  void finish();
  void sendChange(const std::string& keyPath, bool did);
  void postNotification(const char* name);
  void setError(ns::ErrorPtr error);

  bool allowsInvalidSSLCertificate_ = false;
  bool shouldUseCredentialStorage_ = true;
  std::int16_t state_ = 0;
  APURLConnectionOperationSSLPinningMode pinningMode_ = APSSLPinningModeNone;
  ns::UrlConnectionPtr connection_;
  std::set<std::string> runLoopModes_;
  ns::UrlRequest request_;
  ns::UrlResponsePtr response_;
  ns::ErrorPtr error_;
  std::optional<ns::Data> responseData_;
  std::optional<std::string> responseString_;
  std::optional<std::string> responseStringEncoding_;
  std::atomic<std::int64_t> totalBytesRead_{0};
  std::shared_ptr<ns::OutputStream> outputStream_;
  std::uint64_t outputStreamOffset_ = 0;
  ns::UrlCredentialPtr credential_;
  ns::Value userInfo_;

  ProgressBlock uploadProgress_;
  ProgressBlock downloadProgress_;
  AuthenticationChallengeBlock authenticationChallenge_;
  RedirectResponseBlock redirectResponse_;
  CacheResponseBlock cacheResponse_;
  std::uint64_t backgroundTaskIdentifier_ = 0;
  std::function<void(const std::string&, bool)> stateObserver_;
};

using APURLConnectionOperationPtr = std::shared_ptr<APURLConnectionOperation>;
