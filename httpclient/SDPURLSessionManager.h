// The HTTP client's session manager: owns one URL session and is its delegate for every event; each
// task it makes gets a private task delegate that collects the body, tracks upload and download
// progress, runs the response serializer on the shared processing queue and calls the caller's
// completion (URL response, response object, error) on the completion queue, main unless set.
// It relays resume and suspend of its own tasks, answers server-trust challenges through its
// security policy, moves finished downloads, lists the session's tasks and invalidates the session.
// Not a request builder (see SDPHTTPSessionManager and the request serializers).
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
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Progress.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"
#include "platform/net/UrlSession.h"

class SDPURLSessionManager;
class SDPURLResponseSerialization;
class SDPSecurityPolicy;
class SDPNetworkReachabilityManager;

// Notification names.
inline constexpr const char* SDPNetworkingTaskDidResumeNotification =
    "com.talvorine.networking.task.resume";
inline constexpr const char* SDPNetworkingTaskDidSuspendNotification =
    "com.talvorine.networking.task.suspend";
inline constexpr const char* SDPNetworkingTaskDidCompleteNotification =
    "com.talvorine.networking.task.complete";
inline constexpr const char* SDPURLSessionDidInvalidateNotification =
    "com.talvorine.networking.session.invalidate";
inline constexpr const char* SDPURLSessionDownloadTaskDidFailToMoveFileNotification =
    "com.talvorine.networking.session.download.file-manager-error";
// Posted by every task of the process (not only a manager's) on the thread that resumed or
// suspended it, when its state changed.
inline constexpr const char* SDPNSURLSessionTaskDidResumeNotification =
    "com.talvorine.networking.nsurlsessiontask.resume";
inline constexpr const char* SDPNSURLSessionTaskDidSuspendNotification =
    "com.talvorine.networking.nsurlsessiontask.suspend";

// Keys of the completion notification's user info; each present only when it has a value.
inline constexpr const char* SDPNetworkingTaskDidCompleteResponseSerializerKey =
    "com.talvorine.networking.task.complete.responseserializer";
inline constexpr const char* SDPNetworkingTaskDidCompleteAssetPathKey =
    "com.talvorine.networking.task.complete.assetpath";
inline constexpr const char* SDPNetworkingTaskDidCompleteResponseDataKey =
    "com.talvorine.networking.complete.finish.responsedata";
inline constexpr const char* SDPNetworkingTaskDidCompleteSerializedResponseKey =
    "com.talvorine.networking.task.complete.serializedresponse";
inline constexpr const char* SDPNetworkingTaskDidCompleteErrorKey =
    "com.talvorine.networking.task.complete.error";

// A URL held in a dynamic value: the response object of a moved download and the asset path of
// its completion record.
class SDPURLValue : public ns::Object {
 public:
  explicit SDPURLValue(ns::Url url) : url_(std::move(url)) {}
  const ns::Url& url() const { return url_; }
  std::string className() const override { return "NSURL"; }
  std::string description() const override { return url_.absoluteString(); }

 private:
  ns::Url url_;
};

using SDPProgressBlock = std::function<void(const ns::Progress&)>;
using SDPCompletionHandler =
    std::function<void(const ns::UrlResponsePtr&, const ns::Value&, const ns::ErrorPtr&)>;
// Temporary file URL and the task's response in, the file URL to move the download to out.
using SDPDownloadDestination =
    std::function<std::optional<ns::Url>(const ns::Url&, const ns::UrlResponsePtr&)>;

// One per registered task; the manager's task table owns it.
class SDPURLSessionManagerTaskDelegate : public ns::Object {
 public:
  using FinishDownloading =
      std::function<std::optional<ns::Url>(ns::UrlSession&, ns::UrlSessionTask&, const ns::Url&)>;

  SDPURLSessionManagerTaskDelegate();
  ~SDPURLSessionManagerTaskDelegate() override;
  std::string className() const override { return "SDPURLSessionManagerTaskDelegate"; }

  std::weak_ptr<SDPURLSessionManager> manager;
  const std::shared_ptr<ns::Progress> uploadProgress;
  const std::shared_ptr<ns::Progress> downloadProgress;
  std::optional<ns::Url> downloadFileURL;  // delegate queue only
  FinishDownloading downloadTaskDidFinishDownloading;
  SDPCompletionHandler completionHandler;
  // The body of a streamed upload, handed out (copied) when the session asks for one.
  std::shared_ptr<ns::InputStream> streamedBody;
  // Held while a delegate adopted at set-up registers its task's observers: a factory that
  // replaces it waits, so the task never ends up observed twice.
  std::mutex setupMutex;

  void setUploadProgressBlock(SDPProgressBlock block);
  void setDownloadProgressBlock(SDPProgressBlock block);

  void setupProgressForTask(ns::UrlSessionTask& task);
  void cleanUpProgressForTask(ns::UrlSessionTask& task);

  // Session events forwarded by the manager, on its delegate queue.
  void URLSessionTaskDidCompleteWithError(ns::UrlSession& session, ns::UrlSessionTask& task,
                                          const ns::ErrorPtr& error);
  // Past the manager's maxResponseBytes (announced or received) the task is cancelled and
  // completes with the error NSURLErrorDomain -1103 instead of its own.
  void URLSessionDataTaskDidReceiveData(ns::UrlSessionTask& task, const ns::Data& data);
  void URLSessionDownloadTaskDidFinishDownloadingToURL(ns::UrlSession& session,
                                                       ns::UrlSessionTask& task,
                                                       const ns::Url& location);

 private:
  std::mutex mutex_;  // the progress blocks: set by the caller, called on the network thread
  SDPProgressBlock uploadProgressBlock_;
  SDPProgressBlock downloadProgressBlock_;
  ns::Data mutableData_;  // delegate queue only
  ns::ErrorPtr oversizedError_;  // delegate queue only
  void refuseOversizedResponse();
  std::optional<std::uint64_t> counterToken_;
  ns::Progress::ObserverId uploadObserver_ = 0;
  ns::Progress::ObserverId downloadObserver_ = 0;
};

class SDPURLSessionManager : public ns::Object, public ns::Coding, public ns::UrlSessionDelegate {
 public:
  // Hooks; each optional.
  using SessionDidBecomeInvalid = std::function<void(ns::UrlSession&, const ns::ErrorPtr&)>;
  using SessionDidReceiveChallenge = std::function<ns::UrlSessionAuthChallengeDisposition(
      ns::UrlSession&, const ns::UrlAuthenticationChallengePtr&, ns::UrlCredentialPtr*)>;
  using DidFinishEventsForBackgroundSession = std::function<void(ns::UrlSession&)>;
  using TaskWillPerformHTTPRedirection = std::function<std::optional<ns::UrlRequest>(
      ns::UrlSession&, ns::UrlSessionTask&, const ns::HttpUrlResponsePtr&, const ns::UrlRequest&)>;
  using TaskDidReceiveChallenge = std::function<ns::UrlSessionAuthChallengeDisposition(
      ns::UrlSession&, ns::UrlSessionTask&, const ns::UrlAuthenticationChallengePtr&,
      ns::UrlCredentialPtr*)>;
  using TaskNeedNewBodyStream =
      std::function<std::shared_ptr<ns::InputStream>(ns::UrlSession&, ns::UrlSessionTask&)>;
  using TaskDidSendBodyData = std::function<void(ns::UrlSession&, ns::UrlSessionTask&, std::int64_t,
                                                 std::int64_t, std::int64_t)>;
  using TaskDidComplete =
      std::function<void(ns::UrlSession&, ns::UrlSessionTask&, const ns::ErrorPtr&)>;
  using DataTaskDidReceiveResponse = std::function<ns::UrlSessionResponseDisposition(
      ns::UrlSession&, ns::UrlSessionTask&, const ns::UrlResponsePtr&)>;
  using DataTaskDidBecomeDownloadTask =
      std::function<void(ns::UrlSession&, ns::UrlSessionTask&, ns::UrlSessionTask&)>;
  using DataTaskDidReceiveData =
      std::function<void(ns::UrlSession&, ns::UrlSessionTask&, const ns::Data&)>;
  using DataTaskWillCacheResponse = std::function<ns::UrlResponsePtr(
      ns::UrlSession&, ns::UrlSessionTask&, const ns::UrlResponsePtr&)>;
  using DownloadTaskDidFinishDownloading =
      std::function<std::optional<ns::Url>(ns::UrlSession&, ns::UrlSessionTask&, const ns::Url&)>;
  using DownloadTaskDidWriteData = std::function<void(ns::UrlSession&, ns::UrlSessionTask&,
                                                      std::int64_t, std::int64_t, std::int64_t)>;
  using DownloadTaskDidResume =
      std::function<void(ns::UrlSession&, ns::UrlSessionTask&, std::int64_t, std::int64_t)>;

  // Made through initWithSessionConfiguration (or create<T> for subclasses): the session needs
  // the manager as its delegate, so construction ends once the object is shared.
  SDPURLSessionManager();
  ~SDPURLSessionManager() override;
  std::string className() const override { return "SDPURLSessionManager"; }

  static std::shared_ptr<SDPURLSessionManager> init() { return create<SDPURLSessionManager>(); }
  // Without a configuration: the default session configuration.
  static std::shared_ptr<SDPURLSessionManager> initWithSessionConfiguration() {
    return create<SDPURLSessionManager>();
  }
  static std::shared_ptr<SDPURLSessionManager> initWithSessionConfiguration(
      const ns::UrlSessionConfiguration& configuration) {
    return create<SDPURLSessionManager>(&configuration);
  }
  // For subclasses: a T set up on the configuration (nullptr: the default one).
  template <class T>
  static std::shared_ptr<T> create(const ns::UrlSessionConfiguration* configuration = nullptr) {
    auto manager = std::make_shared<T>();
    manager->setUpWithSessionConfiguration(configuration);
    return manager;
  }

  const ns::UrlSessionPtr& session() const { return session_; }
  const std::shared_ptr<ns::OperationQueue>& operationQueue() const { return operationQueue_; }
  const ns::UrlSessionConfiguration& sessionConfiguration() const { return sessionConfiguration_; }

  std::shared_ptr<SDPURLResponseSerialization> responseSerializer() const;
  void setResponseSerializer(std::shared_ptr<SDPURLResponseSerialization> serializer);
  std::shared_ptr<SDPSecurityPolicy> securityPolicy() const;
  void setSecurityPolicy(std::shared_ptr<SDPSecurityPolicy> policy);
  std::shared_ptr<SDPNetworkReachabilityManager> reachabilityManager() const;
  void setReachabilityManager(std::shared_ptr<SDPNetworkReachabilityManager> manager);
  // Nil: the main queue.
  ns::DispatchQueuePtr completionQueue() const;
  void setCompletionQueue(ns::DispatchQueuePtr queue);
  // Nil: one group shared by every manager.
  std::optional<ns::DispatchGroup> completionGroup() const;
  void setCompletionGroup(std::optional<ns::DispatchGroup> group);
  bool attemptsToRecreateUploadTasksForBackgroundSessions = false;
  // The most body bytes a data task collects (64 MiB unless set); a larger reply fails with
  // NSURLErrorDomain -1103 rather than growing the buffer without end.
  std::uint64_t maxResponseBytes() const { return maxResponseBytes_.load(); }
  void setMaxResponseBytes(std::uint64_t bytes) { maxResponseBytes_.store(bytes); }

  // The "%p" text of the manager, written into every task it makes.
  const std::string& taskDescriptionForSessionTasks() const { return taskDescription_; }

  // "<SDPURLSessionManager: 0x…, session: …, operationQueue: …>".
  std::string description() const override;
  // A new manager of the receiver's class on the session's configuration; nothing else copied.
  virtual std::shared_ptr<SDPURLSessionManager> copy() const;

  // The session configuration has no coded form here: only a subclass's own record carries
  // anything (see SDPHTTPSessionManager), and a decoded plain manager uses the default one.
  static bool supportsSecureCoding() { return true; }
  void encodeWithCoder(ns::KeyedArchiver& coder) const override;
  static std::shared_ptr<SDPURLSessionManager> initWithCoder(ns::KeyedUnarchiver& coder);

  // The session's current tasks. They wait for the session's answer, except on the delegate queue,
  // where they answer at once from the session's list.
  std::vector<ns::UrlSessionTaskPtr> tasks() const;
  std::vector<ns::UrlSessionTaskPtr> dataTasks() const;
  std::vector<ns::UrlSessionTaskPtr> uploadTasks() const;
  std::vector<ns::UrlSessionTaskPtr> downloadTasks() const;

  // Asynchronously on the main queue: cancel running tasks too, or let them finish first.
  void invalidateSessionCancelingTasks(bool cancelPendingTasks);

  // Task factories: the task is registered, not resumed; nullptr once the session is invalid.
  ns::UrlSessionTaskPtr dataTaskWithRequest(const ns::UrlRequest& request,
                                            SDPCompletionHandler completionHandler);
  ns::UrlSessionTaskPtr dataTaskWithRequest(const ns::UrlRequest& request,
                                            SDPProgressBlock uploadProgress,
                                            SDPProgressBlock downloadProgress,
                                            SDPCompletionHandler completionHandler);
  ns::UrlSessionTaskPtr uploadTaskWithRequest(const ns::UrlRequest& request,
                                              const ns::Url& fromFile, SDPProgressBlock progress,
                                              SDPCompletionHandler completionHandler);
  ns::UrlSessionTaskPtr uploadTaskWithRequest(const ns::UrlRequest& request,
                                              const ns::Data& fromData, SDPProgressBlock progress,
                                              SDPCompletionHandler completionHandler);
  ns::UrlSessionTaskPtr uploadTaskWithStreamedRequest(const ns::UrlRequest& request,
                                                      SDPProgressBlock progress,
                                                      SDPCompletionHandler completionHandler);
  ns::UrlSessionTaskPtr downloadTaskWithRequest(const ns::UrlRequest& request,
                                                SDPProgressBlock progress,
                                                SDPDownloadDestination destination,
                                                SDPCompletionHandler completionHandler);
  // A download cancelled with resume data, continued; nullptr for data that cannot resume.
  ns::UrlSessionTaskPtr downloadTaskWithResumeData(const ns::Data& resumeData,
                                                   SDPProgressBlock progress,
                                                   SDPDownloadDestination destination,
                                                   SDPCompletionHandler completionHandler);

  // Task table.
  void addDelegateForDataTask(const ns::UrlSessionTaskPtr& task, SDPProgressBlock uploadProgress,
                              SDPProgressBlock downloadProgress, SDPCompletionHandler completion);
  void addDelegateForUploadTask(const ns::UrlSessionTaskPtr& task, SDPProgressBlock progress,
                                SDPCompletionHandler completion);
  void addDelegateForDownloadTask(const ns::UrlSessionTaskPtr& task, SDPProgressBlock progress,
                                  SDPDownloadDestination destination,
                                  SDPCompletionHandler completion);
  void setDelegate(const std::shared_ptr<SDPURLSessionManagerTaskDelegate>& delegate,
                   ns::UrlSessionTask& task);
  std::shared_ptr<SDPURLSessionManagerTaskDelegate> delegateForTask(
      const ns::UrlSessionTask& task) const;
  void removeDelegateForTask(ns::UrlSessionTask& task);
  // Progress of a registered task; nullptr for any other.
  std::shared_ptr<ns::Progress> uploadProgressForTask(const ns::UrlSessionTask& task) const;
  std::shared_ptr<ns::Progress> downloadProgressForTask(const ns::UrlSessionTask& task) const;

  // Hook setters.
  void setSessionDidBecomeInvalidBlock(SessionDidBecomeInvalid block);
  void setSessionDidReceiveAuthenticationChallengeBlock(SessionDidReceiveChallenge block);
  void setDidFinishEventsForBackgroundURLSessionBlock(DidFinishEventsForBackgroundSession block);
  void setTaskWillPerformHTTPRedirectionBlock(TaskWillPerformHTTPRedirection block);
  void setTaskDidReceiveAuthenticationChallengeBlock(TaskDidReceiveChallenge block);
  void setTaskNeedNewBodyStreamBlock(TaskNeedNewBodyStream block);
  void setTaskDidSendBodyDataBlock(TaskDidSendBodyData block);
  void setTaskDidCompleteBlock(TaskDidComplete block);
  void setDataTaskDidReceiveResponseBlock(DataTaskDidReceiveResponse block);
  void setDataTaskDidBecomeDownloadTaskBlock(DataTaskDidBecomeDownloadTask block);
  void setDataTaskDidReceiveDataBlock(DataTaskDidReceiveData block);
  void setDataTaskWillCacheResponseBlock(DataTaskWillCacheResponse block);
  void setDownloadTaskDidFinishDownloadingBlock(DownloadTaskDidFinishDownloading block);
  void setDownloadTaskDidWriteDataBlock(DownloadTaskDidWriteData block);
  void setDownloadTaskDidResumeBlock(DownloadTaskDidResume block);

  // The session's delegate events (delegate queue).
  bool implements(Event event) const override;
  void URLSessionDidBecomeInvalidWithError(ns::UrlSession&, const ns::ErrorPtr&) override;
  void URLSessionDidReceiveChallenge(ns::UrlSession&, const ns::UrlAuthenticationChallengePtr&,
                                     ChallengeCompletion completion) override;
  void URLSessionDidFinishEventsForBackgroundURLSession(ns::UrlSession&) override;
  void URLSessionTaskWillPerformHTTPRedirection(
      ns::UrlSession&, ns::UrlSessionTask&, const ns::HttpUrlResponsePtr&, const ns::UrlRequest&,
      std::function<void(std::optional<ns::UrlRequest>)> completion) override;
  void URLSessionTaskDidReceiveChallenge(ns::UrlSession&, ns::UrlSessionTask&,
                                         const ns::UrlAuthenticationChallengePtr&,
                                         ChallengeCompletion completion) override;
  void URLSessionTaskNeedNewBodyStream(
      ns::UrlSession&, ns::UrlSessionTask&,
      std::function<void(std::shared_ptr<ns::InputStream>)> completion) override;
  void URLSessionTaskDidSendBodyData(ns::UrlSession&, ns::UrlSessionTask&, std::int64_t bytesSent,
                                     std::int64_t totalBytesSent,
                                     std::int64_t totalBytesExpectedToSend) override;
  void URLSessionTaskDidCompleteWithError(ns::UrlSession&, ns::UrlSessionTask&,
                                          const ns::ErrorPtr&) override;
  void URLSessionDataTaskDidReceiveResponse(
      ns::UrlSession&, ns::UrlSessionTask&, const ns::UrlResponsePtr&,
      std::function<void(ns::UrlSessionResponseDisposition)> completion) override;
  void URLSessionDataTaskDidBecomeDownloadTask(ns::UrlSession&, ns::UrlSessionTask& dataTask,
                                               ns::UrlSessionTask& downloadTask) override;
  void URLSessionDataTaskDidReceiveData(ns::UrlSession&, ns::UrlSessionTask&,
                                        const ns::Data&) override;
  void URLSessionDataTaskWillCacheResponse(
      ns::UrlSession&, ns::UrlSessionTask&, const ns::UrlResponsePtr& proposed,
      std::function<void(ns::UrlResponsePtr)> completion) override;
  void URLSessionDownloadTaskDidWriteData(ns::UrlSession&, ns::UrlSessionTask&, std::int64_t,
                                          std::int64_t, std::int64_t) override;
  void URLSessionDownloadTaskDidFinishDownloadingToURL(ns::UrlSession&, ns::UrlSessionTask&,
                                                       const ns::Url& location) override;
  void URLSessionDownloadTaskDidResumeAtOffset(ns::UrlSession&, ns::UrlSessionTask&, std::int64_t,
                                               std::int64_t) override;

  // Process-wide objects, made once.
  static const ns::DispatchQueuePtr& processingQueue();
  static const ns::DispatchQueuePtr& creationQueue();
  static ns::DispatchGroup& sharedCompletionGroup();
  // Installs the process-wide resume/suspend notifications of every task (done by the first
  // manager; idempotent).
  static void installTaskStateNotifications();

 protected:
  void setUpWithSessionConfiguration(const ns::UrlSessionConfiguration* configuration);

 private:
  template <class F>
  F hook(const F& slot) const {
    std::lock_guard lock(propertiesMutex_);
    return slot;
  }
  std::vector<ns::UrlSessionTaskPtr> tasksForKeyPath(const std::string& keyPath) const;
  // Registers a task found in the session at set-up, unless a factory registered it already.
  void adoptTask(const ns::UrlSessionTaskPtr& task);
  void addNotificationObserverForTask(ns::UrlSessionTask& task);
  void removeNotificationObserverForTask(ns::UrlSessionTask& task);
  void taskDidResume(const ns::ObjectPtr& task);
  void taskDidSuspend(const ns::ObjectPtr& task);
  std::shared_ptr<SDPURLSessionManager> self() const;

  ns::UrlSessionConfiguration sessionConfiguration_;
  std::shared_ptr<ns::OperationQueue> operationQueue_;
  ns::UrlSessionPtr session_;
  std::string taskDescription_;

  mutable std::mutex propertiesMutex_;
  std::shared_ptr<SDPURLResponseSerialization> responseSerializer_;
  std::shared_ptr<SDPSecurityPolicy> securityPolicy_;
  std::shared_ptr<SDPNetworkReachabilityManager> reachabilityManager_;
  ns::DispatchQueuePtr completionQueue_;
  std::optional<ns::DispatchGroup> completionGroup_;
  std::atomic<std::uint64_t> maxResponseBytes_{std::uint64_t(64) << 20};

  SessionDidBecomeInvalid sessionDidBecomeInvalid_;
  SessionDidReceiveChallenge sessionDidReceiveChallenge_;
  DidFinishEventsForBackgroundSession didFinishEventsForBackgroundSession_;
  TaskWillPerformHTTPRedirection taskWillPerformHTTPRedirection_;
  TaskDidReceiveChallenge taskDidReceiveChallenge_;
  TaskNeedNewBodyStream taskNeedNewBodyStream_;
  TaskDidSendBodyData taskDidSendBodyData_;
  TaskDidComplete taskDidComplete_;
  DataTaskDidReceiveResponse dataTaskDidReceiveResponse_;
  DataTaskDidBecomeDownloadTask dataTaskDidBecomeDownloadTask_;
  DataTaskDidReceiveData dataTaskDidReceiveData_;
  DataTaskWillCacheResponse dataTaskWillCacheResponse_;
  DownloadTaskDidFinishDownloading downloadTaskDidFinishDownloading_;
  DownloadTaskDidWriteData downloadTaskDidWriteData_;
  DownloadTaskDidResume downloadTaskDidResume_;

  // The task table; "com.talvorine.networking.session.manager.lock".
  mutable std::mutex lock_;
  std::map<std::uint64_t, std::shared_ptr<SDPURLSessionManagerTaskDelegate>>
      mutableTaskDelegatesKeyedByTaskIdentifier_;

  // What the manager's notification observers are filed under.
  char observerKey_ = 0;
};
