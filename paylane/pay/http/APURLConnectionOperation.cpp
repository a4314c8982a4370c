/*
 * Runs one URL load as a queueable operation whose state table decides what may happen next.
 * start() moves it to Executing and hops to one shared network thread, where the connection is
 * made and its events fill the response, output stream and error until finish() reports the end.
 * cancel() and pause() may come from other threads: they act under lock_ and leave stopping the
 * connection to the network thread. Locked methods call each other, so lock_ must be re-entrant.
 * Notifications and progress blocks go to the main thread. An operation can also be copied, or
 * archived and decoded back to a startable one.
 */
#include "paylane/pay/http/APURLConnectionOperation.h"

#include <pthread.h>

#include <future>
#include <thread>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Icu.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/net/UrlError.h"
#include "platform/uikit/Application.h"

namespace {

const char* const kCommonModes = "kCFRunLoopCommonModes";

std::string urlText(const ns::UrlRequest& request) {
  return request.URL() ? request.URL()->absoluteString() : std::string();
}

// Requests, responses and errors are archived as plain dictionaries, since they are values here.
ns::Value encodeHeaders(const ns::HttpHeaders& headers) {
  // An array of [name, value] pairs rather than a dictionary, so that field order and a repeated
  // name both survive the archive.
  ns::Array fields;
  for (const auto& [name, value] : headers.fields())
    fields.push_back(ns::Value(ns::Array{ns::Value(name), ns::Value(value)}));
  return ns::Value(std::move(fields));
}

ns::HttpHeaders decodeHeaders(const ns::Value& value) {
  ns::HttpHeaders headers;
  if (const ns::Array* fields = value.asArray()) {
    for (const auto& field : *fields) {
      const ns::Value& name = field[0];
      const ns::Value& text = field[1];
      // A pair whose name or value is not a string is skipped, and the remaining fields are still
      // restored.
      if (name.asString() && text.asString()) headers.add(*name.asString(), *text.asString());
    }
  }
  return headers;
}

ns::Value encodeRequest(const ns::UrlRequest& request) {
  ns::Dictionary dict{{"url", ns::Value(urlText(request))},
                      {"method", ns::Value(request.HTTPMethod())},
                      {"headers", encodeHeaders(request.allHTTPHeaderFields())},
                      {"timeout", ns::Value(request.timeoutInterval())}};
  // Only in-memory body data is archived. A request whose body is a stream comes back without it,
  // so the caller has to set the stream again.
  if (request.HTTPBody()) dict.setObject("body", ns::Value(*request.HTTPBody()));
  return ns::Value(std::move(dict));
}

ns::Value encodeResponse(const ns::UrlResponsePtr& response) {
  // A missing response becomes an empty value. decodeResponse finds no "url" in it and gives back
  // null, so the absence survives the round trip.
  if (!response) return {};
  ns::Dictionary dict{
      {"url", ns::Value(response->URL().absoluteString())},
      {"expectedLength", ns::Value(static_cast<long long>(response->expectedContentLength()))}};
  if (response->MIMEType()) dict.setObject("mime", ns::Value(*response->MIMEType()));
  if (response->textEncodingName())
    dict.setObject("encoding", ns::Value(*response->textEncodingName()));
  // The "status" key is written for HTTP responses only, and decodeResponse uses its presence to
  // choose which class to rebuild. Writing it for another kind of response would change that
  // response's type on decoding.
  if (response->isHTTP()) {
    const auto& http = static_cast<const ns::HttpUrlResponse&>(*response);
    dict.setObject("status", ns::Value(http.statusCode()));
    dict.setObject("headers", encodeHeaders(http.allHeaderFields()));
  }
  return ns::Value(std::move(dict));
}

ns::UrlResponsePtr decodeResponse(const ns::Value& value) {
  const ns::Value& urlValue = value["url"];
  auto url = urlValue.asString() ? ns::Url::URLWithString(*urlValue.asString()) : std::nullopt;
  if (!url) return nullptr;
  // An HTTP response is rebuilt from its URL, status and headers alone; the other stored keys
  // serve the plain response below.
  if (value["status"].isNumber())
    return std::make_shared<ns::HttpUrlResponse>(*url, value["status"].intValue(),
                                                 decodeHeaders(value["headers"]));
  auto text = [&](const char* key) -> std::optional<std::string> {
    const std::string* s = value[key].asString();
    return s ? std::optional<std::string>(*s) : std::nullopt;
  };
  return std::make_shared<ns::UrlResponse>(
      *url, text("mime"), value["expectedLength"].longLongValue(), text("encoding"));
}

// The domain, the code and the texts of the user info (other values cannot be archived).
ns::Value encodeError(const ns::ErrorPtr& error) {
  if (!error) return {};
  ns::Dictionary info;
  for (const auto& [key, value] : error->userInfo())
    if (value.isString()) info.setObject(key, value);
  return ns::Value(ns::Dictionary{{"domain", ns::Value(error->domain())},
                                  {"code", ns::Value(error->code())},
                                  {"userInfo", ns::Value(std::move(info))}});
}

ns::ErrorPtr decodeError(const ns::Value& value) {
  const std::string* domain = value["domain"].asString();
  // The domain doubles as the presence mark: encodeError writes an empty value for a null error,
  // which has no domain and so decodes to null again.
  if (!domain) return nullptr;
  const ns::Dictionary* info = value["userInfo"].asDictionary();
  return ns::Error::errorWithDomain(*domain, value["code"].longLongValue(),
                                    info ? *info : ns::Dictionary());
}

}  // namespace

std::string APURLRequestBox::description() const {
  return "<NSURLRequest " + urlText(request) + ">";
}

APURLConnectionOperation::APURLConnectionOperation(ns::UrlRequest request)
    : runLoopModes_{kCommonModes}, request_(std::move(request)) {
  state_ = Ready;
}

// The background task is ended here if its expiration handler has not already done so, so it lasts
// as long as the operation object and not merely until finish(). No lock is taken because no other
// owner is left by now.
APURLConnectionOperation::~APURLConnectionOperation() {
  if (outputStream_) outputStream_->close();
  if (backgroundTaskIdentifier_ != ui::Application::BackgroundTaskInvalid) {
    if (auto app = ui::Application::sharedApplication())
      app->endBackgroundTask(backgroundTaskIdentifier_);
  }
}

// Gives the run loop of the one thread on which connections are scheduled and cancelled. The first
// caller starts the thread and waits on the future until the thread has published its loop;
// concurrent first callers wait in call_once, so a null loop is never returned. The pointer is
// allocated and never freed, which keeps the loop valid for the detached thread even during
// process exit.
std::shared_ptr<ns::RunLoop> APURLConnectionOperation::networkRequestThread() {
  static std::once_flag once;
  static std::shared_ptr<ns::RunLoop>* loop = nullptr;
  std::call_once(once, [] {
    std::promise<std::shared_ptr<ns::RunLoop>> ready;
    auto future = ready.get_future();
    // The loop sleeps in poll() while nothing is scheduled; it runs for the life of the process.
    std::thread([&ready] {
      pthread_setname_np(pthread_self(), "TLNetworking");
      auto current = ns::RunLoop::current();
      ready.set_value(current);
      for (;;) current->run();
    }).detach();
    loop = new std::shared_ptr<ns::RunLoop>(future.get());
  });
  return *loop;
}

// These names are what the state observer receives, so they must match the property names an
// observer compares against. A value outside the four states maps to plain "state".
std::string APURLConnectionOperation::keyPathFromOperationState(std::int16_t state) {
  switch (state) {
    case Paused:
      return "isPaused";
    case Ready:
      return "isReady";
    case Executing:
      return "isExecuting";
    case Finished:
      return "isFinished";
    default:
      return "state";
  }
}

// The table behind setState(). A state never moves to itself, Finished is final, and Paused leads
// only back to Ready. Ready may jump straight to Finished only when cancelled, which lets a
// cancelled paused load end by way of Ready. For example, Paused to Finished is refused, while
// Paused to Ready to Finished passes once isCancelled() is true.
bool APURLConnectionOperation::stateTransitionIsValid(std::int16_t from, std::int16_t to,
                                                      bool cancelled) {
  switch (from) {
    case Ready:
      if (to == Executing || to == Paused) return true;
      return to == Finished && cancelled;
    case Executing:
      return to == Paused || to == Finished;
    case Finished:
      return false;
    case Paused:
      return to == Ready;
    default:
      return true;
  }
}

// Needs a shared_ptr that already owns the object, so it cannot be used in the constructor or
// destructor. The blocks posted to other threads capture its result to keep the operation alive
// until they have run.
std::shared_ptr<APURLConnectionOperation> APURLConnectionOperation::self() {
  return std::static_pointer_cast<APURLConnectionOperation>(
      std::static_pointer_cast<ns::Operation>(shared_from_this()));
}

std::string APURLConnectionOperation::description() const {
  std::lock_guard lock(lock_);
  return ns::format("<%@: %p, state: %@, cancelled: %@ request: %@, response: %@>", className(),
                    static_cast<const void*>(this), keyPathFromOperationState(state_),
                    isCancelled() ? "YES" : "NO", urlText(request_),
                    response_ ? response_->URL().absoluteString() : std::string("(null)"));
}

// --- State

std::int16_t APURLConnectionOperation::state() const {
  std::lock_guard lock(lock_);
  return state_;
}

// Refuses a forbidden move silently, so a caller that depends on the change must read the state
// back, as finish() does. Change signals are nested around the assignment: Ready to Executing
// sends will isExecuting, will isReady, then did isReady, did isExecuting. The observer runs with
// lock_ held, so it must not wait for another thread that needs this operation.
void APURLConnectionOperation::setState(std::int16_t state) {
  std::lock_guard lock(lock_);
  if (!stateTransitionIsValid(state_, state, isCancelled())) return;
  const std::string newKey = keyPathFromOperationState(state);
  const std::string oldKey = keyPathFromOperationState(state_);
  sendChange(newKey, false);
  sendChange(oldKey, false);
  state_ = state;
  sendChange(oldKey, true);
  sendChange(newKey, true);
}

void APURLConnectionOperation::sendChange(const std::string& keyPath, bool did) {
  if (stateObserver_) stateObserver_(keyPath, did);
}

void APURLConnectionOperation::setStateObserver(
    std::function<void(const std::string&, bool)> observer) {
  std::lock_guard lock(lock_);
  stateObserver_ = std::move(observer);
}

bool APURLConnectionOperation::isPaused() const { return state() == Paused; }
bool APURLConnectionOperation::isReady() const {
  // Both conditions are needed: the base may call the operation ready while it is Paused here, and
  // a queue must not start it then.
  return state() == Ready && ns::Operation::isReady();
}
bool APURLConnectionOperation::isExecuting() const { return state() == Executing; }
bool APURLConnectionOperation::isFinished() const { return state() == Finished; }

// The name is copied into a string and the operation is held strongly because the block runs later
// on the main thread. By then the operation may have moved on, so a listener should not assume
// that its state is still the one that caused the post.
void APURLConnectionOperation::postNotification(const char* name) {
  auto op = self();
  std::string n = name;
  ns::dispatchMain([op, n] { ns::NotificationCenter::defaultCenter()->post(n, op); });
}

// --- Start, finish, cancel, pause

void APURLConnectionOperation::start() {
  std::lock_guard lock(lock_);
  // Makes a repeated start harmless: once the first call has set Executing, later calls return
  // here. The same check turns away a paused operation, which has to go through resume().
  if (state_ != Ready) return;
  setState(Executing);
  markExecuting();
  auto op = self();
  // The connection is not made here. Until the posted block runs, the operation is Executing with
  // no connection, a case that cancelConnection() handles on its own.
  networkRequestThread()->post([op] { op->operationDidStart(); });
}

// Runs on the network thread. A cancelled operation makes no connection but still posts its start
// notification before finishing with the cancelled error, so listeners see a start before the
// finish.
void APURLConnectionOperation::operationDidStart() {
  {
    std::lock_guard lock(lock_);
    if (!isCancelled()) {
      // The connection is created unstarted, scheduled on this thread's loop, and started last, so
      // that its events arrive on the network thread. Holding the lock over these steps means
      // connection_ is already set when the first event checks it with isStale().
      connection_ = ns::UrlConnection::connectionWithRequest(request_, self(), false);
      connection_->scheduleInRunLoop(ns::RunLoop::current());
      outputStream();  // made before the first byte arrives
      connection_->start();
    }
  }
  postNotification(APNetworkingOperationDidStartNotification);
  if (isCancelled()) {
    setError(cancelledError());
    finish();
  }
}

// Ends the operation: the state first, then the notification, then the base class. Results and
// error must be stored before this call, because whoever is told of the end may read them at once.
// The base call is made after the lock has been released.
void APURLConnectionOperation::finish() {
  {
    std::lock_guard lock(lock_);
    setState(Finished);
    // setState() may have refused. If a pause slipped in before this point the state is Paused, so
    // nothing is reported and the operation can still be resumed.
    if (state_ != Finished) return;
  }
  postNotification(APNetworkingOperationDidFinishNotification);
  ns::Operation::finish();
}

ns::ErrorPtr APURLConnectionOperation::cancelledError() const {
  return ns::makeUrlError(ns::kUrlErrorCancelled, urlText(request_));
}

void APURLConnectionOperation::cancel() {
  std::lock_guard lock(lock_);
  // A second cancel, or one after the end, does nothing, so the observer hears of isCancelled at
  // most once through this method.
  if (isFinished() || isCancelled()) return;
  sendChange("isCancelled", false);
  ns::Operation::cancel();
  sendChange("isCancelled", true);
  // Only a started load has a connection to stop; one not yet started finishes when its queue
  // starts it.
  if (state_ != Ready) {
    // Stopping the connection is left to the network thread, where its events are also handled.
    // The block holds the operation strongly, so it stays alive until the cancel has been carried
    // out.
    auto op = self();
    networkRequestThread()->post([op] { op->cancelConnection(); });
  }
}

// Ends the load with the cancelled URL error by one of three routes: through the failure event if
// there is a connection, directly if none was made yet, or by way of Ready if paused. It is also
// called when an upload body cannot be replayed, and then isCancelled() can still be false.
void APURLConnectionOperation::cancelConnection() {
  ns::ErrorPtr error;
  ns::UrlConnectionPtr connection;
  {
    std::lock_guard lock(lock_);
    // The load may have completed between the post in cancel() and this call; its result and error
    // are then left as they are.
    if (state_ == Finished) return;
    error = cancelledError();
    setError(error);
    connection = connection_;
  }
  if (connection) {
    // The connection is stopped before the failure is reported. connection_ still points to it, so
    // connectionDidFailWithError() does not take it for stale and goes on to finish().
    connection->cancel();
    connectionDidFailWithError(*connection, error);
  } else if (state() == Executing) {
    // Cancelled between start and the connection being made.
    finish();
  } else if (state() == Paused) {
    // A paused load has no connection left to fail; without this it would hold its queue's slot
    // and never report. Ready may finish once cancelled, so it goes that way.
    setState(Ready);
    finish();
  }
}

// A paused operation dropped its connection, whose cancel runs later on the network thread:
// events that connection had already queued (a lost connection, a last chunk) must not reach the
// operation, or they would end or corrupt the resumed load.
bool APURLConnectionOperation::isStale(const ns::UrlConnection& connection) const {
  // Also true once connection_ has been reset after the end of a load, so late events are dropped
  // then too.
  return connection_.get() != &connection;
}

// Works from Ready or Executing. The running connection is detached at once by clearing
// connection_, while its actual cancel runs later on the network thread. The posted block captures
// the connection itself, because the member is empty by the time it runs. The base class is not
// told of an end, so the completion block does not run.
void APURLConnectionOperation::pause() {
  std::lock_guard lock(lock_);
  if (state_ == Paused || state_ == Finished || isCancelled()) return;
  if (state_ == Executing) {
    auto connection = connection_;
    if (connection) networkRequestThread()->post([connection] { connection->cancel(); });
    connection_.reset();
    postNotification(APNetworkingOperationDidFinishNotification);
  }
  setState(Paused);
}

void APURLConnectionOperation::resume() {
  std::lock_guard lock(lock_);
  if (state_ != Paused) return;
  // Paused can lead only to Ready, and start() accepts only Ready, so both steps are needed. The
  // lock spans them so that no other thread can pause or start the operation in between.
  setState(Ready);
  start();
}

void APURLConnectionOperation::setCompletionBlock(std::function<void()> block) {
  std::lock_guard lock(lock_);
  // The base runs the block once and then drops it.
  ns::Operation::setCompletionBlock(std::move(block));
}

// --- Accessors

ns::UrlRequest APURLConnectionOperation::request() const {
  std::lock_guard lock(lock_);
  return request_;
}
void APURLConnectionOperation::setRequest(ns::UrlRequest request) {
  std::lock_guard lock(lock_);
  // The request is read when operationDidStart() makes a connection, so one set while the
  // operation is paused is used by the load that resume() starts.
  request_ = std::move(request);
}
ns::UrlResponsePtr APURLConnectionOperation::response() const {
  std::lock_guard lock(lock_);
  return response_;
}
ns::ErrorPtr APURLConnectionOperation::error() {
  std::lock_guard lock(lock_);
  return error_;
}
void APURLConnectionOperation::setError(ns::ErrorPtr error) {
  std::lock_guard lock(lock_);
  error_ = std::move(error);
}
std::optional<ns::Data> APURLConnectionOperation::responseData() const {
  std::lock_guard lock(lock_);
  return responseData_;
}

std::string APURLConnectionOperation::responseStringEncoding() {
  std::lock_guard lock(lock_);
  // The first answer is kept for good. Asked before a response has arrived it settles on utf-8, so
  // callers should wait for the response, as responseString() does.
  if (!responseStringEncoding_) {
    std::string name = "utf-8";
    if (response_ && response_->textEncodingName()) {
      const std::string& candidate = *response_->textEncodingName();
      // A name the converter does not know decodes nothing, not even empty text.
      if (ns::icu::decodeText(std::string_view(), candidate)) name = candidate;
    }
    responseStringEncoding_ = name;
  }
  return *responseStringEncoding_;
}

std::optional<std::string> APURLConnectionOperation::responseString() {
  std::lock_guard lock(lock_);
  // Stays empty until the load has finished, since responseData_ is set only then or by decoding
  // an archive. Decoded text is cached, but a failed decode leaves nothing cached and is tried
  // again on the next call.
  if (!responseString_ && response_ && responseData_) {
    std::string_view bytes(reinterpret_cast<const char*>(responseData_->data()),
                           responseData_->size());
    responseString_ = ns::icu::decodeText(bytes, responseStringEncoding());
  }
  return responseString_;
}

std::set<std::string> APURLConnectionOperation::runLoopModes() const {
  std::lock_guard lock(lock_);
  return runLoopModes_;
}
void APURLConnectionOperation::setRunLoopModes(std::set<std::string> modes) {
  std::lock_guard lock(lock_);
  runLoopModes_ = std::move(modes);
}
std::shared_ptr<ns::OutputStream> APURLConnectionOperation::outputStream() {
  std::lock_guard lock(lock_);
  // Made on first use, so a caller who sets no stream gets the body in memory, and one who sets a
  // file stream beforehand never has the memory stream created.
  if (!outputStream_) outputStream_ = ns::OutputStream::outputStreamToMemory();
  return outputStream_;
}
void APURLConnectionOperation::setOutputStream(std::shared_ptr<ns::OutputStream> stream) {
  std::lock_guard lock(lock_);
  // Setting the same stream again must return early, or the stream in use would be closed and its
  // offset reset. Setting null is allowed: the next outputStream() call creates a memory stream.
  if (stream == outputStream_) return;
  if (outputStream_) outputStream_->close();
  outputStream_ = std::move(stream);
  outputStreamOffset_ = 0;
}
std::uint64_t APURLConnectionOperation::outputStreamOffset() const {
  std::lock_guard lock(lock_);
  return outputStreamOffset_;
}
std::shared_ptr<ns::InputStream> APURLConnectionOperation::inputStream() const {
  std::lock_guard lock(lock_);
  // The body stream lives inside the request, so setRequest() replaces it as well.
  return request_.HTTPBodyStream();
}
void APURLConnectionOperation::setInputStream(std::shared_ptr<ns::InputStream> stream) {
  std::lock_guard lock(lock_);
  request_.setHTTPBodyStream(std::move(stream));
}
bool APURLConnectionOperation::allowsInvalidSSLCertificate() const {
  std::lock_guard lock(lock_);
  return allowsInvalidSSLCertificate_;
}
void APURLConnectionOperation::setAllowsInvalidSSLCertificate(bool allows) {
  std::lock_guard lock(lock_);
  allowsInvalidSSLCertificate_ = allows;
}
bool APURLConnectionOperation::shouldUseCredentialStorage() const {
  std::lock_guard lock(lock_);
  return shouldUseCredentialStorage_;
}
void APURLConnectionOperation::setShouldUseCredentialStorage(bool use) {
  std::lock_guard lock(lock_);
  shouldUseCredentialStorage_ = use;
}
APURLConnectionOperationSSLPinningMode APURLConnectionOperation::SSLPinningMode() const {
  std::lock_guard lock(lock_);
  return pinningMode_;
}
void APURLConnectionOperation::setSSLPinningMode(APURLConnectionOperationSSLPinningMode mode) {
  std::lock_guard lock(lock_);
  pinningMode_ = mode;
}
ns::UrlCredentialPtr APURLConnectionOperation::credential() const {
  std::lock_guard lock(lock_);
  return credential_;
}
void APURLConnectionOperation::setCredential(ns::UrlCredentialPtr credential) {
  std::lock_guard lock(lock_);
  credential_ = std::move(credential);
}
ns::Value APURLConnectionOperation::userInfo() const {
  std::lock_guard lock(lock_);
  return userInfo_;
}
void APURLConnectionOperation::setUserInfo(ns::Value userInfo) {
  std::lock_guard lock(lock_);
  userInfo_ = std::move(userInfo);
}
void APURLConnectionOperation::setUploadProgressBlock(ProgressBlock block) {
  std::lock_guard lock(lock_);
  uploadProgress_ = std::move(block);
}
void APURLConnectionOperation::setDownloadProgressBlock(ProgressBlock block) {
  std::lock_guard lock(lock_);
  downloadProgress_ = std::move(block);
}
// A block set here takes over the whole decision: the stored credential and the pinning mode are
// not consulted, and the block itself has to answer the sender.
void APURLConnectionOperation::setWillSendRequestForAuthenticationChallengeBlock(
    AuthenticationChallengeBlock block) {
  std::lock_guard lock(lock_);
  authenticationChallenge_ = std::move(block);
}
void APURLConnectionOperation::setRedirectResponseBlock(RedirectResponseBlock block) {
  std::lock_guard lock(lock_);
  redirectResponse_ = std::move(block);
}
void APURLConnectionOperation::setCacheResponseBlock(CacheResponseBlock block) {
  std::lock_guard lock(lock_);
  cacheResponse_ = std::move(block);
}

void APURLConnectionOperation::setShouldExecuteAsBackgroundTaskWithExpirationHandler(
    std::function<void()> handler) {
  std::lock_guard lock(lock_);
  // One background task at a time; a further call is ignored, including its handler. After expiry
  // the identifier is invalid again and a new task may be requested.
  if (backgroundTaskIdentifier_ != ui::Application::BackgroundTaskInvalid) return;
  auto app = ui::Application::sharedApplication();
  if (!app) return;
  // The application keeps the handler, so it holds the operation weakly.
  std::weak_ptr<APURLConnectionOperation> weak = self();
  backgroundTaskIdentifier_ = app->beginBackgroundTaskWithExpirationHandler([weak, handler] {
    // The caller's handler runs first, while the operation is not yet cancelled by this block. It
    // is captured strongly, so a handler that itself owns the operation would undo the weak
    // reference above.
    if (handler) handler();
    auto op = weak.lock();
    // If the operation is already gone, its destructor has ended the task and nothing is left to
    // do.
    if (!op) return;
    op->cancel();
    std::uint64_t identifier;
    {
      std::lock_guard lock(op->lock_);
      // Taking the identifier and marking it invalid in one locked step ensures that the task is
      // not ended a second time by the destructor. The lock is released before the application is
      // called.
      identifier =
          std::exchange(op->backgroundTaskIdentifier_, ui::Application::BackgroundTaskInvalid);
    }
    if (identifier != ui::Application::BackgroundTaskInvalid)
      ui::Application::sharedApplication()->endBackgroundTask(identifier);
  });
}

std::uint64_t APURLConnectionOperation::backgroundTaskIdentifier() const {
  std::lock_guard lock(lock_);
  return backgroundTaskIdentifier_;
}

// The hook that gives copy() the right type: a subclass overrides it to create its own class, and
// copy() then fills in the shared settings.
std::shared_ptr<APURLConnectionOperation> APURLConnectionOperation::makeCopy(
    const ns::UrlRequest& request) const {
  return std::make_shared<APURLConnectionOperation>(request);
}

// Gives a fresh operation for the same request, with the blocks and the certificate flag carried
// over. Response, error, progress count and completion block are not copied, and neither are the
// credential and pinning mode, so set those on the copy if it needs them. Only this object's lock
// is taken, as nobody else can see the new one yet.
std::shared_ptr<APURLConnectionOperation> APURLConnectionOperation::copy() const {
  std::lock_guard lock(lock_);
  auto op = makeCopy(request_);
  op->uploadProgress_ = uploadProgress_;
  op->downloadProgress_ = downloadProgress_;
  op->authenticationChallenge_ = authenticationChallenge_;
  op->redirectResponse_ = redirectResponse_;
  op->cacheResponse_ = cacheResponse_;
  op->allowsInvalidSSLCertificate_ = allowsInvalidSSLCertificate_;
  return op;
}

// --- Pinning material

const std::vector<ns::Data>& APURLConnectionOperation::pinnedCertificates() {
  static const auto& certificates = ns::processWide<std::vector<ns::Data>>([] {
    std::vector<ns::Data> out;
    auto bundle = ns::Bundle::mainBundle();
    if (!bundle) return out;
    for (const auto& path : bundle->pathsForResourcesOfType("cer", "")) {
      if (auto data = ns::FileManager::defaultManager().contentsAtPath(path))
        out.push_back(std::move(*data));
    }
    return out;
  }());
  return certificates;
}

// Derived from pinnedCertificates(), skipping entries that yield no key, so positions in the two
// lists need not correspond: three files of which one cannot be parsed give three byte blobs but
// at most two keys. The trust object is used here only as the means of getting at the public key.
const std::vector<sec::KeyPtr>& APURLConnectionOperation::pinnedPublicKeys() {
  static const auto& keys = ns::processWide<std::vector<sec::KeyPtr>>([] {
    std::vector<sec::KeyPtr> out;
    for (const auto& data : pinnedCertificates()) {
      auto certificate = sec::Certificate::createWithData(data);
      if (!certificate) continue;
      auto trust =
          sec::Trust::createWithCertificates({certificate}, {sec::Policy::createBasicX509()});
      if (!trust) continue;
      trust->evaluate();
      if (auto key = trust->copyPublicKey()) out.push_back(key);
    }
    return out;
  }());
  return keys;
}

// --- Connection events

std::optional<ns::UrlRequest> APURLConnectionOperation::connectionWillSendRequest(
    ns::UrlConnection& connection, const ns::UrlRequest& request,
    const ns::UrlResponsePtr& redirectResponse) {
  // The block is copied out under the lock and called after its release, so it may use the
  // operation freely or take its time without holding up other threads. The other events treat
  // their blocks in the same way.
  RedirectResponseBlock block;
  {
    std::lock_guard lock(lock_);
    block = redirectResponse_;
  }
  if (block) return block(connection, request, redirectResponse);
  return request;
}

void APURLConnectionOperation::connectionWillSendRequestForAuthenticationChallenge(
    ns::UrlConnection& connection, const ns::UrlAuthenticationChallengePtr& challenge,
    ns::UrlAuthenticationChallengeSender& sender) {
  AuthenticationChallengeBlock block;
  APURLConnectionOperationSSLPinningMode mode;
  bool allowsInvalid;
  ns::UrlCredentialPtr credential;
  {
    std::lock_guard lock(lock_);
    block = authenticationChallenge_;
    mode = pinningMode_;
    allowsInvalid = allowsInvalidSSLCertificate_;
    credential = credential_;
  }
  if (block) {
    block(connection, challenge, sender);
    return;
  }
  const auto& space = challenge->protectionSpace();
  // The stored credential is offered only on the first attempt. Once it has failed, the load goes
  // on without one instead of sending the same rejected credential again.
  if (space.authenticationMethod() != ns::kAuthenticationMethodServerTrust) {
    if (challenge->previousFailureCount() == 0 && credential)
      sender.useCredential(credential);
    else
      sender.continueWithoutCredential();
    return;
  }

  const sec::TrustPtr& trust = space.serverTrust();
  // Starts as a refusal, so a challenge that carries no trust object ends in the cancel below.
  bool accept = false;
  if (trust) {
    switch (mode) {
      case APSSLPinningModeNone:
        accept = allowsInvalid || sec::isTrusted(trust->evaluate());
        break;
      case APSSLPinningModePublicKey:
        for (std::size_t i = 0; i < trust->certificateCount() && !accept; ++i) {
          auto single = sec::Trust::createWithCertificates({trust->certificateAtIndex(i)},
                                                           {sec::Policy::createBasicX509()});
          if (!single) continue;
          single->evaluate();
          auto key = single->copyPublicKey();
          if (!key) continue;
          for (const auto& pinned : pinnedPublicKeys())
            if (pinned && key->equals(*pinned)) accept = true;
        }
        break;
      case APSSLPinningModeCertificate:
        for (std::size_t i = 0; i < trust->certificateCount() && !accept; ++i) {
          ns::Data der = trust->certificateAtIndex(i)->copyData();
          for (const auto& pinned : pinnedCertificates())
            if (pinned == der) accept = true;
        }
        break;
    }
  }
  if (accept)
    sender.useCredential(ns::UrlCredential::credentialForTrust(trust));
  else
    sender.cancelAuthenticationChallenge();
}

bool APURLConnectionOperation::connectionShouldUseCredentialStorage(ns::UrlConnection&) {
  return shouldUseCredentialStorage();
}

// A body stream that has been partly read cannot be sent again, so the connection is given a copy
// of the original. With no stream, or one that cannot be copied, the load is ended with the
// cancelled error.
std::shared_ptr<ns::InputStream> APURLConnectionOperation::connectionNeedNewBodyStream(
    ns::UrlConnection&, const ns::UrlRequest&) {
  std::shared_ptr<ns::InputStream> original = inputStream();
  if (auto copy = original ? original->copyStream() : nullptr) return copy;
  cancelConnection();
  return nullptr;
}

ns::CachedUrlResponsePtr APURLConnectionOperation::connectionWillCacheResponse(
    ns::UrlConnection& connection, const ns::CachedUrlResponsePtr& proposed) {
  CacheResponseBlock block;
  {
    std::lock_guard lock(lock_);
    block = cacheResponse_;
  }
  // A caller's block decides even for a cancelled operation. Without one, a cancelled load returns
  // null so that its response is not cached.
  if (block) return block(connection, proposed);
  return isCancelled() ? nullptr : proposed;
}

void APURLConnectionOperation::connectionDidReceiveResponse(ns::UrlConnection& connection,
                                                            const ns::UrlResponsePtr& response) {
  std::lock_guard lock(lock_);
  if (isStale(connection)) return;
  response_ = response;
  // The stream is opened here, before any body data is written to it. The nested call takes lock_
  // a second time.
  outputStream()->open();
}

void APURLConnectionOperation::connectionDidReceiveData(ns::UrlConnection& connection,
                                                        const ns::Data& data) {
  ProgressBlock block;
  // Stays -1 when no response has been stored, which tells the progress block that the length is
  // unknown.
  std::int64_t expected = -1;
  {
    std::lock_guard lock(lock_);
    if (isStale(connection)) return;
    auto stream = outputStream();
    // A stream that reports no room (a caller's file stream on a full disk) drops the chunk;
    // the in-memory stream always has room.
    if (!data.empty() && stream->hasSpaceAvailable()) {
      long written = stream->write(data.data(), data.size());
      if (written > 0) outputStreamOffset_ += static_cast<std::uint64_t>(written);
    }
    // Block and expected length are captured together with the chunk, so a block replaced later
    // does not receive this chunk's progress.
    block = downloadProgress_;
    if (response_) expected = response_->expectedContentLength();
  }
  auto op = self();
  const auto length = static_cast<std::int64_t>(data.size());
  ns::dispatchMain([op, block, length, expected] {
    // The total is advanced on the main thread even without a block, so it grows in delivery
    // order: chunks of 1000 and 500 bytes report 1000 and then 1500, as fetch_add returns the old
    // value. It counts bytes received, whereas outputStreamOffset_ counts bytes the stream
    // accepted.
    const std::int64_t total = op->totalBytesRead_.fetch_add(length) + length;
    if (block) block(static_cast<std::uint64_t>(length), total, expected);
  });
}

void APURLConnectionOperation::connectionDidSendBodyData(ns::UrlConnection&,
                                                         std::int64_t bytesWritten,
                                                         std::int64_t totalBytesWritten,
                                                         std::int64_t totalBytesExpectedToWrite) {
  ProgressBlock block;
  {
    std::lock_guard lock(lock_);
    block = uploadProgress_;
  }
  // No count is kept for uploads, as the connection supplies the totals, so without a block there
  // is nothing to post.
  if (!block) return;
  ns::dispatchMain([block, bytesWritten, totalBytesWritten, totalBytesExpectedToWrite] {
    block(static_cast<std::uint64_t>(bytesWritten), totalBytesWritten, totalBytesExpectedToWrite);
  });
}

void APURLConnectionOperation::connectionDidFinishLoading(ns::UrlConnection& connection) {
  // finish() can lead an owner to drop its last reference, so this one keeps the object alive to
  // the end of the method. It is declared before the final lock and therefore released after it,
  // so the mutex is unlocked before the object can go away.
  auto keep = self();
  {
    std::lock_guard lock(lock_);
    if (isStale(connection)) return;
    auto stream = outputStream();
    // The bytes are taken before the stream is closed and stored before finish(), so a completion
    // block already finds responseData() filled.
    responseData_ = stream->dataWrittenToMemory();
    stream->close();
  }
  finish();
  std::lock_guard lock(lock_);
  // Cleared only after finish(), and from here on any further event of this connection counts as
  // stale.
  connection_.reset();
}

// Reached from the connection itself and from cancelConnection(). The error is stored before
// finish() so that it can be read as soon as the end is reported. responseData_ is not set here,
// so a partial body does not show up as a result.
void APURLConnectionOperation::connectionDidFailWithError(ns::UrlConnection& connection,
                                                          const ns::ErrorPtr& error) {
  auto keep = self();
  {
    std::lock_guard lock(lock_);
    if (isStale(connection)) return;
    error_ = error;
    outputStream()->close();
  }
  finish();
  std::lock_guard lock(lock_);
  connection_.reset();
}

// --- Archiving

void APURLConnectionOperation::encodeWithCoder(ns::KeyedArchiver& coder) const {
  auto* self = const_cast<APURLConnectionOperation*>(this);
  // Archiving has a side effect: a running load is paused and stays so until resume() is called. A
  // finished or cancelled operation is left as it is.
  self->pause();
  std::lock_guard lock(lock_);
  std::int16_t state = state_;
  // A connection cannot be archived, so a load under way is stored as Ready and starts from the
  // beginning after decoding. This also covers a cancelled load that pause() left Executing.
  if (state == Executing || state == Paused) state = Ready;
  coder.encodeObject(encodeRequest(request_), "request");
  coder.encodeInt(state, "state");
  coder.encodeBool(isCancelled(), "isCancelled");
  coder.encodeObject(encodeResponse(response_), "response");
  coder.encodeObject(encodeError(error_), "error");
  if (responseData_) coder.encodeObject(ns::Value(*responseData_), "responseData");
  coder.encodeInt64(totalBytesRead_.load(), "totalBytesRead");
  coder.encodeBool(allowsInvalidSSLCertificate_, "allowsInvalidSSLCertificate");
}

// Without a URL string there is no request to rebuild and the result is empty. The other keys are
// optional, and a missing method, timeout or body leaves the new request's own value in place.
std::optional<ns::UrlRequest> APURLConnectionOperation::decodedRequest(ns::KeyedUnarchiver& coder) {
  ns::Value dict = coder.decodeObjectForKey("request");
  const std::string* url = dict["url"].asString();
  if (!url) return std::nullopt;
  ns::UrlRequest request(ns::Url::URLWithString(*url));
  if (const std::string* method = dict["method"].asString()) request.setHTTPMethod(*method);
  request.setAllHTTPHeaderFields(decodeHeaders(dict["headers"]));
  if (dict["timeout"].isNumber()) request.setTimeoutInterval(dict["timeout"].doubleValue());
  if (const ns::Data* body = dict["body"].asData()) request.setHTTPBody(*body);
  return request;
}

void APURLConnectionOperation::decodeFields(ns::KeyedUnarchiver& coder) {
  std::lock_guard lock(lock_);
  // Through the table while still ready and not cancelled: a stored "finished" is refused.
  setState(static_cast<std::int16_t>(coder.decodeIntegerForKey("state")));
  // Has to come after setState(): once cancelled, the table would let Ready go to Finished and a
  // stored finished state would be accepted. The base method is called directly, so no observer is
  // signalled and nothing is posted to the network thread.
  if (coder.decodeBoolForKey("isCancelled")) ns::Operation::cancel();
  response_ = decodeResponse(coder.decodeObjectForKey("response"));
  error_ = decodeError(coder.decodeObjectForKey("error"));
  ns::Value data = coder.decodeObjectForKey("responseData");
  if (const ns::Data* bytes = data.asData()) responseData_ = *bytes;
  totalBytesRead_ = coder.decodeInt64ForKey("totalBytesRead");
  allowsInvalidSSLCertificate_ = coder.decodeBoolForKey("allowsInvalidSSLCertificate");
}

std::shared_ptr<APURLConnectionOperation> APURLConnectionOperation::initWithCoder(
    ns::KeyedUnarchiver& coder) {
  return decodeAs<APURLConnectionOperation>(coder);
}

namespace {
// The constant exists for its initialiser, which registers the class with the unarchiver while
// statics are being set up. The string is the name the class is registered under, so changing it
// affects archives that refer to the old one.
const bool registered = [] {
  ns::KeyedUnarchiver::registerClass<APURLConnectionOperation>("APURLConnectionOperation");
  return true;
}();
}  // namespace
