/*
 * Carries one request from start() to a stored reply or error. start() marks the operation
 * executing and posts startConnection() to a run loop; the connection's callbacks then fill the
 * response, the output stream and, at the end, the response data. Success, failure and
 * cancellation all lead to finish(), which runs the subclass hook before the state changes. One
 * recursive lock guards the shared fields, because methods that hold it call others that take it
 * again.
 */
#include "paylane/rpc/DTURLRequestOperation.h"

#include <future>

#include "paylane/rpc/APHTTPCookieStorage.h"
#include "paylane/rpc/DTGZipUtil.h"
#include "platform/foundation/Icu.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/TextUtils.h"
#include "platform/net/UrlError.h"

namespace {
const char* const kCommonModes = "kCFRunLoopCommonModes";
}

DTURLRequestOperation::DTURLRequestOperation()
    : runLoopModes_{kCommonModes}, createdThread_(std::this_thread::get_id()) {
  // Every constructor passes through here, so a built operation starts as Ready rather than
  // Initial. The direct assignment bypasses the transition check and the notifications.
  state_ = Ready;
}

DTURLRequestOperation::DTURLRequestOperation(ns::UrlRequest request)
    : DTURLRequestOperation(std::move(request), ns::OutputStream::outputStreamToMemory()) {}

DTURLRequestOperation::DTURLRequestOperation(ns::UrlRequest request,
                                             std::shared_ptr<ns::OutputStream> outputStream)
    : DTURLRequestOperation() {
  request_ = std::move(request);
  outputStream_ = std::move(outputStream);
}

DTURLRequestOperation::~DTURLRequestOperation() {
  // A completed or failed load has already closed the stream; this covers an operation dropped
  // before either.
  if (outputStream_) outputStream_->close();
}

std::shared_ptr<ns::RunLoop> DTURLRequestOperation::URLRequestThread() {
  static std::once_flag once;
  static std::shared_ptr<ns::RunLoop>* loop = nullptr;
  std::call_once(once, [] {
    std::promise<std::shared_ptr<ns::RunLoop>> ready;
    auto future = ready.get_future();
    // The loop sleeps in poll() while nothing is scheduled, so the thread never spins.
    std::thread([&ready] {
      // Must be asked for on the new thread, since it returns the loop of the thread that calls
      // it.
      auto current = ns::RunLoop::current();
      ready.set_value(current);
      for (;;) current->run();
    }).detach();
    // The first caller waits in future.get() until the thread has published its loop, and
    // call_once holds back concurrent callers meanwhile, so nobody sees a null pointer.
    loop = new std::shared_ptr<ns::RunLoop>(future.get());  // lives for the process
  });
  return *loop;
}

std::string DTURLRequestOperation::keyPathFromState(std::int32_t state) {
  switch (state) {
    case Ready: return "isReady";
    case Executing: return "isExecuting";
    case Finished: return "isFinished";
    case Paused: return "isPaused";
    default: return "state";
  }
}

// Finished is terminal, and a paused operation has to return to Ready before it can execute again.
// Ready to Finished is accepted only after cancellation. Repeating the current state is refused
// for the four named states, while Initial accepts any target.
bool DTURLRequestOperation::stateTransitionIsValid(std::int32_t from, std::int32_t to, bool cancelled) {
  switch (from) {
    case Ready:
      if (to == Executing || to == Paused) return true;
      if (to == Finished) return cancelled;
      return false;
    case Executing:
      return to == Finished || to == Paused;
    case Finished:
      return false;
    case Paused:
      return to == Ready;
    default:
      return true;
  }
}

std::shared_ptr<ns::OperationQueue> DTURLRequestOperation::defaultOperationQueue() {
  // The heap-held pointer is never destroyed, so the queue still exists while other statics are
  // torn down at exit.
  static auto* queue = new std::shared_ptr<ns::OperationQueue>(ns::OperationQueue::create());
  return *queue;
}

std::shared_ptr<DTURLRequestOperation> DTURLRequestOperation::self() {
  // shared_from_this() needs an existing shared owner, so an operation must be held by a
  // shared_ptr before start() or cancel() is called. The posted blocks keep the returned pointer
  // and with it the operation.
  return std::static_pointer_cast<DTURLRequestOperation>(
      std::static_pointer_cast<ns::Operation>(shared_from_this()));
}

void DTURLRequestOperation::start() {
  std::lock_guard lock(lock_);
  if (state_ != Ready || !ns::Operation::isReady()) return;
  // The state changes and the block is posted under one lock. A cancel() from another thread
  // therefore sees Executing and posts its own block after this one; a second start() returns at
  // the check above.
  setState(Executing);
  markExecuting();
  auto op = self();
  runningThread()->post([op] { op->startConnection(); });
}

void DTURLRequestOperation::cancel() {
  std::lock_guard lock(lock_);
  if (isFinished() || isCancelled() || state_ == Ready) return;
  sendChange("isCancelled", false);
  ns::Operation::cancel();
  sendChange("isCancelled", true);
  // Stored here and not on the running thread: if startConnection() has not run yet, it finds the
  // cancelled flag and finishes at once, and this is the error left for the caller.
  error_ = ns::makeUrlError(ns::kUrlErrorCancelled,
                            request_.URL() ? request_.URL()->absoluteString() : std::string());
  auto op = self();
  runningThread()->post([op] { op->cancelConnection(); });
}

void DTURLRequestOperation::finish() {
  {
    std::lock_guard lock(lock_);
    // A completion and a cancellation can both arrive here; the first one wins and the hook is not
    // run again.
    if (state_ == Finished) return;
    didFinish();
    setState(Finished);
    if (state_ != Finished) return;  // not a valid change (a ready, uncancelled operation)
  }
  // The base class is told last, when reply, error and state are already in place.
  ns::Operation::finish();
}

// The network activity indicator has no display here: the hooks are for subclasses.
void DTURLRequestOperation::didStart() {}
void DTURLRequestOperation::didFinish() {}

void DTURLRequestOperation::startConnection() {
  std::lock_guard lock(lock_);
  if (isCancelled()) {
    finish();
    return;
  }
  if (response_) return;

  std::string cookie =
      APHTTPCookieStorage::sharedHTTPCookieStorage().httpCookieHeaderStrForUrl(request_.URL()).value_or("");
  // Removes one trailing comma from the jar's text, so "a=1," is sent as "a=1".
  if (!cookie.empty() && cookie.back() == ',') cookie.pop_back();
  request_.setValue(cookie, "Cookie");
  // This jar is the only source of cookies: the transport's own jar would add a second Cookie
  // header with whatever the gateway set earlier.
  request_.setHTTPShouldHandleCookies(false);

  const auto& body = request_.HTTPBody();
  if (body && requestBodyGZip_ && body->size() >= kGZipThreshold) {
    // When compression fails the plain body goes out as it is, without Content-Encoding.
    if (auto compressed = DTGZipUtil::compressGZip(*body)) {
      request_.setValue("gzip", "Content-Encoding");
      // The length has to be read before the buffer is moved into the request on the next line.
      request_.setValue(std::to_string(compressed->size()), "Content-Length");
      request_.setHTTPBody(std::move(*compressed));
    }
  }

  // The false argument leaves the connection unstarted, so that it can be scheduled on this
  // thread's loop before any callback is due.
  connection_ = ns::UrlConnection::connectionWithRequest(request_, self(), false);
  connection_->scheduleInRunLoop(ns::RunLoop::current());
  connection_->start();
  didStart();
}

void DTURLRequestOperation::cancelConnection() {
  std::lock_guard lock(lock_);
  if (state_ == Finished) return;
  // The failure path clears connection_, so the connection is held here until it returns.
  auto connection = connection_;
  // A cancelled connection sends no further callbacks, so the failure is delivered by hand below,
  // using the error that cancel() stored.
  if (connection) connection->cancel();
  auto error = error_;
  // Going through the virtual callback lets a subclass override see the cancellation as an
  // ordinary failure. Without a connection there is no argument to pass, so the shared failure
  // path is called directly.
  if (connection) connectionDidFailWithError(*connection, error);
  else failWithError(error);
}

void DTURLRequestOperation::connectionDidReceiveResponse(ns::UrlConnection&, const ns::UrlResponsePtr& response) {
  std::lock_guard lock(lock_);
  response_ = response;
  // Opened on the response, ahead of the body data that connectionDidReceiveData() writes.
  if (outputStream_) outputStream_->open();
}

void DTURLRequestOperation::connectionDidReceiveData(ns::UrlConnection&, const ns::Data& data) {
  std::lock_guard lock(lock_);
  // Counted before the space check, so the total is what arrived, not what the stream accepted.
  totalBytesRead_ += static_cast<std::int64_t>(data.size());
  if (outputStream_ && outputStream_->hasSpaceAvailable() && !data.empty()) {
    outputStream_->write(data.data(), data.size());
  }
}

void DTURLRequestOperation::connectionDidFinishLoading(ns::UrlConnection&) {
  // Keeps the operation alive to the end of this method: finish() may release other owners, yet
  // lock_ and connection_ are still used after it.
  auto keep = self();
  {
    std::lock_guard lock(lock_);
    if (outputStream_) {
      // Collected before the stream closes and before finish(), so that didFinish() can already
      // read the body.
      responseData_ = outputStream_->dataWrittenToMemory();
      outputStream_->close();
    }
  }
  finish();
  std::lock_guard lock(lock_);
  connection_.reset();
}

void DTURLRequestOperation::connectionDidFailWithError(ns::UrlConnection&, const ns::ErrorPtr& error) {
  auto keep = self();
  failWithError(error);
}

// Bytes received before the failure stay in the stream and are not copied to responseData_. As in
// the success path, the connection is released only after finish().
void DTURLRequestOperation::failWithError(const ns::ErrorPtr& error) {
  {
    std::lock_guard lock(lock_);
    error_ = error;
    if (outputStream_) outputStream_->close();
  }
  finish();
  std::lock_guard lock(lock_);
  connection_.reset();
}

ns::UrlRequest DTURLRequestOperation::request() const {
  std::lock_guard lock(lock_);
  return request_;
}
void DTURLRequestOperation::setRequest(ns::UrlRequest request) {
  std::lock_guard lock(lock_);
  request_ = std::move(request);
}
ns::UrlResponsePtr DTURLRequestOperation::response() const {
  std::lock_guard lock(lock_);
  return response_;
}
void DTURLRequestOperation::setResponse(ns::UrlResponsePtr response) {
  std::lock_guard lock(lock_);
  response_ = std::move(response);
}
std::optional<ns::Data> DTURLRequestOperation::responseData() const {
  std::lock_guard lock(lock_);
  return responseData_;
}
void DTURLRequestOperation::setResponseData(std::optional<ns::Data> data) {
  std::lock_guard lock(lock_);
  responseData_ = std::move(data);
}

std::optional<std::string> DTURLRequestOperation::responseString() {
  std::lock_guard lock(lock_);
  // The flag, not the value, marks the decoding as done, so undecodable bytes are not tried again
  // on each call. It is set only when response and body both exist, so an early call does not fix
  // the answer as nullopt. setResponseData() leaves the cached text alone; call
  // clearResponseString() after replacing the body.
  if (!responseStringComputed_ && response_ && responseData_) {
    responseStringComputed_ = true;
    std::string_view bytes(reinterpret_cast<const char*>(responseData_->data()), responseData_->size());
    std::string charset = response_->textEncodingName().value_or("utf-8");
    responseString_ = ns::icu::decodeText(bytes, charset);
  }
  return responseString_;
}

void DTURLRequestOperation::clearResponseString() {
  std::lock_guard lock(lock_);
  responseString_.reset();
  responseStringComputed_ = false;
}

ns::ErrorPtr DTURLRequestOperation::error() const {
  std::lock_guard lock(lock_);
  return error_;
}
void DTURLRequestOperation::setError(ns::ErrorPtr error) {
  std::lock_guard lock(lock_);
  error_ = std::move(error);
}

std::int32_t DTURLRequestOperation::state() const {
  std::lock_guard lock(lock_);
  return state_;
}

void DTURLRequestOperation::setState(std::int32_t state) {
  std::lock_guard lock(lock_);
  // A refused change is silent, so a caller that depends on it must read the state back, as
  // finish() does.
  if (!stateTransitionIsValid(state_, state, isCancelled())) return;
  const std::string newKey = keyPathFromState(state);
  const std::string oldKey = keyPathFromState(state_);
  // The notifications nest around the assignment. Ready to Executing sends will isExecuting, will
  // isReady, then did isReady, did isExecuting.
  sendChange(newKey, false);
  sendChange(oldKey, false);
  state_ = state;
  sendChange(oldKey, true);
  sendChange(newKey, true);
}

void DTURLRequestOperation::sendChange(const std::string& keyPath, bool did) {
  // The observer runs with lock_ held. It may call back into this operation on the same thread,
  // but must not wait for another thread that needs the operation.
  if (stateObserver_) stateObserver_(keyPath, did);
}

void DTURLRequestOperation::setStateObserver(std::function<void(const std::string&, bool)> observer) {
  std::lock_guard lock(lock_);
  stateObserver_ = std::move(observer);
}

std::int64_t DTURLRequestOperation::totalBytesRead() const {
  std::lock_guard lock(lock_);
  return totalBytesRead_;
}
bool DTURLRequestOperation::networkActivityIndicatorVisible() const {
  std::lock_guard lock(lock_);
  return indicatorVisible_;
}
void DTURLRequestOperation::setNetworkActivityIndicatorVisible(bool visible) {
  std::lock_guard lock(lock_);
  indicatorVisible_ = visible;
}
bool DTURLRequestOperation::requestBodyGZip() const {
  std::lock_guard lock(lock_);
  return requestBodyGZip_;
}
void DTURLRequestOperation::setRequestBodyGZip(bool on) {
  std::lock_guard lock(lock_);
  requestBodyGZip_ = on;
}
void DTURLRequestOperation::setRunningThread(std::shared_ptr<ns::RunLoop> loop) {
  std::lock_guard lock(lock_);
  runningThread_ = std::move(loop);
}
std::shared_ptr<ns::RunLoop> DTURLRequestOperation::runningThread() const {
  std::lock_guard lock(lock_);
  // Looked up separately by start() and cancel(), so changing the loop between them would send
  // their blocks to different threads.
  return runningThread_ ? runningThread_ : URLRequestThread();
}
