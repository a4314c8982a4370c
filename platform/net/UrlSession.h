// The session-style loader: a configuration, a delegate and a serial delegate queue; tasks (data,
// upload from bytes, a file or a stream, download to a temporary file) that start suspended with
// identifiers unique in their session; resume, suspend, cancel, state and byte counters; delegate
// events in order on the delegate queue, with the session's own defaults for the optional events a
// delegate does not implement; session- and task-level challenges; invalidation. The session keeps
// its delegate until it is invalidated. Background sessions are ordinary in-process sessions that
// keep their identifier. Not a cache or a cookie store (see UrlCache, HttpCookieStorage).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Url.h"
#include "platform/net/UrlAuthenticationChallenge.h"
#include "platform/net/UrlRequest.h"
#include "platform/net/UrlResponse.h"

namespace ns {

class OperationQueue;
class Transfer;
class UrlSession;
class UrlSessionTask;
class UrlCache;

class UrlSessionConfiguration {
 public:
  static UrlSessionConfiguration defaultSessionConfiguration();
  static UrlSessionConfiguration ephemeralSessionConfiguration();
  static UrlSessionConfiguration backgroundSessionConfigurationWithIdentifier(std::string identifier);

  // Set for background configurations only.
  std::optional<std::string> identifier;
  // Seconds without progress; a request's own timeout wins when it is not the default.
  double timeoutIntervalForRequest = 60;
  double timeoutIntervalForResource = 7 * 24 * 3600;  // kept, not enforced
  HttpHeaders HTTPAdditionalHeaders;                   // added when the request lacks them
  bool HTTPShouldSetCookies = true;
  UrlRequestCachePolicy requestCachePolicy = UrlRequestCachePolicy::UseProtocolCachePolicy;
  bool allowsCellularAccess = true;
  int HTTPMaximumConnectionsPerHost = 6;
  // GET responses are kept here; nullptr means the shared cache (an ephemeral configuration has a
  // private one).
  std::shared_ptr<UrlCache> URLCache;
  bool ephemeral = false;
};

// A configuration as an archivable object ("NSURLSessionConfiguration"): every setting travels
// except the URL cache (a decoded configuration uses the shared one, or a private one when
// ephemeral).
class UrlSessionConfigurationCoding : public Object, public Coding {
 public:
  explicit UrlSessionConfigurationCoding(UrlSessionConfiguration configuration)
      : configuration(std::move(configuration)) {}
  std::string className() const override { return "NSURLSessionConfiguration"; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<UrlSessionConfigurationCoding> initWithCoder(KeyedUnarchiver& coder);
  UrlSessionConfiguration configuration;
};

enum class UrlSessionTaskState { Running = 0, Suspended = 1, Canceling = 2, Completed = 3 };
enum class UrlSessionResponseDisposition { Cancel = 0, Allow = 1, BecomeDownload = 2, BecomeStream = 3 };

class UrlSessionDelegate {
 public:
  // The optional events a session asks "does the delegate implement it?" about. For each, the
  // session uses its own default unless implements() says yes.
  enum class Event {
    DidReceiveChallenge,                     // session level (server trust)
    TaskDidReceiveChallenge,                 // task level
    TaskWillPerformHTTPRedirection,          // default: follow
    DataTaskDidReceiveResponse,              // default: allow
    DataTaskWillCacheResponse,               // default: cache the proposed response
    DidFinishEventsForBackgroundURLSession,  // never sent in-process
    TaskNeedNewBodyStream,
  };
  using ChallengeCompletion =
      std::function<void(UrlSessionAuthChallengeDisposition, UrlCredentialPtr)>;

  virtual ~UrlSessionDelegate() = default;
  // False for every event unless a subclass says otherwise.
  virtual bool implements(Event) const { return false; }

  virtual void URLSessionDidBecomeInvalidWithError(UrlSession&, const ErrorPtr&) {}
  virtual void URLSessionDidReceiveChallenge(UrlSession&, const UrlAuthenticationChallengePtr&,
                                             ChallengeCompletion completion) {
    completion(UrlSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
  }
  virtual void URLSessionDidFinishEventsForBackgroundURLSession(UrlSession&) {}

  virtual void URLSessionTaskWillPerformHTTPRedirection(
      UrlSession&, UrlSessionTask&, const HttpUrlResponsePtr&, const UrlRequest& request,
      std::function<void(std::optional<UrlRequest>)> completion) {
    completion(request);
  }
  virtual void URLSessionTaskDidReceiveChallenge(UrlSession&, UrlSessionTask&,
                                                 const UrlAuthenticationChallengePtr&,
                                                 ChallengeCompletion completion) {
    completion(UrlSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
  }
  virtual void URLSessionTaskNeedNewBodyStream(
      UrlSession&, UrlSessionTask&, std::function<void(std::shared_ptr<InputStream>)> completion) {
    completion(nullptr);
  }
  virtual void URLSessionTaskDidSendBodyData(UrlSession&, UrlSessionTask&, std::int64_t /*bytesSent*/,
                                             std::int64_t /*totalBytesSent*/,
                                             std::int64_t /*totalBytesExpectedToSend*/) {}
  // Exactly once per task, after every other event of the task. A cacheable GET answer is
  // offered to DataTaskWillCacheResponse just before.
  virtual void URLSessionTaskDidCompleteWithError(UrlSession&, UrlSessionTask&, const ErrorPtr&) {}

  virtual void URLSessionDataTaskDidReceiveResponse(
      UrlSession&, UrlSessionTask&, const UrlResponsePtr&,
      std::function<void(UrlSessionResponseDisposition)> completion) {
    completion(UrlSessionResponseDisposition::Allow);
  }
  // A data task the delegate turned into a download (BecomeDownload): the new download task, which
  // gets the body in a file and the completion; the data task ends without one.
  virtual void URLSessionDataTaskDidBecomeDownloadTask(UrlSession&, UrlSessionTask&, UrlSessionTask&) {}
  virtual void URLSessionDataTaskDidReceiveData(UrlSession&, UrlSessionTask&, const Data&) {}
  virtual void URLSessionDataTaskWillCacheResponse(
      UrlSession&, UrlSessionTask&, const UrlResponsePtr& proposed,
      std::function<void(UrlResponsePtr)> completion) {
    completion(proposed);
  }

  virtual void URLSessionDownloadTaskDidWriteData(UrlSession&, UrlSessionTask&,
                                                  std::int64_t /*bytesWritten*/,
                                                  std::int64_t /*totalBytesWritten*/,
                                                  std::int64_t /*totalBytesExpectedToWrite*/) {}
  // The file is removed once this returns: move it away to keep it.
  virtual void URLSessionDownloadTaskDidFinishDownloadingToURL(UrlSession&, UrlSessionTask&,
                                                               const Url& location) {
    (void)location;
  }
  virtual void URLSessionDownloadTaskDidResumeAtOffset(UrlSession&, UrlSessionTask&,
                                                       std::int64_t /*fileOffset*/,
                                                       std::int64_t /*expectedTotalBytes*/) {}
};

// "state" (an integer: the state's number) and the four byte counts ("countOfBytesReceived", ...)
// are observable; counts are announced on the network thread, states on the thread that changes
// them.
class UrlSessionTask : public Object, public KeyValueObservable {
 public:
  enum class Kind { Data, Upload, Download };
  enum class Counter { BytesReceived, BytesExpectedToReceive, BytesSent, BytesExpectedToSend };
  using CounterObserver = std::function<void(Counter, std::int64_t)>;
  using StateHook = std::function<void(UrlSessionTask&, UrlSessionTaskState before)>;

  std::string className() const override;

  std::uint64_t taskIdentifier() const { return identifier_; }
  Kind kind() const { return kind_; }
  // Upload tasks are data tasks too.
  bool isDataTask() const { return kind_ != Kind::Download; }

  const UrlRequest& originalRequest() const { return original_; }
  UrlRequest currentRequest() const;
  UrlResponsePtr response() const;
  ErrorPtr error() const;
  UrlSessionTaskState state() const;
  std::string taskDescription() const;
  void setTaskDescription(std::string text);

  std::int64_t countOfBytesReceived() const { return received_; }
  std::int64_t countOfBytesExpectedToReceive() const { return expectedReceive_; }
  std::int64_t countOfBytesSent() const { return sent_; }
  std::int64_t countOfBytesExpectedToSend() const { return expectedSend_; }
  // Called on the network thread whenever a counter changes. After removeCounterObserver()
  // returns, the observer is not running and is never called again.
  std::uint64_t observeCounters(CounterObserver observer);
  void removeCounterObserver(std::uint64_t token);

  void resume();
  void suspend();
  void cancel();
  // Download tasks: cancels, then hands (on the delegate queue, before the task's completion) the
  // data to resume the download later, or nullopt when it cannot be resumed (nothing received yet,
  // not a GET answered 200 or 206, no "ETag" or "Last-Modified" to check the file against, or not
  // a download task). The bytes received so far stay in a file of their own until resumed.
  void cancelByProducingResumeData(std::function<void(std::optional<Data> resumeData)> handler);

  // Process-wide: called on the caller's thread by every resume() and suspend(), with the state
  // before the call.
  static void setStateHooks(StateHook onResume, StateHook onSuspend);

  struct Private {};
  UrlSessionTask(Private, std::shared_ptr<UrlSession> session, std::uint64_t identifier, Kind kind,
                 UrlRequest request);
  ~UrlSessionTask() override;

 private:
  friend class UrlSession;
  struct Bridge;

  void start();
  void setCounter(Counter counter, std::atomic<std::int64_t>& field, std::int64_t value);
  // Where a download resumed from resume data picks up.
  struct ResumePoint {
    std::string partialPath;
    std::int64_t offset = 0;
  };
  std::optional<ResumePoint> resumePoint_;
  std::function<void(std::optional<Data>)> resumeDataHandler_;  // under mutex_
  void announceState(UrlSessionTaskState before, UrlSessionTaskState after);
  Value valueForObservedKey(const std::string& key) const override;
  void finish(const ErrorPtr& error);

  std::shared_ptr<UrlSession> session_;  // until completion
  const std::uint64_t identifier_;
  const Kind kind_;
  const UrlRequest original_;

  mutable std::mutex mutex_;
  UrlSessionTaskState state_ = UrlSessionTaskState::Suspended;
  bool started_ = false;
  std::string description_;
  UrlResponsePtr response_;
  ErrorPtr error_;
  std::shared_ptr<Transfer> transfer_;
  std::shared_ptr<Bridge> bridge_;

  std::atomic<std::int64_t> received_{0};
  std::atomic<std::int64_t> expectedReceive_{-1};
  std::atomic<std::int64_t> sent_{0};
  std::atomic<std::int64_t> expectedSend_{-1};
  std::recursive_mutex observersMutex_;
  std::map<std::uint64_t, CounterObserver> observers_;
  std::uint64_t nextObserver_ = 1;

  // Set for tasks made with a completion handler: delegate data events are not sent.
  std::function<void(const Data&, const UrlResponsePtr&, const ErrorPtr&)> dataCompletion_;
  std::function<void(const std::optional<Url>&, const UrlResponsePtr&, const ErrorPtr&)>
      downloadCompletion_;
};

using UrlSessionTaskPtr = std::shared_ptr<UrlSessionTask>;

class UrlSession : public Object {
 public:
  // A nil queue gives the session its own serial queue.
  static std::shared_ptr<UrlSession> sessionWithConfiguration(
      UrlSessionConfiguration configuration, std::shared_ptr<UrlSessionDelegate> delegate = nullptr,
      std::shared_ptr<OperationQueue> delegateQueue = nullptr);
  // The process-wide session without delegate; it cannot be invalidated.
  static std::shared_ptr<UrlSession> sharedSession();
  std::string className() const override { return "NSURLSession"; }

  const UrlSessionConfiguration& configuration() const { return configuration_; }
  std::shared_ptr<UrlSessionDelegate> delegate() const;
  const std::shared_ptr<OperationQueue>& delegateQueue() const { return queue_; }
  std::string sessionDescription() const;
  void setSessionDescription(std::string text);

  // Tasks start suspended; nullptr once the session is invalidated.
  UrlSessionTaskPtr dataTaskWithRequest(const UrlRequest& request);
  UrlSessionTaskPtr dataTaskWithRequest(
      const UrlRequest& request,
      std::function<void(const Data&, const UrlResponsePtr&, const ErrorPtr&)> completionHandler);
  UrlSessionTaskPtr uploadTaskWithRequest(const UrlRequest& request, const Data& fromData);
  UrlSessionTaskPtr uploadTaskWithRequest(const UrlRequest& request, const Url& fromFile);
  // The body comes from the delegate's TaskNeedNewBodyStream.
  UrlSessionTaskPtr uploadTaskWithStreamedRequest(const UrlRequest& request);
  UrlSessionTaskPtr downloadTaskWithRequest(const UrlRequest& request);
  // Continues a download cancelled with cancelByProducingResumeData: the request asks for the rest
  // ("Range") only while the answer is the same ("If-Range" with the validator). A 206 answer is
  // appended to the bytes kept (the delegate hears DidResumeAtOffset with that offset); any other
  // answer starts the file again (offset 0). nullptr for data that is not resume data or whose
  // file is gone.
  UrlSessionTaskPtr downloadTaskWithResumeData(const Data& resumeData);
  UrlSessionTaskPtr downloadTaskWithResumeData(
      const Data& resumeData,
      std::function<void(const std::optional<Url>&, const UrlResponsePtr&, const ErrorPtr&)>
          completionHandler);
  UrlSessionTaskPtr downloadTaskWithRequest(
      const UrlRequest& request,
      std::function<void(const std::optional<Url>&, const UrlResponsePtr&, const ErrorPtr&)>
          completionHandler);

  // Tasks not completed yet, answered on the delegate queue (inline when asked from it).
  void getTasksWithCompletionHandler(
      std::function<void(std::vector<UrlSessionTaskPtr> data, std::vector<UrlSessionTaskPtr> upload,
                          std::vector<UrlSessionTaskPtr> download)> completion);

  // No new tasks; didBecomeInvalidWithError(nil) once the running ones complete, then the
  // delegate is released.
  void finishTasksAndInvalidate();
  // The same, cancelling the running tasks first.
  void invalidateAndCancel();
  bool isInvalidated() const;

  // Internal: runs on the delegate queue.
  void deliver(std::function<void()> fn);

  struct Private {};
  UrlSession(Private, UrlSessionConfiguration configuration,
             std::shared_ptr<UrlSessionDelegate> delegate, std::shared_ptr<OperationQueue> queue);
  ~UrlSession() override;

 private:
  friend class UrlSessionTask;
  UrlSessionTaskPtr makeTask(UrlSessionTask::Kind kind, UrlRequest request);
  void taskCompleted(const UrlSessionTask& task);
  void invalidateWhenIdleLocked(std::unique_lock<std::mutex>& lock);

  const UrlSessionConfiguration configuration_;
  const std::shared_ptr<OperationQueue> queue_;
  mutable std::mutex mutex_;
  std::shared_ptr<UrlSessionDelegate> delegate_;
  std::string description_;
  std::map<std::uint64_t, std::weak_ptr<UrlSessionTask>> tasks_;
  std::uint64_t nextIdentifier_ = 1;
  bool invalidated_ = false;
  bool invalidationSent_ = false;
  bool shared_ = false;
};

using UrlSessionPtr = std::shared_ptr<UrlSession>;

}  // namespace ns
