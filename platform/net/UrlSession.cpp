/*
 * Runs URL loads as tasks that belong to a session. A session creates a task, resume() leads to
 * start(), and start() answers from the cache or hands the request to the transport with a Bridge
 * as observer. The Bridge updates the task's counters and response at once, but sends delegate
 * calls and completion handlers through a relay to the session's queue. Each load ends in
 * Bridge::finishWith, whose last queued event marks the task completed and tells the session,
 * which may then finish its own invalidation. Task and session have separate mutexes, and where
 * both are needed the session's is taken first.
 */
#include "platform/net/UrlSession.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Stream.h"
#include "platform/net/EventRelay.h"
#include "platform/net/UrlCache.h"
#include "platform/net/UrlError.h"
#include "platform/net/UrlTransport.h"

namespace ns {

namespace {

// Guards both hooks. resume() and suspend() copy a hook under this mutex and call the copy after
// releasing it, so a hook may itself call setStateHooks without deadlock.
std::mutex& hookMutex() {
  static std::mutex m;
  return m;
}
UrlSessionTask::StateHook& resumeHook() {
  static auto& hook = processWide<UrlSessionTask::StateHook>();
  return hook;
}
UrlSessionTask::StateHook& suspendHook() {
  static auto& hook = processWide<UrlSessionTask::StateHook>();
  return hook;
}

using Event = UrlSessionDelegate::Event;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Configuration

UrlSessionConfiguration UrlSessionConfiguration::defaultSessionConfiguration() { return {}; }

// Carries its own UrlCache, which start() prefers to the shared one, so answers of such a session
// are not stored in the shared cache.
UrlSessionConfiguration UrlSessionConfiguration::ephemeralSessionConfiguration() {
  UrlSessionConfiguration c;
  c.ephemeral = true;
  c.URLCache = std::make_shared<UrlCache>(4u << 20, 0, std::nullopt);
  return c;
}

// Differs from the default configuration only in its identifier.
UrlSessionConfiguration UrlSessionConfiguration::backgroundSessionConfigurationWithIdentifier(
    std::string identifier) {
  UrlSessionConfiguration c;
  c.identifier = std::move(identifier);
  return c;
}

// The URLCache is not archived. The ephemeral flag stands in for it: initWithCoder uses the flag
// to build a configuration with a fresh cache.
void UrlSessionConfigurationCoding::encodeWithCoder(KeyedArchiver& coder) const {
  const UrlSessionConfiguration& c = configuration;
  if (c.identifier) coder.encodeObject(Value(*c.identifier), "identifier");
  coder.encodeDouble(c.timeoutIntervalForRequest, "timeoutIntervalForRequest");
  coder.encodeDouble(c.timeoutIntervalForResource, "timeoutIntervalForResource");
  // Headers are written as two-element arrays in the order of fields(), which a dictionary would
  // not promise to keep.
  Array headers;
  for (const auto& [name, value] : c.HTTPAdditionalHeaders.fields())
    headers.push_back(Value(Array{Value(name), Value(value)}));
  coder.encodeObject(Value(std::move(headers)), "HTTPAdditionalHeaders");
  coder.encodeBool(c.HTTPShouldSetCookies, "HTTPShouldSetCookies");
  coder.encodeInteger(static_cast<long long>(c.requestCachePolicy), "requestCachePolicy");
  coder.encodeBool(c.allowsCellularAccess, "allowsCellularAccess");
  coder.encodeInteger(c.HTTPMaximumConnectionsPerHost, "HTTPMaximumConnectionsPerHost");
  coder.encodeBool(c.ephemeral, "ephemeral");
}

// Starts from a complete configuration and overwrites only what the archive holds in a usable
// form, so a damaged or partial archive still gives a working result.
std::shared_ptr<UrlSessionConfigurationCoding> UrlSessionConfigurationCoding::initWithCoder(
    KeyedUnarchiver& coder) {
  // Must come first, since it fills the whole of c, cache included; run later it would wipe out
  // the decoded settings.
  UrlSessionConfiguration c = coder.decodeBoolForKey("ephemeral")
                                  ? UrlSessionConfiguration::ephemeralSessionConfiguration()
                                  : UrlSessionConfiguration::defaultSessionConfiguration();
  Value identifier = coder.decodeObjectForKey("identifier");
  if (identifier.isString()) c.identifier = *identifier.asString();
  // Settings absent from the archive keep their defaults.
  if (coder.containsValueForKey("timeoutIntervalForRequest"))
    c.timeoutIntervalForRequest = coder.decodeDoubleForKey("timeoutIntervalForRequest");
  if (coder.containsValueForKey("timeoutIntervalForResource"))
    c.timeoutIntervalForResource = coder.decodeDoubleForKey("timeoutIntervalForResource");
  Value headers = coder.decodeObjectForKey("HTTPAdditionalHeaders");
  // An entry that is not a pair of strings is skipped and the others are still taken.
  if (headers.isArray())
    for (const Value& field : *headers.asArray())
      if (field.isArray() && field.count() == 2 && field[0].isString() && field[1].isString())
        c.HTTPAdditionalHeaders.add(*field[0].asString(), *field[1].asString());
  if (coder.containsValueForKey("HTTPShouldSetCookies"))
    c.HTTPShouldSetCookies = coder.decodeBoolForKey("HTTPShouldSetCookies");
  const long long policy = coder.decodeIntegerForKey("requestCachePolicy");
  // Checked before the cast, so that an archived 7, say, leaves the default instead of producing
  // an enum value outside the accepted 0 to 3.
  if (policy >= 0 && policy <= 3) c.requestCachePolicy = static_cast<UrlRequestCachePolicy>(policy);
  if (coder.containsValueForKey("allowsCellularAccess"))
    c.allowsCellularAccess = coder.decodeBoolForKey("allowsCellularAccess");
  const long long connections = coder.decodeIntegerForKey("HTTPMaximumConnectionsPerHost");
  // Accepts 1 to 1024; 0 or 5000 leaves the default. The upper bound also means the cast to int
  // cannot lose anything.
  if (connections > 0 && connections <= 1024)
    c.HTTPMaximumConnectionsPerHost = static_cast<int>(connections);
  return std::make_shared<UrlSessionConfigurationCoding>(std::move(c));
}

namespace {
// The variable exists only for its initializer, which registers the class during static
// initialization. Without it the unarchiver would have no class for this name.
[[maybe_unused]] const bool configurationCodingRegistered = [] {
  KeyedUnarchiver::registerClass<UrlSessionConfigurationCoding>("NSURLSessionConfiguration");
  return true;
}();
}  // namespace

// ---------------------------------------------------------------------------------------------
// The task's link to the transport. It keeps the task alive while the load runs; events go through
// the relay to the delegate queue in the order the transport reported them.

struct UrlSessionTask::Bridge : TransferObserver, std::enable_shared_from_this<Bridge> {
  // Reset by the last event of finishWith. becomeDownload() points it at the new download task in
  // mid-load, so read it when an event runs, not when it is queued.
  std::shared_ptr<UrlSessionTask> task;
  // Held strongly, so the session outlives its running loads even if the app drops it.
  std::shared_ptr<UrlSession> session;
  std::shared_ptr<UrlSessionDelegate> delegate;  // as it was when the task started
  std::shared_ptr<EventRelay> relay;
  Data collected;           // for completion handlers
  // Open from openFile() until finishWith(); null when nothing is open or opening failed.
  std::FILE* file = nullptr;  // download target
  // The file finishWith() unlinks at the end. Clearing the path is how makeResumeData() saves a
  // partial file from that.
  std::string filePath;
  // Records a failed open or write. It becomes an error only in finishWith(), and only if the
  // transport reported none.
  bool fileFailed = false;
  std::shared_ptr<UrlCache> cache;  // set when the answer may be kept
  // A copy of the body kept for the cache, apart from `collected`, because a load that streams to
  // the delegate may be cached too.
  Data cacheBody;
  bool cacheTooBig = false;

  // False without a delegate, so an event pushed only after this test may use its delegate pointer
  // unchecked. Events pushed without the test have to check it.
  bool wants(Event e) const { return delegate && delegate->implements(e); }

  // Queues a call that gets session, task and delegate as they are when it runs. The closure keeps
  // the Bridge alive until then.
  void push(std::function<void(UrlSession&, UrlSessionTask&, UrlSessionDelegate*)> fn) {
    relay->push([self = shared_from_this(), fn = std::move(fn)] {
      // The final event has run and cleared the task: what was queued behind it is dropped, so the
      // delegate hears nothing after the completion.
      if (!self->task) return;
      fn(*self->session, *self->task, self->delegate.get());
    });
  }

  // A redirect can take two questions: first whether the delegate accepts it, then, for a streamed
  // body, a new stream. The transfer goes on through continueRedirect() or ends through
  // failWithCode().
  void transferWillRedirect(Transfer& t, const HttpUrlResponsePtr& response,
                            const UrlRequest& proposed) override {
    // The callbacks hold the transfer by shared pointer because the delegate may answer long after
    // this method has returned.
    auto transfer = t.shared_from_this();
    // A streamed body cannot be read twice: a redirect that keeps the body needs a new stream.
    auto withStream = [this, transfer](UrlRequest request) {
      if (!request.HTTPBodyStream()) return transfer->continueRedirect(std::move(request));
      // With nobody to supply a stream, the load fails now; there would be no later answer to
      // continue it.
      if (!wants(Event::TaskNeedNewBodyStream)) {
        return transfer->failWithCode(kUrlErrorRequestBodyStreamExhausted);
      }
      push([transfer, request](UrlSession& s, UrlSessionTask& task, UrlSessionDelegate* d) {
        d->URLSessionTaskNeedNewBodyStream(
            s, task, [transfer, request](std::shared_ptr<InputStream> stream) mutable {
              // A null stream counts as "none available" and ends the load with the same error as
              // a delegate that does not handle the event.
              if (!stream) return transfer->failWithCode(kUrlErrorRequestBodyStreamExhausted);
              request.setHTTPBodyStream(std::move(stream));
              transfer->continueRedirect(std::move(request));
            });
      });
    };
    // Without a delegate that decides on redirects, the proposed request is followed, still by way
    // of withStream.
    if (!wants(Event::TaskWillPerformHTTPRedirection)) return withStream(proposed);
    push([transfer, response, proposed, withStream](UrlSession& s, UrlSessionTask& task,
                                                   UrlSessionDelegate* d) {
      d->URLSessionTaskWillPerformHTTPRedirection(
          s, task, response, proposed, [transfer, withStream](std::optional<UrlRequest> request) {
            // A refusal carries no new request, so there is no body to renew and withStream is
            // skipped.
            if (!request) return transfer->continueRedirect(std::nullopt);
            withStream(std::move(*request));
          });
    });
  }

  // Picks who answers. A server trust challenge goes to the session-level method if the delegate
  // has it; otherwise it goes, like other kinds, to the task-level method. For example, a delegate
  // with only the task-level method also receives server trust challenges.
  void transferDidReceiveChallenge(Transfer& t,
                                   const UrlAuthenticationChallengePtr& challenge) override {
    auto transfer = t.shared_from_this();
    auto answer = [transfer](UrlSessionAuthChallengeDisposition d, UrlCredentialPtr c) {
      transfer->answerChallenge(d, std::move(c));
    };
    bool trust = challenge->protectionSpace().authenticationMethod() == kAuthenticationMethodServerTrust;
    if (trust && wants(Event::DidReceiveChallenge)) {
      push([challenge, answer](UrlSession& s, UrlSessionTask&, UrlSessionDelegate* d) {
        d->URLSessionDidReceiveChallenge(s, challenge, answer);
      });
    } else if (wants(Event::TaskDidReceiveChallenge)) {
      push([challenge, answer](UrlSession& s, UrlSessionTask& task, UrlSessionDelegate* d) {
        d->URLSessionTaskDidReceiveChallenge(s, task, challenge, answer);
      });
    } else {
      // Answered on the spot, without a trip through the delegate queue, because no delegate code
      // is involved.
      answer(UrlSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
    }
  }

  // Can run more than once in a load, so it discards what an earlier response left behind before
  // new body bytes arrive.
  void transferDidReceiveResponse(Transfer& t, const UrlResponsePtr& response) override {
    {
      // response() may be called from other threads while the transport reports.
      std::lock_guard lock(task->mutex_);
      task->response_ = response;
    }
    // The expected length is -1 when unknown, and the counter shows that value as it is.
    task->setCounter(Counter::BytesExpectedToReceive, task->expectedReceive_,
                     response->expectedContentLength());
    // Otherwise the body of an earlier response would end up in front of this one.
    collected.clear();
    cacheBody.clear();
    cacheTooBig = false;
    // The file has to be open before the first body bytes. A download does not go on to the
    // response question below.
    if (task->kind_ == Kind::Download) {
      openFile(response);
      return;
    }
    // Without the delegate's decision the session allows every response and says nothing.
    if (task->dataCompletion_ || !wants(Event::DataTaskDidReceiveResponse)) return;
    auto transfer = t.shared_from_this();
    push([transfer, response, self = shared_from_this()](UrlSession& s, UrlSessionTask& task,
                                                         UrlSessionDelegate* d) {
      d->URLSessionDataTaskDidReceiveResponse(
          s, task, response, [transfer, self](UrlSessionResponseDisposition disposition) {
            // The switch must be finished before allowResponse(): the body may flow from then on,
            // and it needs the download task and its open file.
            if (disposition == UrlSessionResponseDisposition::BecomeDownload)
              self->becomeDownload();  // a session that takes no new task goes on with the data
                                       // task
            transfer->allowResponse(disposition != UrlSessionResponseDisposition::Cancel);
          });
    });
  }

  // The delegate turned the data task into a download: a new download task takes over the load
  // (the transfer waits for the answer, so no body byte has arrived yet). The data task ends
  // without a completion event; the download task gets the body and the completion.
  void becomeDownload() {
    auto dataTask = task;
    // Does nothing when the load has already ended, is a download, or reports to a completion
    // handler.
    if (!dataTask || dataTask->kind_ == Kind::Download || dataTask->dataCompletion_) return;
    // currentRequest() is read while the data task still has its transfer; once that is moved
    // away, it would return the original request. makeTask() gives null on an invalidated session,
    // and the data task then carries on unchanged.
    auto download = session->makeTask(Kind::Download, dataTask->currentRequest());
    if (!download) return;
    std::shared_ptr<Transfer> transfer;
    {
      // This scope has to end before dataTask->response() is called below, since that locks the
      // same mutex.
      std::lock_guard lock(dataTask->mutex_);
      transfer = std::move(dataTask->transfer_);
      dataTask->transfer_.reset();
      dataTask->bridge_.reset();
      dataTask->state_ = UrlSessionTaskState::Completed;
    }
    {
      std::lock_guard lock(download->mutex_);
      // Running and started_ together keep a resume() on the new task from calling start() and
      // loading a second time.
      download->state_ = UrlSessionTaskState::Running;
      download->started_ = true;
      download->response_ = dataTask->response();
      download->transfer_ = std::move(transfer);
      download->bridge_ = shared_from_this();
    }
    // The load is already under way, so the new task takes over the counts known so far instead of
    // starting at its own defaults.
    download->setCounter(Counter::BytesExpectedToReceive, download->expectedReceive_,
                         dataTask->expectedReceive_);
    download->setCounter(Counter::BytesSent, download->sent_, dataTask->sent_);
    dataTask->announceState(UrlSessionTaskState::Running, UrlSessionTaskState::Completed);
    task = download;  // the load's events belong to the download task from now on
    cache.reset();    // a download is not kept in the URL cache
    openFile(download->response());
    // Comes before the transfer is allowed to continue, so the delegate knows the download task
    // before its first progress event.
    if (delegate) delegate->URLSessionDataTaskDidBecomeDownloadTask(*session, *dataTask, *download);
    // The data task does not pass through finishWith(), so it has to be taken off the session's
    // list here.
    session->taskCompleted(*dataTask);
  }

  // Body bytes go to one of three places: the file of a download, `collected` for a completion
  // handler, or the relay for the delegate. The cache copy is made besides the last two.
  void transferDidReceiveData(Transfer&, const std::uint8_t* bytes, std::size_t size) override {
    // For a resumed download the count already starts at the kept offset: with 1000 bytes kept, a
    // chunk of 200 gives a total of 1200.
    task->setCounter(Counter::BytesReceived, task->received_,
                     task->received_ + static_cast<std::int64_t>(size));
    if (task->kind_ == Kind::Download) {
      // A short write is only noted here. The transfer goes on, and finishWith() reports the
      // failure.
      if (!file || std::fwrite(bytes, 1, size, file) != size) fileFailed = true;
      // Captured by value, because the counters may have moved on by the time the event runs.
      std::int64_t total = task->received_, expected = task->expectedReceive_;
      auto n = static_cast<std::int64_t>(size);
      push([n, total, expected](UrlSession& s, UrlSessionTask& task, UrlSessionDelegate* d) {
        // A download with a completion handler sends the delegate no progress events.
        if (d && !task.downloadCompletion_) d->URLSessionDownloadTaskDidWriteData(s, task, n, total, expected);
      });
      return;
    }
    if (cache && !cacheTooBig) {
      // Tested before appending, so the copy stays within the limit. With a limit of 100 and 80
      // bytes held, a chunk of 30 makes 110: the copy is released and later chunks are not copied.
      if (cacheBody.size() + size > cache->maximumCachedBodySize()) {
        cacheTooBig = true;
        cacheBody = Data();
      } else {
        cacheBody.insert(cacheBody.end(), bytes, bytes + size);
      }
    }
    if (task->dataCompletion_) {
      collected.insert(collected.end(), bytes, bytes + size);
      return;
    }
    // These bytes reach the delegate through the relay's second callback, set up in start().
    relay->pushData(bytes, size);
  }

  void transferDidSendBodyData(Transfer&, std::int64_t sent, std::int64_t total,
                               std::int64_t expected) override {
    // Only the sent count changes here; the expected count was set in start().
    task->setCounter(Counter::BytesSent, task->sent_, total);
    push([sent, total, expected](UrlSession& s, UrlSessionTask& task, UrlSessionDelegate* d) {
      if (d) d->URLSessionTaskDidSendBodyData(s, task, sent, total, expected);
    });
  }

  void transferDidComplete(Transfer&, const ErrorPtr& transportError) override {
    // The cache comes first: finishWith() queues the event that clears the task, and a question to
    // the delegate pushed after it would be dropped.
    offerToCache(transportError);
    finishWith(transportError);
  }

  // A successful GET answer small enough to keep goes to the cache, through the delegate when it
  // wants a say.
  void offerToCache(const ErrorPtr& error) {
    // Beyond the status check below, this needs a cache, which start() sets only for GET data
    // tasks and becomeDownload() takes away again.
    if (!cache || cacheTooBig || error || !task->response() || !task->response()->isHTTP()) return;
    int status = static_cast<const HttpUrlResponse&>(*task->response()).statusCode();
    if (status < 200 || status >= 300) return;
    // Moving the body out is fine at this point, as the load has ended and cacheBody is not read
    // again.
    auto proposed = std::make_shared<const CachedUrlResponse>(task->response(), std::move(cacheBody));
    // Copies for the callback, which may be answered after this Bridge is gone. The request is
    // read now because finish() drops the transfer it comes from.
    auto cacheRef = cache;
    UrlRequest request = task->currentRequest();
    if (!wants(Event::DataTaskWillCacheResponse)) {
      return cacheRef->storeCachedResponse(proposed, request);
    }
    push([proposed, cacheRef, request](UrlSession& s, UrlSessionTask& task, UrlSessionDelegate* d) {
      d->URLSessionDataTaskWillCacheResponse(
          s, task, proposed->response(), [proposed, cacheRef, request](UrlResponsePtr chosen) {
            // The delegate prevents storing by answering null. If it answers with a different
            // response, that one is stored with the body that was received.
            if (!chosen) return;
            auto kept = chosen == proposed->response()
                            ? proposed
                            : std::make_shared<const CachedUrlResponse>(chosen, proposed->data());
            cacheRef->storeCachedResponse(kept, request);
          });
    });
  }

  // Answers the task from a kept response, without loading.
  void serveFromCache(const CachedUrlResponsePtr& cached) {
    {
      // From here on the task is given the same state a network load would leave: response,
      // counters, body, then the common ending.
      std::lock_guard lock(task->mutex_);
      task->response_ = cached->response();
    }
    auto size = static_cast<std::int64_t>(cached->data().size());
    task->setCounter(Counter::BytesExpectedToReceive, task->expectedReceive_,
                     cached->response()->expectedContentLength());
    task->setCounter(Counter::BytesReceived, task->received_, size);
    // With a completion handler the body travels in `collected`, which finishWith() passes on; the
    // delegate gets no response or data event.
    if (task->dataCompletion_) {
      collected = cached->data();
    } else {
      if (wants(Event::DataTaskDidReceiveResponse)) {
        auto response = cached->response();
        push([response](UrlSession& s, UrlSessionTask& task, UrlSessionDelegate* d) {
          // The body is already at hand: the answer changes nothing.
          d->URLSessionDataTaskDidReceiveResponse(s, task, response, [](UrlSessionResponseDisposition) {});
        });
      }
      // An empty body produces no data event, only the completion.
      if (size > 0) relay->pushData(cached->data().data(), cached->data().size());
    }
    finishWith(nullptr);
  }

  // The common ending of network loads, cache answers and cancelled tasks. The first half runs on
  // the caller's thread, closes the file and settles error and resume data; the second half is one
  // event on the delegate queue.
  void finishWith(const ErrorPtr& transportError) {
    ErrorPtr error = transportError;
    std::optional<Url> location;
    // Closing flushes buffered bytes. It must precede makeResumeData(), which measures the file,
    // and the moment the app is given the path.
    if (file) {
      std::fclose(file);
      file = nullptr;
    }
    // A transport error takes precedence. Only a load that otherwise succeeded can turn into a
    // write error, including when no file was ever created.
    if (task->kind_ == Kind::Download && !error) {
      if (fileFailed || filePath.empty()) {
        error = makeUrlError(kUrlErrorCannotWriteToFile, task->original_.URL()
                                                             ? task->original_.URL()->absoluteString()
                                                             : "");
      } else {
        location = Url::fileURLWithPath(filePath);
      }
    }
    Data body = std::move(collected);
    std::function<void(std::optional<Data>)> resumeHandler;
    {
      // Taken out under the lock, as in cancelByProducingResumeData(), so that only one of the two
      // gets the handler.
      std::lock_guard lock(task->mutex_);
      resumeHandler = std::move(task->resumeDataHandler_);
      task->resumeDataHandler_ = nullptr;
    }
    std::optional<Data> resumeData;
    // Made before the event is queued, because success clears filePath and the event uses that
    // path to decide what to unlink.
    if (resumeHandler) resumeData = makeResumeData();
    // The order inside counts: resume data, state change, result, file removal, completion event,
    // and last the report to the session.
    relay->push([self = shared_from_this(), error, location, body = std::move(body),
                 resumeHandler = std::move(resumeHandler), resumeData = std::move(resumeData)] {
      // A local owner, because self->task is reset further down while the task is still needed.
      auto task = self->task;
      UrlSession& s = *self->session;
      UrlSessionDelegate* d = self->delegate.get();
      if (resumeHandler) resumeHandler(resumeData);
      // Runs before the handlers, so code in them already sees the Completed state and the error.
      task->finish(error);
      if (task->kind_ == Kind::Download) {
        if (task->downloadCompletion_) {
          // The file exists only during this call, as it is unlinked right after. The app has to
          // move or open it here.
          task->downloadCompletion_(location, task->response(), error);
        } else if (location && d) {
          d->URLSessionDownloadTaskDidFinishDownloadingToURL(s, *task, *location);
        }
      } else if (task->dataCompletion_) {
        task->dataCompletion_(body, task->response(), error);
      }
      // If the app moved the file away, this finds nothing and has no effect. Partial files of
      // failed or cancelled downloads are removed here as well.
      if (!self->filePath.empty()) ::unlink(self->filePath.c_str());
      if (d) d->URLSessionTaskDidCompleteWithError(s, *task, error);
      // A handler that captured its own task would otherwise keep that task alive for good.
      task->dataCompletion_ = nullptr;
      task->downloadCompletion_ = nullptr;
      // From now on push() drops the load's remaining events.
      self->task.reset();
      // Last on purpose: it may queue the session's invalidation event, which must come after this
      // task's completion.
      s.taskCompleted(*task);
    });
  }

  // The resume data of a cancelled download, and the partial file taken out of this load's
  // clean-up; nullopt when the answer cannot be resumed.
  std::optional<Data> makeResumeData() {
    // Null both when no response arrived and when it was not HTTP; neither can be resumed.
    auto response = std::dynamic_pointer_cast<const HttpUrlResponse>(task->response());
    const UrlRequest& request = task->original_;
    if (task->kind_ != Kind::Download || !response || fileFailed || filePath.empty() ||
        !request.URL() || request.HTTPMethod() != "GET")
      return std::nullopt;
    // 206 is accepted too, so a download that was itself resumed can be interrupted and resumed
    // again.
    if (response->statusCode() != 200 && response->statusCode() != 206) return std::nullopt;
    // Sent back as If-Range on resuming, so the server continues only if the content is unchanged.
    // An ETag is preferred to a date, and without either there are no resume data.
    auto validator = response->valueForHTTPHeaderField("ETag");
    if (!validator) validator = response->valueForHTTPHeaderField("Last-Modified");
    std::error_code ec;
    // The file's size is the offset to go on from. A resumed download appends to the earlier part,
    // so the size covers both: 1000 kept and 300 added give 1300.
    const auto size = std::filesystem::file_size(filePath, ec);
    if (!validator || ec || size == 0) return std::nullopt;
    Dictionary d;
    // downloadTaskWithResumeData() refuses data without exactly this tag.
    d.setObject("kind", Value("H5DownloadResumeData"));
    d.setObject("url", Value(request.URL()->absoluteString()));
    d.setObject("offset", Value(static_cast<long long>(size)));
    d.setObject("validator", Value(*validator));
    d.setObject("path", Value(filePath));
    Array headers;
    for (const auto& [name, value] : request.allHTTPHeaderFields().fields())
      headers.push_back(Value(Array{Value(name), Value(value)}));
    d.setObject("headers", Value(std::move(headers)));
    auto data = PropertyList::dataWithPropertyList(Value(std::move(d)), PropertyListFormat::Binary);
    // Only when the data were really produced; otherwise the path stays set and the partial file
    // is removed with the load.
    if (data) filePath.clear();  // kept for the resumed download
    return data;
  }

  // Prepares the target for a response's body: the partial file of a resumed download, or else a
  // temporary file made once per load. Failure is only noted in fileFailed.
  void openFile(const UrlResponsePtr& response) {
    if (file) {  // a new response restarts the file
      std::fclose(file);
      file = nullptr;
    }
    // The exchange uses up the resume point, so a second response in the same load takes the
    // ordinary path below and truncates the file.
    if (auto point = std::exchange(task->resumePoint_, std::nullopt)) {
      // The rest of a resumed download goes after the bytes kept; any other answer starts over.
      filePath = point->partialPath;
      const bool partial =
          response->isHTTP() && static_cast<const HttpUrlResponse&>(*response).statusCode() == 206;
      // With 1000 bytes kept, a 206 of length 500 appends and counts from 1000 towards 1500. A 200
      // of length 1500 truncates and counts from 0 towards 1500. An unknown length stays -1.
      const std::int64_t offset = partial ? point->offset : 0;
      file = std::fopen(filePath.c_str(), partial ? "ab" : "wb");
      if (!file) fileFailed = true;
      const std::int64_t length = response->expectedContentLength();
      const std::int64_t total = length < 0 ? -1 : offset + length;
      task->setCounter(Counter::BytesReceived, task->received_, offset);
      // Replaces the value set in transferDidReceiveResponse(), which covered only the remaining
      // part.
      task->setCounter(Counter::BytesExpectedToReceive, task->expectedReceive_, total);
      push([offset, total](UrlSession& s, UrlSessionTask& task, UrlSessionDelegate* d) {
        if (d && !task.downloadCompletion_)
          d->URLSessionDownloadTaskDidResumeAtOffset(s, task, offset, total);
      });
      return;
    }
    // A later response in the same load reuses the path, so no second temporary file is created.
    if (filePath.empty()) {
      std::string pattern = temporaryDirectory() + "Download-XXXXXX.tmp";
      std::vector<char> name(pattern.begin(), pattern.end());
      name.push_back('\0');
      // mkstemps fills in the six X characters in place, hence the writable, null-terminated
      // buffer. The 4 is the length of ".tmp", the suffix to leave alone.
      int fd = ::mkstemps(name.data(), 4);
      if (fd < 0) {
        fileFailed = true;
        return;
      }
      ::close(fd);
      filePath = name.data();
    }
    // "wb" empties the file, which discards the bytes of an earlier response.
    file = std::fopen(filePath.c_str(), "wb");
    if (!file) fileFailed = true;
  }
};

// ---------------------------------------------------------------------------------------------
// Task

UrlSessionTask::UrlSessionTask(Private, std::shared_ptr<UrlSession> session,
                               std::uint64_t identifier, Kind kind, UrlRequest request)
    : session_(std::move(session)), identifier_(identifier), kind_(kind), original_(std::move(request)) {}

UrlSessionTask::~UrlSessionTask() = default;

std::string UrlSessionTask::className() const {
  switch (kind_) {
    case Kind::Upload: return "NSURLSessionUploadTask";
    case Kind::Download: return "NSURLSessionDownloadTask";
    default: return "NSURLSessionDataTask";
  }
}

// The transfer is copied under the lock and asked after its release. Before the load starts and
// after finish() there is no transfer, and the original request is returned.
UrlRequest UrlSessionTask::currentRequest() const {
  std::shared_ptr<Transfer> t;
  {
    std::lock_guard lock(mutex_);
    t = transfer_;
  }
  return t ? t->currentRequest() : original_;
}

UrlResponsePtr UrlSessionTask::response() const {
  std::lock_guard lock(mutex_);
  return response_;
}

ErrorPtr UrlSessionTask::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

UrlSessionTaskState UrlSessionTask::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::string UrlSessionTask::taskDescription() const {
  std::lock_guard lock(mutex_);
  return description_;
}

void UrlSessionTask::setTaskDescription(std::string text) {
  std::lock_guard lock(mutex_);
  description_ = std::move(text);
}

// The returned token is the only way to remove the observer again.
std::uint64_t UrlSessionTask::observeCounters(CounterObserver observer) {
  std::lock_guard lock(observersMutex_);
  std::uint64_t token = nextObserver_++;
  observers_[token] = std::move(observer);
  return token;
}

void UrlSessionTask::removeCounterObserver(std::uint64_t token) {
  // Taking the lock waits for a call in progress on another thread.
  std::lock_guard lock(observersMutex_);
  observers_.erase(token);
}

// Stores the value, then tells the counter observers and the key observers, in that order. An
// unchanged value is reported to neither.
void UrlSessionTask::setCounter(Counter counter, std::atomic<std::int64_t>& field,
                                std::int64_t value) {
  const std::int64_t old = field.exchange(value);
  if (old == value) return;
  {
    std::lock_guard lock(observersMutex_);
    // Iterating over a copy keeps the loop valid if an observer changes the list during its call;
    // the count() test skips one removed in the meantime.
    auto copy = observers_;
    for (auto& [token, fn] : copy) {
      if (observers_.count(token)) fn(counter, value);
    }
  }
  // Indexed by the Counter value, so the order of the names must follow that enum. The same names
  // appear in valueForObservedKey().
  static const char* const kKeys[] = {"countOfBytesReceived", "countOfBytesExpectedToReceive",
                                      "countOfBytesSent", "countOfBytesExpectedToSend"};
  announceChange(kKeys[static_cast<int>(counter)], Value(static_cast<long long>(old)),
                 Value(static_cast<long long>(value)));
}

void UrlSessionTask::announceState(UrlSessionTaskState before, UrlSessionTaskState after) {
  // Keeps a resume() on a running task or a suspend() on a suspended one from being announced as a
  // change.
  if (before == after) return;
  announceChange("state", Value(static_cast<long long>(before)),
                 Value(static_cast<long long>(after)));
}

// Answers the keys that setCounter() and announceState() announce; another key gives an empty
// Value.
Value UrlSessionTask::valueForObservedKey(const std::string& key) const {
  if (key == "state") return Value(static_cast<long long>(state()));
  if (key == "countOfBytesReceived") return Value(static_cast<long long>(received_.load()));
  if (key == "countOfBytesExpectedToReceive")
    return Value(static_cast<long long>(expectedReceive_.load()));
  if (key == "countOfBytesSent") return Value(static_cast<long long>(sent_.load()));
  if (key == "countOfBytesExpectedToSend")
    return Value(static_cast<long long>(expectedSend_.load()));
  return {};
}

void UrlSessionTask::setStateHooks(StateHook onResume, StateHook onSuspend) {
  std::lock_guard lock(hookMutex());
  resumeHook() = std::move(onResume);
  suspendHook() = std::move(onSuspend);
}

// Only a suspended task changes state. The first resume starts the load, later ones wake the
// existing transfer. Completion handlers must be set before, since start() reads them.
void UrlSessionTask::resume() {
  UrlSessionTaskState before;
  bool startNow = false;
  std::shared_ptr<Transfer> transfer;
  {
    std::lock_guard lock(mutex_);
    before = state_;
    if (state_ == UrlSessionTaskState::Suspended) {
      state_ = UrlSessionTaskState::Running;
      startNow = !started_;
      started_ = true;
      transfer = transfer_;
    }
  }
  StateHook hook;
  {
    std::lock_guard lock(hookMutex());
    hook = resumeHook();
  }
  // Called even when the state did not change; `before` lets the hook tell the difference.
  if (hook) hook(*this, before);
  // The state is read again because the hook may have acted on the task, for example cancelled it.
  announceState(before, state());
  // Outside the lock, since start() locks the same mutex. If the hook cancelled the task, start()
  // notices and reports the cancellation instead of loading.
  if (startNow) {
    start();
  } else if (transfer) {
    transfer->resume();
  }
}

// Pauses the transfer of a running task. Events already queued for the delegate are still
// delivered.
void UrlSessionTask::suspend() {
  UrlSessionTaskState before;
  std::shared_ptr<Transfer> transfer;
  {
    std::lock_guard lock(mutex_);
    before = state_;
    if (state_ == UrlSessionTaskState::Running) {
      state_ = UrlSessionTaskState::Suspended;
      transfer = transfer_;
    }
  }
  StateHook hook;
  {
    std::lock_guard lock(hookMutex());
    hook = suspendHook();
  }
  if (hook) hook(*this, before);
  announceState(before, state());
  if (transfer) transfer->suspend();
}

void UrlSessionTask::cancelByProducingResumeData(std::function<void(std::optional<Data>)> handler) {
  if (!handler) return cancel();
  {
    std::lock_guard lock(mutex_);
    if (kind_ != Kind::Download || state_ == UrlSessionTaskState::Completed ||
        state_ == UrlSessionTaskState::Canceling) {
      // Nothing can be resumed in these cases, so the handler is wrapped to receive nullopt
      // whatever finishWith() would pass.
      handler = [handler = std::move(handler)](std::optional<Data>) { handler(std::nullopt); };
    }
    // Stored before cancel(), because the load's end may be reached before cancel() returns.
    resumeDataHandler_ = handler;
  }
  cancel();
  // Not running any more (already ended): nobody else will answer.
  std::function<void(std::optional<Data>)> left;
  {
    std::lock_guard lock(mutex_);
    // Taking the handler out under the lock means finishWith() and this code cannot both call it.
    if (state_ == UrlSessionTaskState::Completed) left = std::exchange(resumeDataHandler_, nullptr);
  }
  if (left) left(std::nullopt);
}

// Marks the task as Canceling. Completed is set later by finish(), once the ending has passed
// through the delegate queue.
void UrlSessionTask::cancel() {
  std::shared_ptr<Transfer> transfer;
  bool neverStarted = false;
  UrlSessionTaskState before;
  {
    std::lock_guard lock(mutex_);
    // Makes repeated cancels, and a cancel after the end, harmless.
    if (state_ == UrlSessionTaskState::Completed || state_ == UrlSessionTaskState::Canceling) return;
    before = state_;
    state_ = UrlSessionTaskState::Canceling;
    transfer = transfer_;
    neverStarted = !started_;
    started_ = true;
  }
  announceState(before, UrlSessionTaskState::Canceling);
  if (transfer) return transfer->cancel();
  // If the task was started but has no transfer yet, nothing is done here: start() finds the
  // Canceling state when it attaches the transfer and cancels it then.
  if (neverStarted) {
    // Nothing was loading: the cancellation is reported through the same path as a load's end.
    start();
  }
}

// Builds the Bridge, completes a copy of the request from the session's configuration, then takes
// one of four ways: report an early cancel, answer from the cache, ask the delegate for a body
// stream, or start the transfer.
void UrlSessionTask::start() {
  auto self = std::static_pointer_cast<UrlSessionTask>(shared_from_this());
  auto session = session_;
  auto bridge = std::make_shared<Bridge>();
  bridge->task = self;
  bridge->session = session;
  bridge->delegate = session->delegate();
  // The Bridge owns the relay, and the relay owns this callback. A strong pointer here would close
  // a cycle and keep them alive.
  std::weak_ptr<Bridge> weakBridge = bridge;
  bridge->relay = std::make_shared<EventRelay>(
      [session](std::function<void()> fn) { session->deliver(std::move(fn)); },
      [weakBridge](Data data) {
        auto b = weakBridge.lock();
        if (!b || !b->task || !b->delegate) return;
        b->delegate->URLSessionDataTaskDidReceiveData(*b->session, *b->task, data);
      });

  UrlRequest request = original_;
  const UrlSessionConfiguration& config = session->configuration();
  for (const auto& [name, value] : config.HTTPAdditionalHeaders.fields()) {
    // A header already on the request wins over the session's additional one.
    if (!request.valueForHTTPHeaderField(name)) request.setValue(value, name);
  }
  // A request still at the default timeout counts as unset and takes the session's value.
  if (request.timeoutInterval() == UrlRequest::kDefaultTimeoutInterval) {
    request.setTimeoutInterval(config.timeoutIntervalForRequest);
  }
  // The configuration can only switch cookies off; it does not switch them on for a request that
  // declined them.
  if (!config.HTTPShouldSetCookies) request.setHTTPShouldHandleCookies(false);
  // 0 without a body, the size for body data, the Content-Length for a stream, and -1 for a stream
  // of unknown length.
  std::int64_t expectedSend = 0;
  if (request.HTTPBody()) {
    expectedSend = static_cast<std::int64_t>(request.HTTPBody()->size());
  } else if (request.HTTPBodyStream()) {
    auto length = request.valueForHTTPHeaderField("Content-Length");
    expectedSend = length ? std::atoll(length->c_str()) : -1;
  }
  setCounter(Counter::BytesExpectedToSend, expectedSend_, expectedSend);

  bool cancelledBeforeStart;
  {
    std::lock_guard lock(mutex_);
    cancelledBeforeStart = state_ == UrlSessionTaskState::Canceling;
    if (cancelledBeforeStart) bridge_ = bridge;
  }
  if (cancelledBeforeStart) {
    // Cancelled before it was ever resumed: report the cancellation without touching the
    // network, so no request can slip out before the cancel reaches the transport.
    return bridge->finishWith(makeUrlError(kUrlErrorCancelled,
                                           request.URL() ? request.URL()->absoluteString() : "",
                                           UrlSending::NotSent));
  }

  std::shared_ptr<UrlCache> cache = config.URLCache ? config.URLCache : UrlCache::sharedURLCache();
  // The request's own policy applies unless it is the protocol default, in which case the
  // session's policy does.
  UrlRequestCachePolicy policy = request.cachePolicy() == UrlRequestCachePolicy::UseProtocolCachePolicy
                                     ? config.requestCachePolicy
                                     : request.cachePolicy();
  // Other methods, uploads and downloads neither read the cache nor fill it.
  if (kind_ == Kind::Data && request.HTTPMethod() == "GET") {
    bridge->cache = cache;
    // Only these two policies look in the cache here; under the others the request goes to the
    // transport.
    if (policy == UrlRequestCachePolicy::ReturnCacheDataElseLoad ||
        policy == UrlRequestCachePolicy::ReturnCacheDataDontLoad) {
      if (auto cached = cache->cachedResponseForRequest(request)) {
        bridge->cache = nullptr;  // already kept
        {
          std::lock_guard lock(mutex_);
          bridge_ = bridge;
        }
        return bridge->serveFromCache(cached);
      }
      // This policy forbids loading, so a miss ends the task with an error and without network
      // traffic.
      if (policy == UrlRequestCachePolicy::ReturnCacheDataDontLoad) {
        {
          std::lock_guard lock(mutex_);
          bridge_ = bridge;
        }
        return bridge->finishWith(makeUrlError(kUrlErrorResourceUnavailable,
                                               request.URL() ? request.URL()->absoluteString() : "",
                                               UrlSending::NotSent));
      }
    }
  }

  TransferOptions options;
  // Must agree with the test in transferDidReceiveResponse(): a transfer told to wait for a
  // decision continues only once the delegate has been asked and has answered.
  options.decideResponses =
      isDataTask() && !dataCompletion_ && bridge->wants(Event::DataTaskDidReceiveResponse);
  // A closure, because for a streamed upload it runs later, when the delegate has supplied the
  // body.
  auto begin = [self, bridge, options](UrlRequest r) {
    auto transfer = UrlTransport::shared().start(std::move(r), bridge, options);
    std::lock_guard lock(self->mutex_);
    self->transfer_ = transfer;
    self->bridge_ = bridge;
    // A cancel() that came before transfer_ was set had nothing to stop, so it is carried out
    // here.
    if (self->state_ == UrlSessionTaskState::Canceling) transfer->cancel();
  };
  // uploadTaskWithStreamedRequest() makes such tasks by clearing both kinds of body. If the
  // delegate does not handle the event, the request goes to the transport without one.
  if (kind_ == Kind::Upload && !request.HTTPBody() && !request.HTTPBodyStream() &&
      bridge->wants(Event::TaskNeedNewBodyStream)) {
    // A streamed upload: the body comes from the delegate first.
    bridge->push([begin, request](UrlSession& s, UrlSessionTask& task, UrlSessionDelegate* d) {
      d->URLSessionTaskNeedNewBodyStream(s, task, [begin, request](std::shared_ptr<InputStream> stream) mutable {
        request.setHTTPBodyStream(std::move(stream));
        begin(std::move(request));
      });
    });
    return;
  }
  begin(std::move(request));
}

// Called from the last event of finishWith(). State, error and the release of the transfer change
// under one lock, so other threads do not see a half-finished task.
void UrlSessionTask::finish(const ErrorPtr& error) {
  UrlSessionTaskState before;
  {
    std::lock_guard lock(mutex_);
    before = state_;
    state_ = UrlSessionTaskState::Completed;
    error_ = error;
    transfer_.reset();
    bridge_.reset();
  }
  announceState(before, UrlSessionTaskState::Completed);
}

// ---------------------------------------------------------------------------------------------
// Session

UrlSession::UrlSession(Private, UrlSessionConfiguration configuration,
                       std::shared_ptr<UrlSessionDelegate> delegate,
                       std::shared_ptr<OperationQueue> queue)
    : configuration_(std::move(configuration)), queue_(std::move(queue)), delegate_(std::move(delegate)) {}

UrlSession::~UrlSession() = default;

std::shared_ptr<UrlSession> UrlSession::sessionWithConfiguration(
    UrlSessionConfiguration configuration, std::shared_ptr<UrlSessionDelegate> delegate,
    std::shared_ptr<OperationQueue> delegateQueue) {
  // One operation at a time, so that delegate calls do not overlap. A queue given by the caller is
  // used with its own settings.
  if (!delegateQueue) {
    delegateQueue = OperationQueue::create("url-session.delegate");
    delegateQueue->setMaxConcurrentOperationCount(1);
  }
  return std::make_shared<UrlSession>(Private{}, std::move(configuration), std::move(delegate),
                                      std::move(delegateQueue));
}

// Created once, on first use. The shared_ flag turns both invalidation methods into no-ops,
// because the whole process uses this session.
std::shared_ptr<UrlSession> UrlSession::sharedSession() {
  static const auto& shared = processWide<std::shared_ptr<UrlSession>>([] {
    auto s = sessionWithConfiguration(UrlSessionConfiguration::defaultSessionConfiguration());
    s->shared_ = true;
    return s;
  }());
  return shared;
}

// Returns a strong reference, so the delegate survives the caller's use of it. Null once the
// invalidation event has taken it away.
std::shared_ptr<UrlSessionDelegate> UrlSession::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_;
}

std::string UrlSession::sessionDescription() const {
  std::lock_guard lock(mutex_);
  return description_;
}

void UrlSession::setSessionDescription(std::string text) {
  std::lock_guard lock(mutex_);
  description_ = std::move(text);
}

void UrlSession::deliver(std::function<void()> fn) { queue_->addOperationWithBlock(std::move(fn)); }

bool UrlSession::isInvalidated() const {
  std::lock_guard lock(mutex_);
  return invalidated_;
}

// Creates the tasks of this session and numbers them under the lock. Returns null once the session
// is invalidated, which callers have to check.
UrlSessionTaskPtr UrlSession::makeTask(UrlSessionTask::Kind kind, UrlRequest request) {
  std::lock_guard lock(mutex_);
  if (invalidated_) return nullptr;
  auto self = std::static_pointer_cast<UrlSession>(shared_from_this());
  auto task = std::make_shared<UrlSessionTask>(UrlSessionTask::Private{}, self, nextIdentifier_++,
                                               kind, std::move(request));
  // The table holds weak references, so a task the app drops without resuming it is not kept
  // alive.
  tasks_[task->taskIdentifier()] = task;
  return task;
}

UrlSessionTaskPtr UrlSession::dataTaskWithRequest(const UrlRequest& request) {
  return makeTask(UrlSessionTask::Kind::Data, request);
}

UrlSessionTaskPtr UrlSession::dataTaskWithRequest(
    const UrlRequest& request,
    std::function<void(const Data&, const UrlResponsePtr&, const ErrorPtr&)> completionHandler) {
  auto task = makeTask(UrlSessionTask::Kind::Data, request);
  // Set before the task is handed out, so it is in place before the caller can resume it.
  if (task) task->dataCompletion_ = std::move(completionHandler);
  return task;
}

UrlSessionTaskPtr UrlSession::uploadTaskWithRequest(const UrlRequest& request, const Data& fromData) {
  UrlRequest r = request;
  r.setHTTPBody(fromData);
  return makeTask(UrlSessionTask::Kind::Upload, std::move(r));
}

UrlSessionTaskPtr UrlSession::uploadTaskWithRequest(const UrlRequest& request, const Url& fromFile) {
  UrlRequest r = request;
  std::string path = fromFile.path();
  struct stat st {};
  // The length lets start() give an expected send count. If stat fails or the caller set the
  // header already, nothing is added.
  if (::stat(path.c_str(), &st) == 0 && !r.valueForHTTPHeaderField("Content-Length")) {
    r.setValue(std::to_string(st.st_size), "Content-Length");
  }
  // The body is read as a stream, so the file is not loaded into memory as a whole.
  r.setHTTPBodyStream(InputStream::inputStreamWithFileAtPath(path));
  return makeTask(UrlSessionTask::Kind::Upload, std::move(r));
}

UrlSessionTaskPtr UrlSession::uploadTaskWithStreamedRequest(const UrlRequest& request) {
  UrlRequest r = request;
  // With both bodies cleared, start() asks the delegate for the stream.
  r.setHTTPBody(std::nullopt);
  r.setHTTPBodyStream(nullptr);
  return makeTask(UrlSessionTask::Kind::Upload, std::move(r));
}

UrlSessionTaskPtr UrlSession::downloadTaskWithRequest(const UrlRequest& request) {
  return makeTask(UrlSessionTask::Kind::Download, request);
}

UrlSessionTaskPtr UrlSession::downloadTaskWithRequest(
    const UrlRequest& request,
    std::function<void(const std::optional<Url>&, const UrlResponsePtr&, const ErrorPtr&)>
        completionHandler) {
  auto task = makeTask(UrlSessionTask::Kind::Download, request);
  if (task) task->downloadCompletion_ = std::move(completionHandler);
  return task;
}

// Rebuilds a download from what makeResumeData() wrote. Returns null for data of another kind, a
// bad URL, a missing file or one shorter than the recorded offset.
UrlSessionTaskPtr UrlSession::downloadTaskWithResumeData(const Data& resumeData) {
  Value d = PropertyList::propertyListWithData(resumeData);
  if (!d.isDictionary() || d["kind"] != Value("H5DownloadResumeData") || !d["url"].isString() ||
      !d["path"].isString() || !d["validator"].isString() || !d["offset"].isNumber())
    return nullptr;
  auto url = Url::URLWithString(*d["url"].asString());
  const std::string path = *d["path"].asString();
  const std::int64_t offset = d["offset"].longLongValue();
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // The sign is tested before the cast, as a negative offset would become a huge unsigned number.
  // A longer file is accepted and cut: 1200 bytes on disk with offset 1000 leaves 1000.
  if (!url || ec || offset <= 0 || size < static_cast<std::uintmax_t>(offset)) return nullptr;
  // Only the bytes the data speaks for are kept.
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(offset), ec);
  if (ec) return nullptr;
  UrlRequest request(*url);
  if (d["headers"].isArray())
    for (const Value& field : *d["headers"].asArray())
      if (field.isArray() && field.count() == 2 && field[0].isString() && field[1].isString())
        request.setValue(*field[1].asString(), *field[0].asString());
  // Set after the saved headers, which may include the Range and If-Range of an earlier resume;
  // the new values must replace those.
  request.setValue("bytes=" + std::to_string(offset) + "-", "Range");
  request.setValue(*d["validator"].asString(), "If-Range");
  auto task = makeTask(UrlSessionTask::Kind::Download, std::move(request));
  // Used up by openFile() at the first response, which decides between appending and starting
  // over.
  if (task) task->resumePoint_ = UrlSessionTask::ResumePoint{path, offset};
  return task;
}

UrlSessionTaskPtr UrlSession::downloadTaskWithResumeData(
    const Data& resumeData,
    std::function<void(const std::optional<Url>&, const UrlResponsePtr&, const ErrorPtr&)>
        completionHandler) {
  auto task = downloadTaskWithResumeData(resumeData);
  if (task) task->downloadCompletion_ = std::move(completionHandler);
  return task;
}

// Sorts the unfinished tasks by kind. The list is made when the answer runs on the delegate queue,
// so tasks that finish before then are left out.
void UrlSession::getTasksWithCompletionHandler(
    std::function<void(std::vector<UrlSessionTaskPtr>, std::vector<UrlSessionTaskPtr>,
                       std::vector<UrlSessionTaskPtr>)>
        completion) {
  auto self = std::static_pointer_cast<UrlSession>(shared_from_this());
  auto answer = [self, completion] {
    std::vector<UrlSessionTaskPtr> data, upload, download;
    {
      std::lock_guard lock(self->mutex_);
      for (const auto& [id, weak] : self->tasks_) {
        auto task = weak.lock();
        // state() locks the task's mutex while the session's is held. Code that holds a task's
        // mutex must therefore not call into the session, or the two could deadlock.
        if (!task || task->state() == UrlSessionTaskState::Completed) continue;
        switch (task->kind()) {
          case UrlSessionTask::Kind::Data: data.push_back(task); break;
          case UrlSessionTask::Kind::Upload: upload.push_back(task); break;
          case UrlSessionTask::Kind::Download: download.push_back(task); break;
        }
      }
    }
    // Called after the lock is released, so the handler may create tasks or invalidate the
    // session.
    completion(std::move(data), std::move(upload), std::move(download));
  };
  // Asked from the delegate queue itself, a caller that waits for the answer would wait forever.
  if (OperationQueue::current() == queue_) return answer();
  deliver(answer);
}

// Removes the task from the table, then checks whether an invalidated session was waiting only for
// this one.
void UrlSession::taskCompleted(const UrlSessionTask& task) {
  std::unique_lock lock(mutex_);
  tasks_.erase(task.taskIdentifier());
  invalidateWhenIdleLocked(lock);
}

// Expects the session's mutex to be held. It releases the lock when it sends the event and leaves
// it held on the early returns, so callers must not rely on it afterwards.
void UrlSession::invalidateWhenIdleLocked(std::unique_lock<std::mutex>& lock) {
  if (!invalidated_ || invalidationSent_) return;
  for (const auto& [id, weak] : tasks_) {
    // Tasks that no longer exist do not count, but one that is merely suspended does, and holds
    // the invalidation back.
    if (auto task = weak.lock(); task && task->state() != UrlSessionTaskState::Completed) return;
  }
  // Set before unlocking, so a second caller cannot send the event again.
  invalidationSent_ = true;
  auto self = std::static_pointer_cast<UrlSession>(shared_from_this());
  lock.unlock();
  deliver([self] {
    std::shared_ptr<UrlSessionDelegate> delegate;
    {
      std::lock_guard l(self->mutex_);
      // The session gives up its delegate here, which breaks the cycle if the delegate owns the
      // session. It is called outside the lock and may therefore use the session.
      delegate = std::move(self->delegate_);
      self->delegate_.reset();
    }
    if (delegate) delegate->URLSessionDidBecomeInvalidWithError(*self, nullptr);
  });
}

// Existing tasks run to their end and new ones are refused. With no unfinished task left, the
// invalidation event is queued at once.
void UrlSession::finishTasksAndInvalidate() {
  std::unique_lock lock(mutex_);
  if (shared_ || invalidated_) return;
  invalidated_ = true;
  invalidateWhenIdleLocked(lock);
}

void UrlSession::invalidateAndCancel() {
  std::vector<UrlSessionTaskPtr> running;
  {
    std::lock_guard lock(mutex_);
    if (shared_ || invalidated_) return;
    invalidated_ = true;
    for (const auto& [id, weak] : tasks_) {
      if (auto task = weak.lock()) running.push_back(task);
    }
  }
  // Outside the lock, because cancelling a task that was never started runs start(), which calls
  // delegate() and locks this mutex.
  for (const auto& task : running) task->cancel();
  std::unique_lock lock(mutex_);
  // Covers a session with nothing left to wait for; otherwise taskCompleted() sends the event
  // after the last task ends.
  invalidateWhenIdleLocked(lock);
}

}  // namespace ns
