/*
 * Runs the tasks of one URL session and turns its events into progress, collected bytes, moved
 * downloads, completion calls and notifications. A factory makes a task and puts a delegate for it
 * in a table keyed by task identifier; it does not resume the task. Session events arrive at the
 * manager, which passes them to that delegate and to the caller's hooks. At completion the
 * delegate serializes the body on a concurrent queue, then calls the handler on the completion
 * queue. lock_ guards the table and propertiesMutex_ guards hooks and settings.
 */
#include "httpclient/SDPURLSessionManager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "httpclient/SDPMultipartFormData.h"
#include "httpclient/SDPNetworkReachabilityManager.h"
#include "httpclient/SDPSecurityPolicy.h"
#include "httpclient/SDPURLResponseSerialization.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchSemaphore.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/ProcessWide.h"

namespace {

// Used both for the printed description and for the tag that marks this manager's tasks. The
// buffer holds 31 characters and the terminator, and snprintf cuts off anything longer.
std::string pointerText(const void* p) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%p", p);
  return buffer;
}

// The task must already be owned by a shared_ptr, as shared_from_this() throws otherwise. The cast
// brings the base pointer back to the task type.
ns::UrlSessionTaskPtr shared(ns::UrlSessionTask& task) {
  return std::static_pointer_cast<ns::UrlSessionTask>(task.shared_from_this());
}

ns::ObjectPtr shared(ns::UrlSession& session) { return session.shared_from_this(); }

// Moves a finished download; on failure posts the file-manager error with the task.
void moveDownload(ns::UrlSessionTask& task, const ns::Url& from, const ns::Url& to) {
  ns::IOError error;
  if (ns::FileManager::defaultManager().moveItemAtPath(from.path(), to.path(), &error)) return;
  // A failed move is told through this notification alone. The delegate still holds the
  // destination URL, so the completion handler receives that URL as if the file were there, and a
  // caller who must know has to listen for this.
  ns::Dictionary userInfo;
  userInfo.setObject(ns::FilePathErrorKey, from.path());
  userInfo.setObject("NSDestinationFilePath", to.path());
  userInfo.setObject(ns::UnderlyingErrorKey,
                     ns::Value(ns::Error::errorWithDomain(
                         ns::POSIXErrorDomain, error.code,
                         ns::Dictionary{{ns::LocalizedDescriptionKey, error.message}})));
  ns::NotificationCenter::defaultCenter()->post(
      SDPURLSessionDownloadTaskDidFailToMoveFileNotification, shared(task),
      ns::Value(std::move(userInfo)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Task delegate

SDPURLSessionManagerTaskDelegate::SDPURLSessionManagerTaskDelegate()
    : uploadProgress(ns::Progress::create(-1)), downloadProgress(ns::Progress::create(-1)) {}

SDPURLSessionManagerTaskDelegate::~SDPURLSessionManagerTaskDelegate() = default;

// Blocks may be replaced while a task runs, so setting one and reading one in the observers take
// the same mutex.
void SDPURLSessionManagerTaskDelegate::setUploadProgressBlock(SDPProgressBlock block) {
  std::lock_guard lock(mutex_);
  uploadProgressBlock_ = std::move(block);
}

void SDPURLSessionManagerTaskDelegate::setDownloadProgressBlock(SDPProgressBlock block) {
  std::lock_guard lock(mutex_);
  downloadProgressBlock_ = std::move(block);
}

// Ties progress and task together in both directions: cancel, pause and resume on a progress act
// on the task, and the task's byte counters drive the progress, whose observers call the caller's
// blocks. The delegate must already be owned by a shared_ptr. cleanUpProgressForTask undoes the
// observers and has to run before this is called for another task.
void SDPURLSessionManagerTaskDelegate::setupProgressForTask(ns::UrlSessionTask& task) {
  // Replaces the -1 (total unknown) both objects were created with by what the task knows so far;
  // later changes arrive through the counters.
  uploadProgress->setTotalUnitCount(task.countOfBytesExpectedToSend());
  downloadProgress->setTotalUnitCount(task.countOfBytesExpectedToReceive());

  // Held weakly, so a caller who keeps a progress object does not keep the task alive. Once the
  // task is gone, cancel, pause and resume do nothing.
  std::weak_ptr<ns::UrlSessionTask> weakTask = shared(task);
  for (const auto& progress : {uploadProgress, downloadProgress}) {
    progress->setCancellable(true);
    // Both objects steer the same task: cancelling the download progress also ends the upload.
    progress->setCancellationHandler([weakTask] {
      if (auto t = weakTask.lock()) t->cancel();
    });
    progress->setPausable(true);
    progress->setPausingHandler([weakTask] {
      if (auto t = weakTask.lock()) t->suspend();
    });
    progress->setResumingHandler([weakTask] {
      if (auto t = weakTask.lock()) t->resume();
    });
  }

  // The progress objects follow the task's byte counters, on the thread that changed them.
  std::weak_ptr<ns::Progress> up = uploadProgress, down = downloadProgress;
  // The token is kept because cleanUpProgressForTask needs it to take this observer back.
  counterToken_ =
      task.observeCounters([up, down](ns::UrlSessionTask::Counter counter, std::int64_t value) {
        using C = ns::UrlSessionTask::Counter;
        auto u = up.lock();
        auto d = down.lock();
        // Both objects belong to the delegate, so if either is gone the delegate is gone too and
        // the update is dropped.
        if (!u || !d) return;
        // Received bytes go to the download and sent bytes to the upload. With 1000 bytes expected
        // and 250 received, the download progress stands at 250 of 1000.
        switch (counter) {
          case C::BytesReceived:
            d->setCompletedUnitCount(value);
            break;
          case C::BytesExpectedToReceive:
            d->setTotalUnitCount(value);
            break;
          case C::BytesSent:
            u->setCompletedUnitCount(value);
            break;
          case C::BytesExpectedToSend:
            u->setTotalUnitCount(value);
            break;
        }
      });

  // The delegate owns the progress objects and they hold these observers; a strong capture would
  // close a circle and none of them would be freed.
  std::weak_ptr<SDPURLSessionManagerTaskDelegate> weakSelf =
      std::static_pointer_cast<SDPURLSessionManagerTaskDelegate>(shared_from_this());
  downloadObserver_ = downloadProgress->addObserver([weakSelf](const ns::Progress& p) {
    auto self = weakSelf.lock();
    if (!self) return;
    // The block is copied under the mutex and called after it is released. Called inside, a block
    // that takes long would hold up the setters, and one that sets a new block would ask for a
    // mutex its own thread holds.
    SDPProgressBlock block;
    {
      std::lock_guard lock(self->mutex_);
      block = self->downloadProgressBlock_;
    }
    if (block) block(p);
  });
  // Same pattern for the upload: copy under the mutex, call outside it.
  uploadObserver_ = uploadProgress->addObserver([weakSelf](const ns::Progress& p) {
    auto self = weakSelf.lock();
    if (!self) return;
    SDPProgressBlock block;
    {
      std::lock_guard lock(self->mutex_);
      block = self->uploadProgressBlock_;
    }
    if (block) block(p);
  });
}

// The counter observer goes first, so the task stops feeding the progress objects before their own
// observers are removed. Must not be called with the manager's table lock held, because removal
// waits for a running callback and that callback may look up the table. The blocks stay stored, so
// a delegate moved to another task goes on reporting.
void SDPURLSessionManagerTaskDelegate::cleanUpProgressForTask(ns::UrlSessionTask& task) {
  if (counterToken_) task.removeCounterObserver(*counterToken_);
  counterToken_.reset();
  downloadProgress->removeObserver(downloadObserver_);
  uploadProgress->removeObserver(uploadObserver_);
}

namespace {

ns::ErrorPtr oversizedResponseError() {
  ns::Dictionary info;
  info.setObject(ns::LocalizedDescriptionKey, ns::Value("resource exceeds maximum size"));
  return ns::Error::errorWithDomain(ns::URLErrorDomain, -1103, std::move(info));
}

}  // namespace

// Keeps the reason for the completion step and lets go of the bytes collected so far.
void SDPURLSessionManagerTaskDelegate::refuseOversizedResponse() {
  oversizedError_ = oversizedResponseError();
  mutableData_ = ns::Data();
}

// Runs on the session's delegate queue, which handles one operation at a time; that is why the
// buffer is used without a lock.
void SDPURLSessionManagerTaskDelegate::URLSessionDataTaskDidReceiveData(ns::UrlSessionTask& task,
                                                                        const ns::Data& data) {
  // Chunks can still arrive after the cancel below; they are dropped so the buffer stays empty.
  if (oversizedError_) return;
  auto owner = manager.lock();
  // If the manager is gone, the limit falls back to 64 << 20, which is 67,108,864 bytes.
  const std::uint64_t max = owner ? owner->maxResponseBytes() : std::uint64_t(64) << 20;
  // A body announced beyond the limit is refused at its first bytes, one that grows past it as
  // soon as it does.
  const ns::UrlResponsePtr response = task.response();
  // With no response yet the length counts as unknown. The test for a positive value has to come
  // before the unsigned conversion, as -1 would turn into a huge number and refuse every body of
  // unknown length.
  const std::int64_t announced = response ? response->expectedContentLength() : -1;
  // The size is tested before appending, so the buffer does not grow past the limit. With a limit
  // of 100 and 90 bytes held, a chunk of 10 is taken and a chunk of 11 is refused.
  if ((announced > 0 && std::uint64_t(announced) > max) ||
      mutableData_.size() + data.size() > max) {
    // The reason is stored before the task is cancelled, so it is already there when the cancelled
    // task completes.
    refuseOversizedResponse();
    task.cancel();
    return;
  }
  mutableData_.insert(mutableData_.end(), data.begin(), data.end());
}

// Asks the caller's destination block where the file should go and moves it there. Without a
// block, or if the block returns nothing, no file is moved and the completion step reports data,
// not a path.
void SDPURLSessionManagerTaskDelegate::URLSessionDownloadTaskDidFinishDownloadingToURL(
    ns::UrlSession& session, ns::UrlSessionTask& task, const ns::Url& location) {
  downloadFileURL.reset();
  if (!downloadTaskDidFinishDownloading) return;
  downloadFileURL = downloadTaskDidFinishDownloading(session, task, location);
  if (downloadFileURL) moveDownload(task, location, *downloadFileURL);
}

// Gathers everything the later steps need, then reports through finish: at once if the task
// failed, or after serialization on the processing queue. The manager may already be gone; then
// there is no serializer, the main queue is used and the shared group applies.
void SDPURLSessionManagerTaskDelegate::URLSessionTaskDidCompleteWithError(
    ns::UrlSession&, ns::UrlSessionTask& task, const ns::ErrorPtr& taskError) {
  // A reply refused for its size ends as cancelled: the caller is told why instead.
  const ns::ErrorPtr error = oversizedError_ ? oversizedError_ : taskError;
  auto strongManager = manager.lock();
  // The lambdas below run after this call has returned, so they hold the task through this shared
  // pointer.
  auto taskPtr = shared(task);
  auto serializer = strongManager ? strongManager->responseSerializer() : nullptr;

  ns::Dictionary userInfo;
  // A serializer that is not an ns::Object cannot be stored in the dictionary. It still does its
  // work; listeners just do not find it in the user info.
  if (auto object = std::dynamic_pointer_cast<ns::Object>(serializer)) {
    userInfo.setObject(SDPNetworkingTaskDidCompleteResponseSerializerKey, ns::Value(object));
  }
  // One copy of the collected bytes; the buffer goes before serialization starts.
  ns::Data body = std::move(mutableData_);
  // A moved-from container is only guaranteed to be valid, not empty, so the member is set to an
  // empty value explicitly.
  mutableData_ = ns::Data();
  std::optional<ns::Url> fileURL = downloadFileURL;
  // A moved download is announced by its path; otherwise the bytes go in, also when the task
  // failed, so listeners can see what had arrived by then.
  if (fileURL) {
    userInfo.setObject(SDPNetworkingTaskDidCompleteAssetPathKey,
                       ns::Value(std::make_shared<SDPURLValue>(*fileURL)));
  } else {
    userInfo.setObject(SDPNetworkingTaskDidCompleteResponseDataKey, ns::Value(body));
  }

  ns::DispatchQueuePtr queue = strongManager ? strongManager->completionQueue() : nullptr;
  if (!queue) queue = ns::DispatchQueue::main();
  ns::DispatchGroup group = SDPURLSessionManager::sharedCompletionGroup();
  // A group set on the manager takes the place of the shared one; a completion is counted in just
  // one of them.
  if (strongManager) {
    if (auto own = strongManager->completionGroup()) group = *own;
  }
  // Copied out of the delegate because the manager drops it from the table as soon as this method
  // returns. Nothing queued below may use this.
  SDPCompletionHandler completion = completionHandler;
  ns::UrlResponsePtr response = task.response();

  // The common last step for success and failure: the handler runs on the completion queue inside
  // the group, and after it returns the did-complete notification is sent to the main queue.
  // Listeners are therefore told after the handler has run. A null handler is skipped, but the
  // notification still goes out.
  auto finish = [group, queue, completion, taskPtr, response](ns::Value object, ns::ErrorPtr err,
                                                              ns::Dictionary info) mutable {
    group.async(queue, [completion, taskPtr, response, object = std::move(object), err,
                        info = std::move(info)]() mutable {
      if (completion) completion(response, object, err);
      ns::dispatchMain([taskPtr, info = std::move(info)] {
        ns::NotificationCenter::defaultCenter()->post(SDPNetworkingTaskDidCompleteNotification,
                                                      taskPtr, ns::Value(info));
      });
    });
  };

  // A failed task is not serialized: the handler gets a nil object and the error.
  if (error) {
    userInfo.setObject(SDPNetworkingTaskDidCompleteErrorKey, ns::Value(error));
    return finish(ns::Value(), error, std::move(userInfo));
  }
  // Parsing happens away from the delegate queue, which would otherwise hold up the events of
  // every other task in the session. The queue is concurrent, so one serializer may be called for
  // several tasks at the same time and must not keep state between calls.
  SDPURLSessionManager::processingQueue()->async([serializer, response, body = std::move(body),
                                                  fileURL, userInfo = std::move(userInfo),
                                                  finish]() mutable {
    ns::ErrorPtr serializationError;
    ns::Value object;
    if (serializer)
      object = serializer->responseObjectForResponse(response, &body, &serializationError);
    // For a moved download the serializer's result is replaced by the file URL, but its validation
    // error is kept. A 404 saved to disk thus gives both a URL and an error.
    if (fileURL) object = ns::Value(std::make_shared<SDPURLValue>(*fileURL));
    if (!object.isNil())
      userInfo.setObject(SDPNetworkingTaskDidCompleteSerializedResponseKey, object);
    if (serializationError) {
      userInfo.setObject(SDPNetworkingTaskDidCompleteErrorKey, ns::Value(serializationError));
    }
    // The object and the error were copied into userInfo above, so the locals can be moved here.
    finish(std::move(object), std::move(serializationError), std::move(userInfo));
  });
}

// ---------------------------------------------------------------------------------------------
// Process-wide objects

const ns::DispatchQueuePtr& SDPURLSessionManager::processingQueue() {
  // Concurrent, so that a large body being parsed does not delay the results of other tasks.
  static const auto& queue = ns::processWide<ns::DispatchQueuePtr>(ns::DispatchQueue::create(
      "com.talvorine.networking.session.manager.processing", ns::DispatchQueue::Kind::Concurrent));
  return queue;
}

const ns::DispatchQueuePtr& SDPURLSessionManager::creationQueue() {
  static const auto& queue = ns::processWide<ns::DispatchQueuePtr>(
      ns::DispatchQueue::create("com.talvorine.networking.session.manager.creation"));
  return queue;
}

ns::DispatchGroup& SDPURLSessionManager::sharedCompletionGroup() {
  // Since it is not deleted, completions that are still running while the process exits find a
  // live group.
  static ns::DispatchGroup* group = new ns::DispatchGroup();  // never released
  return *group;
}

// The hooks belong to the task class and not to a manager, so they are set once per process and
// fire for tasks of every session. They only post; each manager picks out its own tasks in
// taskDidResume and taskDidSuspend.
void SDPURLSessionManager::installTaskStateNotifications() {
  static std::once_flag once;
  std::call_once(once, [] {
    ns::UrlSessionTask::setStateHooks(
        [](ns::UrlSessionTask& task, ns::UrlSessionTaskState before) {
          // `before` is the state prior to the call: resuming a task that is already running
          // changes nothing and posts nothing.
          if (before == ns::UrlSessionTaskState::Running) return;
          ns::NotificationCenter::defaultCenter()->post(SDPNSURLSessionTaskDidResumeNotification,
                                                        shared(task));
        },
        [](ns::UrlSessionTask& task, ns::UrlSessionTaskState before) {
          if (before == ns::UrlSessionTaskState::Suspended) return;
          ns::NotificationCenter::defaultCenter()->post(SDPNSURLSessionTaskDidSuspendNotification,
                                                        shared(task));
        });
  });
}

// ---------------------------------------------------------------------------------------------
// Manager: set-up and properties

SDPURLSessionManager::SDPURLSessionManager() {
  // Makes no session yet. setUpWithSessionConfiguration does that, because it hands out self(),
  // which needs a shared_ptr owner that does not exist while the constructor runs.
  installTaskStateNotifications();
  static std::once_flag once;
  std::call_once(once, [] {
    ns::KeyedUnarchiver::registerClass<SDPURLSessionManager>("SDPURLSessionManager");
  });
}

SDPURLSessionManager::~SDPURLSessionManager() {
  // Observers were registered under the address of observerKey_, so this one call takes back those
  // of all tasks still in the table.
  ns::NotificationCenter::defaultCenter()->removeObserver(&observerKey_);
}

// In a const method shared_from_this() gives a pointer to const, hence the const cast. Works only
// while a shared_ptr owns the manager.
std::shared_ptr<SDPURLSessionManager> SDPURLSessionManager::self() const {
  return std::static_pointer_cast<SDPURLSessionManager>(
      std::const_pointer_cast<ns::Object>(shared_from_this()));
}

// Has to run before any other use of the manager, since the factories, task lists and description
// all go through session_. A null configuration stands for the default one.
void SDPURLSessionManager::setUpWithSessionConfiguration(
    const ns::UrlSessionConfiguration* configuration) {
  sessionConfiguration_ =
      configuration ? *configuration : ns::UrlSessionConfiguration::defaultSessionConfiguration();
  operationQueue_ = ns::OperationQueue::create();
  // One operation at a time keeps the events of a task in order. The delegates' byte buffers have
  // no lock and depend on this, so the count cannot be raised without adding one.
  operationQueue_->setMaxConcurrentOperationCount(1);
  session_ =
      ns::UrlSession::sessionWithConfiguration(sessionConfiguration_, self(), operationQueue_);
  responseSerializer_ = SDPJSONResponseSerializer::serializer();
  securityPolicy_ = SDPSecurityPolicy::defaultPolicy();
  reachabilityManager_ = SDPNetworkReachabilityManager::sharedManager();
  // The address of this manager marks the tasks it creates or adopts; the resume and suspend relay
  // compares it to tell them from tasks of other managers.
  taskDescription_ = pointerText(static_cast<const void*>(this));

  // Tasks the session already holds get a delegate without callbacks. The answer comes later on
  // the delegate queue, so a task made by a factory meanwhile keeps the delegate it has.
  std::weak_ptr<SDPURLSessionManager> weak = self();
  // The answer may come after the manager has been released, so it is held weakly here.
  session_->getTasksWithCompletionHandler([weak](std::vector<ns::UrlSessionTaskPtr> data,
                                                 std::vector<ns::UrlSessionTaskPtr> upload,
                                                 std::vector<ns::UrlSessionTaskPtr> download) {
    auto manager = weak.lock();
    if (!manager) return;
    for (const auto* list : {&data, &upload, &download}) {
      for (const auto& task : *list) manager->adoptTask(task);
    }
  });
}

// Gives a task that was not made by a factory of this manager a delegate with no handler or
// blocks, so that it has progress objects and its events are relayed.
void SDPURLSessionManager::adoptTask(const ns::UrlSessionTaskPtr& task) {
  auto delegate = std::make_shared<SDPURLSessionManagerTaskDelegate>();
  delegate->manager = self();
  // Locked before the delegate becomes visible in the table. If a factory replaces it meanwhile,
  // setDelegate waits on this mutex and so does not clean up observers that are only half
  // registered.
  std::lock_guard setup(delegate->setupMutex);
  {
    std::lock_guard lock(lock_);
    // emplace leaves an existing entry alone: if a factory got there first, its delegate stays and
    // this one is dropped before it has registered anything.
    if (!mutableTaskDelegatesKeyedByTaskIdentifier_.emplace(task->taskIdentifier(), delegate)
             .second)
      return;
  }
  task->setTaskDescription(taskDescription_);
  delegate->setupProgressForTask(*task);
  addNotificationObserverForTask(*task);
}

// Returns a shared pointer made under the mutex, so the caller's object stays alive even if
// another thread sets a new one right after.
std::shared_ptr<SDPURLResponseSerialization> SDPURLSessionManager::responseSerializer() const {
  std::lock_guard lock(propertiesMutex_);
  return responseSerializer_;
}
// Read when a task completes, not when it is made, so a new serializer also applies to tasks
// already running.
void SDPURLSessionManager::setResponseSerializer(
    std::shared_ptr<SDPURLResponseSerialization> serializer) {
  std::lock_guard lock(propertiesMutex_);
  responseSerializer_ = std::move(serializer);
}
std::shared_ptr<SDPSecurityPolicy> SDPURLSessionManager::securityPolicy() const {
  std::lock_guard lock(propertiesMutex_);
  return securityPolicy_;
}
// With a null policy and no challenge hook, server trust challenges are rejected.
void SDPURLSessionManager::setSecurityPolicy(std::shared_ptr<SDPSecurityPolicy> policy) {
  std::lock_guard lock(propertiesMutex_);
  securityPolicy_ = std::move(policy);
}
std::shared_ptr<SDPNetworkReachabilityManager> SDPURLSessionManager::reachabilityManager() const {
  std::lock_guard lock(propertiesMutex_);
  return reachabilityManager_;
}
void SDPURLSessionManager::setReachabilityManager(
    std::shared_ptr<SDPNetworkReachabilityManager> manager) {
  std::lock_guard lock(propertiesMutex_);
  reachabilityManager_ = std::move(manager);
}
// Null stands for the main queue; the choice is made when a task completes.
ns::DispatchQueuePtr SDPURLSessionManager::completionQueue() const {
  std::lock_guard lock(propertiesMutex_);
  return completionQueue_;
}
void SDPURLSessionManager::setCompletionQueue(ns::DispatchQueuePtr queue) {
  std::lock_guard lock(propertiesMutex_);
  completionQueue_ = std::move(queue);
}
// Nullopt stands for the shared group of the process.
std::optional<ns::DispatchGroup> SDPURLSessionManager::completionGroup() const {
  std::lock_guard lock(propertiesMutex_);
  return completionGroup_;
}
void SDPURLSessionManager::setCompletionGroup(std::optional<ns::DispatchGroup> group) {
  std::lock_guard lock(propertiesMutex_);
  completionGroup_ = std::move(group);
}

std::string SDPURLSessionManager::description() const {
  // Appended piece by piece: a chain of + starting from a literal trips a false -Wrestrict.
  std::string text = "<";
  text += className();
  text += ": ";
  text += pointerText(static_cast<const void*>(this));
  text += ", session: ";
  text += session_->description();
  text += ", operationQueue: ";
  text += operationQueue_->description();
  text += ">";
  return text;
}

// Hands on the session configuration alone. Hooks, serializer, policy, queues and running tasks
// stay with this manager.
std::shared_ptr<SDPURLSessionManager> SDPURLSessionManager::copy() const {
  return create<SDPURLSessionManager>(&session_->configuration());
}

// Archives the configuration and nothing else; the wrapper makes it an object the coder accepts.
void SDPURLSessionManager::encodeWithCoder(ns::KeyedArchiver& coder) const {
  coder.encodeObject(
      ns::Value(std::static_pointer_cast<ns::Object>(
          std::make_shared<ns::UrlSessionConfigurationCoding>(session_->configuration()))),
      "sessionConfiguration");
}

std::shared_ptr<SDPURLSessionManager> SDPURLSessionManager::initWithCoder(
    ns::KeyedUnarchiver& coder) {
  // If the archive has no configuration, null is passed on, which means the default one.
  auto configuration =
      coder.decodeObjectOfClass<ns::UrlSessionConfigurationCoding>("sessionConfiguration");
  return create<SDPURLSessionManager>(configuration ? &configuration->configuration : nullptr);
}

// Captures the session and not the manager, so the request is carried out even if the manager is
// released before the main queue gets to it. With false, running tasks are allowed to finish
// first.
void SDPURLSessionManager::invalidateSessionCancelingTasks(bool cancelPendingTasks) {
  auto session = session_;
  ns::dispatchMain([session, cancelPendingTasks] {
    if (cancelPendingTasks) {
      session->invalidateAndCancel();
    } else {
      session->finishTasksAndInvalidate();
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Task lists

std::vector<ns::UrlSessionTaskPtr> SDPURLSessionManager::tasksForKeyPath(
    const std::string& keyPath) const {
  // Makes the session's callback answer look like a plain return value: the callback stores the
  // list and signals, and the caller waits for it. The answer is shared and not on the stack,
  // because on the delegate queue the method returns without waiting for the signal.
  struct Answer {
    std::mutex mutex;
    std::vector<ns::UrlSessionTaskPtr> tasks;
  };
  auto answer = std::make_shared<Answer>();
  ns::DispatchSemaphore semaphore(0);
  session_->getTasksWithCompletionHandler(
      [answer, semaphore, keyPath](std::vector<ns::UrlSessionTaskPtr> data,
                                   std::vector<ns::UrlSessionTaskPtr> upload,
                                   std::vector<ns::UrlSessionTaskPtr> download) mutable {
        std::vector<ns::UrlSessionTaskPtr> result;
        if (keyPath == "dataTasks") {
          result = std::move(data);
        } else if (keyPath == "uploadTasks") {
          result = std::move(upload);
        } else if (keyPath == "downloadTasks") {
          result = std::move(download);
        } else {
          // Any other key path, "tasks" among them, gives all three lists joined: data, then
          // upload, then download tasks.
          result = std::move(data);
          result.insert(result.end(), upload.begin(), upload.end());
          result.insert(result.end(), download.begin(), download.end());
        }
        {
          std::lock_guard lock(answer->mutex);
          answer->tasks = std::move(result);
        }
        // Signalled after the list is stored, so a caller that wakes up finds the full answer.
        semaphore.signal();
      });
  // On the delegate queue the session has already answered from its list; waiting there for a
  // queued answer would never end.
  if (ns::OperationQueue::current() != operationQueue_) semaphore.wait();
  std::lock_guard lock(answer->mutex);
  return answer->tasks;
}

std::vector<ns::UrlSessionTaskPtr> SDPURLSessionManager::tasks() const {
  return tasksForKeyPath("tasks");
}
std::vector<ns::UrlSessionTaskPtr> SDPURLSessionManager::dataTasks() const {
  return tasksForKeyPath("dataTasks");
}
std::vector<ns::UrlSessionTaskPtr> SDPURLSessionManager::uploadTasks() const {
  return tasksForKeyPath("uploadTasks");
}
std::vector<ns::UrlSessionTaskPtr> SDPURLSessionManager::downloadTasks() const {
  return tasksForKeyPath("downloadTasks");
}

// ---------------------------------------------------------------------------------------------
// Task factories and the task table

ns::UrlSessionTaskPtr SDPURLSessionManager::dataTaskWithRequest(
    const ns::UrlRequest& request, SDPCompletionHandler completionHandler) {
  return dataTaskWithRequest(request, nullptr, nullptr, std::move(completionHandler));
}

ns::UrlSessionTaskPtr SDPURLSessionManager::dataTaskWithRequest(
    const ns::UrlRequest& request, SDPProgressBlock uploadProgress,
    SDPProgressBlock downloadProgress, SDPCompletionHandler completionHandler) {
  // Tasks are made on the caller's thread: the serial creation queue only served old systems.
  auto task = session_->dataTaskWithRequest(request);
  // If the session makes no task, nothing is registered and the handler is not called; the null
  // return is the caller's only sign. The other factories work the same way.
  if (task) {
    addDelegateForDataTask(task, std::move(uploadProgress), std::move(downloadProgress),
                           std::move(completionHandler));
  }
  return task;
}

ns::UrlSessionTaskPtr SDPURLSessionManager::uploadTaskWithRequest(
    const ns::UrlRequest& request, const ns::Url& fromFile, SDPProgressBlock progress,
    SDPCompletionHandler completionHandler) {
  auto task = session_->uploadTaskWithRequest(request, fromFile);
  // Tries again only for a background session, recognised by its identifier, and only when the
  // caller has turned this on. With the first call above that makes four tries at most.
  if (!task && attemptsToRecreateUploadTasksForBackgroundSessions &&
      session_->configuration().identifier) {
    for (int attempt = 0; !task && attempt < 3; ++attempt) {
      task = session_->uploadTaskWithRequest(request, fromFile);
    }
  }
  if (task) addDelegateForUploadTask(task, std::move(progress), std::move(completionHandler));
  return task;
}

ns::UrlSessionTaskPtr SDPURLSessionManager::uploadTaskWithRequest(
    const ns::UrlRequest& request, const ns::Data& fromData, SDPProgressBlock progress,
    SDPCompletionHandler completionHandler) {
  auto task = session_->uploadTaskWithRequest(request, fromData);
  if (task) addDelegateForUploadTask(task, std::move(progress), std::move(completionHandler));
  return task;
}

ns::UrlSessionTaskPtr SDPURLSessionManager::uploadTaskWithStreamedRequest(
    const ns::UrlRequest& request, SDPProgressBlock progress,
    SDPCompletionHandler completionHandler) {
  auto task = session_->uploadTaskWithStreamedRequest(request);
  if (!task) return task;
  // Puts the delegate in the table, which the lookup below depends on to store the body stream.
  addDelegateForUploadTask(task, std::move(progress), std::move(completionHandler));
  // The session keeps no body in the task's request: the delegate hands it out when asked.
  if (auto delegate = delegateForTask(*task)) delegate->streamedBody = request.HTTPBodyStream();
  return task;
}

ns::UrlSessionTaskPtr SDPURLSessionManager::downloadTaskWithRequest(
    const ns::UrlRequest& request, SDPProgressBlock progress, SDPDownloadDestination destination,
    SDPCompletionHandler completionHandler) {
  auto task = session_->downloadTaskWithRequest(request);
  if (task) {
    addDelegateForDownloadTask(task, std::move(progress), std::move(destination),
                               std::move(completionHandler));
  }
  return task;
}

ns::UrlSessionTaskPtr SDPURLSessionManager::downloadTaskWithResumeData(
    const ns::Data& resumeData, SDPProgressBlock progress, SDPDownloadDestination destination,
    SDPCompletionHandler completionHandler) {
  auto task = session_->downloadTaskWithResumeData(resumeData);
  if (task) {
    addDelegateForDownloadTask(task, std::move(progress), std::move(destination),
                               std::move(completionHandler));
  }
  return task;
}

// The handler is set before setDelegate because other threads can reach the delegate once it is in
// the table, and no lock guards that field. The tag is set first as well, since the relay checks
// it. The progress blocks come last and have their own mutex; a change before that finds no block
// and is not reported.
void SDPURLSessionManager::addDelegateForDataTask(const ns::UrlSessionTaskPtr& task,
                                                  SDPProgressBlock uploadProgress,
                                                  SDPProgressBlock downloadProgress,
                                                  SDPCompletionHandler completion) {
  auto delegate = std::make_shared<SDPURLSessionManagerTaskDelegate>();
  delegate->manager = self();
  delegate->completionHandler = std::move(completion);
  task->setTaskDescription(taskDescription_);
  setDelegate(delegate, *task);
  delegate->setUploadProgressBlock(std::move(uploadProgress));
  delegate->setDownloadProgressBlock(std::move(downloadProgress));
}

// Takes one block, for the bytes sent. The download progress of an upload still counts and can be
// read through downloadProgressForTask.
void SDPURLSessionManager::addDelegateForUploadTask(const ns::UrlSessionTaskPtr& task,
                                                    SDPProgressBlock progress,
                                                    SDPCompletionHandler completion) {
  auto delegate = std::make_shared<SDPURLSessionManagerTaskDelegate>();
  delegate->manager = self();
  delegate->completionHandler = std::move(completion);
  task->setTaskDescription(taskDescription_);
  setDelegate(delegate, *task);
  delegate->setUploadProgressBlock(std::move(progress));
}

void SDPURLSessionManager::addDelegateForDownloadTask(const ns::UrlSessionTaskPtr& task,
                                                      SDPProgressBlock progress,
                                                      SDPDownloadDestination destination,
                                                      SDPCompletionHandler completion) {
  auto delegate = std::make_shared<SDPURLSessionManagerTaskDelegate>();
  delegate->manager = self();
  delegate->completionHandler = std::move(completion);
  // Wraps the caller's two-argument block in the shape the delegate calls. The response is read
  // when the download finishes, as there is none yet at this point.
  if (destination) {
    delegate->downloadTaskDidFinishDownloading =
        [destination](ns::UrlSession&, ns::UrlSessionTask& t, const ns::Url& location) {
          return destination(location, t.response());
        };
  }
  task->setTaskDescription(taskDescription_);
  setDelegate(delegate, *task);
  delegate->setDownloadProgressBlock(std::move(progress));
}

// Puts the delegate in the table and moves all observers over to it. Giving the same delegate for
// the same task again does nothing.
void SDPURLSessionManager::setDelegate(
    const std::shared_ptr<SDPURLSessionManagerTaskDelegate>& delegate, ns::UrlSessionTask& task) {
  if (!delegate) return;
  std::shared_ptr<SDPURLSessionManagerTaskDelegate> previous;
  {
    std::lock_guard lock(lock_);
    // For a new identifier operator[] makes an empty slot, so the exchange returns null and the
    // clean-up below is skipped.
    auto& slot = mutableTaskDelegatesKeyedByTaskIdentifier_[task.taskIdentifier()];
    previous = std::exchange(slot, delegate);
  }
  if (previous == delegate) return;
  // A delegate adopted at set-up may have been there first: once it has registered its
  // observers, they are taken back.
  if (previous) {
    { std::lock_guard wait(previous->setupMutex); }
    previous->cleanUpProgressForTask(task);
    // These observers are registered per manager and task, not per delegate. If the old ones
    // stayed, each resume or suspend would be relayed twice.
    removeNotificationObserverForTask(task);
  }
  // Observers are set up outside the table lock: a progress callback running on the network
  // thread may ask the table itself, and removing its observer waits for it.
  delegate->setupProgressForTask(task);
  addNotificationObserverForTask(task);
}

// Returns a shared pointer, so the delegate can be used after the lock is released even if the
// task is removed from the table meanwhile.
std::shared_ptr<SDPURLSessionManagerTaskDelegate> SDPURLSessionManager::delegateForTask(
    const ns::UrlSessionTask& task) const {
  std::lock_guard lock(lock_);
  auto it = mutableTaskDelegatesKeyedByTaskIdentifier_.find(task.taskIdentifier());
  return it == mutableTaskDelegatesKeyedByTaskIdentifier_.end() ? nullptr : it->second;
}

// Takes the observers back first, without holding lock_, as a progress callback that is still
// running may need the table.
void SDPURLSessionManager::removeDelegateForTask(ns::UrlSessionTask& task) {
  auto delegate = delegateForTask(task);
  if (delegate) delegate->cleanUpProgressForTask(task);
  removeNotificationObserverForTask(task);
  std::lock_guard lock(lock_);
  auto it = mutableTaskDelegatesKeyedByTaskIdentifier_.find(task.taskIdentifier());
  // The entry is looked up again because the lock was released in between; if another delegate has
  // taken the slot by now, it stays.
  if (it != mutableTaskDelegatesKeyedByTaskIdentifier_.end() && it->second == delegate) {
    mutableTaskDelegatesKeyedByTaskIdentifier_.erase(it);
  }
}

// Null once the task has completed, as its delegate has left the table by then. A caller who needs
// the progress longer should keep the pointer.
std::shared_ptr<ns::Progress> SDPURLSessionManager::uploadProgressForTask(
    const ns::UrlSessionTask& task) const {
  auto delegate = delegateForTask(task);
  return delegate ? delegate->uploadProgress : nullptr;
}

std::shared_ptr<ns::Progress> SDPURLSessionManager::downloadProgressForTask(
    const ns::UrlSessionTask& task) const {
  auto delegate = delegateForTask(task);
  return delegate ? delegate->downloadProgress : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Resume and suspend relay

void SDPURLSessionManager::addNotificationObserverForTask(ns::UrlSessionTask& task) {
  // Listens to this one task as sender, under the manager's own key, so that removal by key, name
  // and task hits exactly these two observers. The weak pointer keeps the notification centre from
  // holding the manager alive.
  auto center = ns::NotificationCenter::defaultCenter();
  std::weak_ptr<SDPURLSessionManager> weak = self();
  center->addObserver(&observerKey_, std::string(SDPNSURLSessionTaskDidResumeNotification), &task,
                      [weak](const ns::Notification& n) {
                        if (auto m = weak.lock()) m->taskDidResume(n.object);
                      });
  center->addObserver(&observerKey_, std::string(SDPNSURLSessionTaskDidSuspendNotification), &task,
                      [weak](const ns::Notification& n) {
                        if (auto m = weak.lock()) m->taskDidSuspend(n.object);
                      });
}

// Mirror of addNotificationObserverForTask: an observer added there needs its removal here.
void SDPURLSessionManager::removeNotificationObserverForTask(ns::UrlSessionTask& task) {
  auto center = ns::NotificationCenter::defaultCenter();
  center->removeObserver(&observerKey_, SDPNSURLSessionTaskDidResumeNotification, &task);
  center->removeObserver(&observerKey_, SDPNSURLSessionTaskDidSuspendNotification, &task);
}

// Second half of the relay: the state hook posts on the thread that resumed the task, and this
// posts the public notification on the main queue. A task whose description the caller has
// overwritten no longer matches the tag and is passed over.
void SDPURLSessionManager::taskDidResume(const ns::ObjectPtr& object) {
  auto task = std::dynamic_pointer_cast<ns::UrlSessionTask>(object);
  if (!task || task->taskDescription() != taskDescription_) return;
  ns::dispatchMain([task] {
    ns::NotificationCenter::defaultCenter()->post(SDPNetworkingTaskDidResumeNotification, task);
  });
}

void SDPURLSessionManager::taskDidSuspend(const ns::ObjectPtr& object) {
  auto task = std::dynamic_pointer_cast<ns::UrlSessionTask>(object);
  if (!task || task->taskDescription() != taskDescription_) return;
  ns::dispatchMain([task] {
    ns::NotificationCenter::defaultCenter()->post(SDPNetworkingTaskDidSuspendNotification, task);
  });
}

// ---------------------------------------------------------------------------------------------
// Hook setters

#define SDP_HOOK_SETTER(Setter, Type, field)      \
  void SDPURLSessionManager::Setter(Type block) { \
    std::lock_guard lock(propertiesMutex_);       \
    field = std::move(block);                     \
  }
// Each line defines one setter that stores its block under propertiesMutex_, so a hook can be
// changed while tasks run. Setting an empty function removes the hook; for the events that
// implements() checks, this also turns the event off.
SDP_HOOK_SETTER(setSessionDidBecomeInvalidBlock, SessionDidBecomeInvalid, sessionDidBecomeInvalid_)
SDP_HOOK_SETTER(setSessionDidReceiveAuthenticationChallengeBlock, SessionDidReceiveChallenge,
                sessionDidReceiveChallenge_)
SDP_HOOK_SETTER(setDidFinishEventsForBackgroundURLSessionBlock, DidFinishEventsForBackgroundSession,
                didFinishEventsForBackgroundSession_)
SDP_HOOK_SETTER(setTaskWillPerformHTTPRedirectionBlock, TaskWillPerformHTTPRedirection,
                taskWillPerformHTTPRedirection_)
SDP_HOOK_SETTER(setTaskDidReceiveAuthenticationChallengeBlock, TaskDidReceiveChallenge,
                taskDidReceiveChallenge_)
SDP_HOOK_SETTER(setTaskNeedNewBodyStreamBlock, TaskNeedNewBodyStream, taskNeedNewBodyStream_)
SDP_HOOK_SETTER(setTaskDidSendBodyDataBlock, TaskDidSendBodyData, taskDidSendBodyData_)
SDP_HOOK_SETTER(setTaskDidCompleteBlock, TaskDidComplete, taskDidComplete_)
SDP_HOOK_SETTER(setDataTaskDidReceiveResponseBlock, DataTaskDidReceiveResponse,
                dataTaskDidReceiveResponse_)
SDP_HOOK_SETTER(setDataTaskDidBecomeDownloadTaskBlock, DataTaskDidBecomeDownloadTask,
                dataTaskDidBecomeDownloadTask_)
SDP_HOOK_SETTER(setDataTaskDidReceiveDataBlock, DataTaskDidReceiveData, dataTaskDidReceiveData_)
SDP_HOOK_SETTER(setDataTaskWillCacheResponseBlock, DataTaskWillCacheResponse,
                dataTaskWillCacheResponse_)
SDP_HOOK_SETTER(setDownloadTaskDidFinishDownloadingBlock, DownloadTaskDidFinishDownloading,
                downloadTaskDidFinishDownloading_)
SDP_HOOK_SETTER(setDownloadTaskDidWriteDataBlock, DownloadTaskDidWriteData,
                downloadTaskDidWriteData_)
SDP_HOOK_SETTER(setDownloadTaskDidResumeBlock, DownloadTaskDidResume, downloadTaskDidResume_)
#undef SDP_HOOK_SETTER

// ---------------------------------------------------------------------------------------------
// Session events

bool SDPURLSessionManager::implements(Event event) const {
  // Four events count as implemented only while their hook is set; all others always do. The
  // answer can change during the life of the session, as setters may be called at any time.
  std::lock_guard lock(propertiesMutex_);
  switch (event) {
    case Event::TaskWillPerformHTTPRedirection:
      return bool(taskWillPerformHTTPRedirection_);
    case Event::DataTaskDidReceiveResponse:
      return bool(dataTaskDidReceiveResponse_);
    case Event::DataTaskWillCacheResponse:
      return bool(dataTaskWillCacheResponse_);
    case Event::DidFinishEventsForBackgroundURLSession:
      return bool(didFinishEventsForBackgroundSession_);
    default:
      return true;
  }
}

void SDPURLSessionManager::URLSessionDidBecomeInvalidWithError(ns::UrlSession& session,
                                                               const ns::ErrorPtr& error) {
  // The hook runs before the notification, and both on the thread that delivered the event, not on
  // the main queue.
  if (auto h = hook(sessionDidBecomeInvalid_)) h(session, error);
  ns::NotificationCenter::defaultCenter()->post(SDPURLSessionDidInvalidateNotification,
                                                shared(session));
}

// If a hook is set it decides alone, and the security policy is not asked. Without one, a server
// trust challenge is judged by the policy for that host, and other kinds of challenge keep the
// default handling.
void SDPURLSessionManager::URLSessionDidReceiveChallenge(
    ns::UrlSession& session, const ns::UrlAuthenticationChallengePtr& challenge,
    ChallengeCompletion completion) {
  auto disposition = ns::UrlSessionAuthChallengeDisposition::PerformDefaultHandling;
  ns::UrlCredentialPtr credential;
  if (auto h = hook(sessionDidReceiveChallenge_)) {
    disposition = h(session, challenge, &credential);
  } else if (challenge->protectionSpace().authenticationMethod() ==
             ns::kAuthenticationMethodServerTrust) {
    const auto& space = challenge->protectionSpace();
    auto policy = securityPolicy();
    if (policy && policy->evaluateServerTrust(space.serverTrust(), space.host())) {
      credential = ns::UrlCredential::credentialForTrust(space.serverTrust());
      // No credential could be made from the trust, so the system's default handling takes over.
      disposition = credential ? ns::UrlSessionAuthChallengeDisposition::UseCredential
                               : ns::UrlSessionAuthChallengeDisposition::PerformDefaultHandling;
    } else {
      // Reached when the policy refuses the trust and also when no policy is set.
      disposition = ns::UrlSessionAuthChallengeDisposition::RejectProtectionSpace;
    }
  }
  // Answered on every path, because the connection waits for the decision.
  if (completion) completion(disposition, credential);
}

// The counterpart for challenges that belong to one task. It asks the task hook; the session hook
// is not consulted here, so a caller who wants to decide both kinds sets both.
void SDPURLSessionManager::URLSessionTaskDidReceiveChallenge(
    ns::UrlSession& session, ns::UrlSessionTask& task,
    const ns::UrlAuthenticationChallengePtr& challenge, ChallengeCompletion completion) {
  auto disposition = ns::UrlSessionAuthChallengeDisposition::PerformDefaultHandling;
  ns::UrlCredentialPtr credential;
  if (auto h = hook(taskDidReceiveChallenge_)) {
    disposition = h(session, task, challenge, &credential);
  } else if (challenge->protectionSpace().authenticationMethod() ==
             ns::kAuthenticationMethodServerTrust) {
    const auto& space = challenge->protectionSpace();
    auto policy = securityPolicy();
    if (policy && policy->evaluateServerTrust(space.serverTrust(), space.host())) {
      disposition = ns::UrlSessionAuthChallengeDisposition::UseCredential;
      credential = ns::UrlCredential::credentialForTrust(space.serverTrust());
    } else {
      disposition = ns::UrlSessionAuthChallengeDisposition::RejectProtectionSpace;
    }
  }
  if (completion) completion(disposition, credential);
}

void SDPURLSessionManager::URLSessionDidFinishEventsForBackgroundURLSession(
    ns::UrlSession& session) {
  if (auto h = hook(didFinishEventsForBackgroundSession_)) {
    // The block runs later on the main queue, so the session is kept alive by a shared pointer
    // until then.
    auto keep = std::static_pointer_cast<ns::UrlSession>(session.shared_from_this());
    ns::dispatchMain([h, keep] { h(*keep); });
  }
}

void SDPURLSessionManager::URLSessionTaskWillPerformHTTPRedirection(
    ns::UrlSession& session, ns::UrlSessionTask& task, const ns::HttpUrlResponsePtr& response,
    const ns::UrlRequest& request, std::function<void(std::optional<ns::UrlRequest>)> completion) {
  // Without a hook the redirect is followed with the proposed request. A hook can change that
  // request, or return nothing to stop the redirect.
  std::optional<ns::UrlRequest> next = request;
  if (auto h = hook(taskWillPerformHTTPRedirection_)) next = h(session, task, response, request);
  if (completion) completion(std::move(next));
}

void SDPURLSessionManager::URLSessionTaskNeedNewBodyStream(
    ns::UrlSession& session, ns::UrlSessionTask& task,
    std::function<void(std::shared_ptr<ns::InputStream>)> completion) {
  // Sources are tried in order: the hook, the stream of the original request, then the stream the
  // factory stored in the delegate. The caller's stream is copied and not handed out, since it may
  // have been partly read. If no source yields a stream, null is passed on.
  std::shared_ptr<ns::InputStream> stream;
  if (auto h = hook(taskNeedNewBodyStream_)) {
    stream = h(session, task);
  } else {
    auto original = task.originalRequest().HTTPBodyStream();
    if (!original) {
      if (auto delegate = delegateForTask(task)) original = delegate->streamedBody;
    }
    // Only a stream that can copy itself can be sent again from its start.
    if (auto multipart = std::dynamic_pointer_cast<SDPMultipartBodyStream>(original)) {
      stream = multipart->copy();
    }
  }
  if (completion) completion(std::move(stream));
}

void SDPURLSessionManager::URLSessionTaskDidSendBodyData(ns::UrlSession& session,
                                                         ns::UrlSessionTask& task,
                                                         std::int64_t bytesSent,
                                                         std::int64_t totalBytesSent,
                                                         std::int64_t totalBytesExpectedToSend) {
  std::int64_t expected = totalBytesExpectedToSend;
  // -1 means the session does not know the total, so the request's own header is used:
  // "Content-Length: 2048" gives 2048. Without the header it stays -1. This matters to the hook
  // alone, as upload progress follows the task's counters.
  if (expected == -1) {
    if (auto length = task.originalRequest().valueForHTTPHeaderField("Content-Length")) {
      expected = std::strtoll(length->c_str(), nullptr, 10);
    }
  }
  if (auto h = hook(taskDidSendBodyData_)) h(session, task, bytesSent, totalBytesSent, expected);
}

void SDPURLSessionManager::URLSessionTaskDidCompleteWithError(ns::UrlSession& session,
                                                              ns::UrlSessionTask& task,
                                                              const ns::ErrorPtr& error) {
  // The delegate takes its copies and queues the result before it leaves the table. The completion
  // handler runs later on its own queue, so the hook below may be called before it.
  if (auto delegate = delegateForTask(task)) {
    delegate->URLSessionTaskDidCompleteWithError(session, task, error);
    removeDelegateForTask(task);
  }
  // The hook gets the error as the session gave it: a response refused for its size appears here
  // as cancelled, while the completion handler is told about the size.
  if (auto h = hook(taskDidComplete_)) h(session, task, error);
}

void SDPURLSessionManager::URLSessionDataTaskDidReceiveResponse(
    ns::UrlSession& session, ns::UrlSessionTask& task, const ns::UrlResponsePtr& response,
    std::function<void(ns::UrlSessionResponseDisposition)> completion) {
  // Without a hook every response goes on to its body; the serializer judges status and type after
  // the task ends.
  auto disposition = ns::UrlSessionResponseDisposition::Allow;
  if (auto h = hook(dataTaskDidReceiveResponse_)) disposition = h(session, task, response);
  if (completion) completion(disposition);
}

void SDPURLSessionManager::URLSessionDataTaskDidBecomeDownloadTask(
    ns::UrlSession& session, ns::UrlSessionTask& dataTask, ns::UrlSessionTask& downloadTask) {
  // The same delegate, with its handler and progress blocks, goes on under the new task's
  // identifier. It has to leave the old task first: it keeps one set of observer tokens, and
  // setting up the new task overwrites them.
  if (auto delegate = delegateForTask(dataTask)) {
    removeDelegateForTask(dataTask);
    setDelegate(delegate, downloadTask);
  }
  if (auto h = hook(dataTaskDidBecomeDownloadTask_)) h(session, dataTask, downloadTask);
}

void SDPURLSessionManager::URLSessionDataTaskDidReceiveData(ns::UrlSession& session,
                                                            ns::UrlSessionTask& task,
                                                            const ns::Data& data) {
  // The delegate collects the bytes before the hook sees them. The hook gets each chunk, even one
  // the delegate has refused for its size.
  if (auto delegate = delegateForTask(task)) delegate->URLSessionDataTaskDidReceiveData(task, data);
  if (auto h = hook(dataTaskDidReceiveData_)) h(session, task, data);
}

void SDPURLSessionManager::URLSessionDataTaskWillCacheResponse(
    ns::UrlSession& session, ns::UrlSessionTask& task, const ns::UrlResponsePtr& proposed,
    std::function<void(ns::UrlResponsePtr)> completion) {
  // The proposed response is cached as it is unless a hook replaces it; a null from the hook means
  // nothing is cached.
  ns::UrlResponsePtr chosen = proposed;
  if (auto h = hook(dataTaskWillCacheResponse_)) chosen = h(session, task, proposed);
  if (completion) completion(std::move(chosen));
}

void SDPURLSessionManager::URLSessionDownloadTaskDidWriteData(ns::UrlSession& session,
                                                              ns::UrlSessionTask& task,
                                                              std::int64_t written,
                                                              std::int64_t total,
                                                              std::int64_t expected) {
  // Download progress does not come from here but from the task's byte counters, so this event
  // serves the hook alone.
  if (auto h = hook(downloadTaskDidWriteData_)) h(session, task, written, total, expected);
}

void SDPURLSessionManager::URLSessionDownloadTaskDidFinishDownloadingToURL(
    ns::UrlSession& session, ns::UrlSessionTask& task, const ns::Url& location) {
  // The manager-wide hook comes before the task's own destination block. If it names a place the
  // file goes there and the task's block is not asked; if it returns nothing, the delegate decides
  // as if there were no hook.
  auto delegate = delegateForTask(task);
  if (auto h = hook(downloadTaskDidFinishDownloading_)) {
    if (auto destination = h(session, task, location)) {
      // Stored in the delegate so that completion reports this path instead of data.
      if (delegate) delegate->downloadFileURL = destination;
      moveDownload(task, location, *destination);
      return;
    }
  }
  if (delegate) delegate->URLSessionDownloadTaskDidFinishDownloadingToURL(session, task, location);
}

void SDPURLSessionManager::URLSessionDownloadTaskDidResumeAtOffset(ns::UrlSession& session,
                                                                   ns::UrlSessionTask& task,
                                                                   std::int64_t offset,
                                                                   std::int64_t expected) {
  // The delegate has no part in this event; offset and expected size go to the hook unchanged.
  if (auto h = hook(downloadTaskDidResume_)) h(session, task, offset, expected);
}
