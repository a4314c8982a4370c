/*
 * Decides whether a finished response counts as success and routes the outcome to the caller's
 * blocks. Completion asks error(), which first judges status code and content type through
 * HTTPError() and then falls back to the connection's own error. The judgement goes through
 * virtual accessors, so a subclass brings its own accepted sets. Class-wide sets sit behind
 * settingsLock(), while state of a single operation sits behind lock_. Pausing rewrites the
 * request so that a later resume asks for the remaining bytes.
 */
#include "paylane/pay/http/APHTTPRequestOperation.h"

#include "paylane/pay/http/APJSONRequestOperation.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/TextUtils.h"

namespace {

// Guards both class-wide sets below. It is never deleted, so it can still be locked during static
// destruction.
std::mutex& settingsLock() {
  static auto* lock = new std::mutex();
  return *lock;
}

APStatusCodeSet successCodes() {
  APStatusCodeSet codes;
  for (long c = 200; c < 300; ++c) codes.insert(c);
  return codes;
}

// Additions made through addAcceptable...; nullopt: the built-in set.
std::optional<APStatusCodeSet>& httpStatusCodes() {
  static auto* codes = new std::optional<APStatusCodeSet>();
  return *codes;
}
std::optional<APContentTypeSet>& httpContentTypeAdditions() {
  static auto* types = new std::optional<APContentTypeSet>();
  return *types;
}

std::string localized(const std::string& format) {
  auto bundle = ns::Bundle::mainBundle();
  return bundle ? bundle->localizedStringForKey(format, format, "TLNetworking") : format;
}

// The set as "%@" shows it.
std::string contentTypeText(const std::optional<APContentTypeSet>& types) {
  if (!types) return "(null)";
  std::string out;
  for (const auto& t : *types) out += (out.empty() ? "" : ", ") + t;
  return "{(" + out + ")}";
}

std::string trim(std::string_view text) {
  const char* space = " \t\r\n";
  std::size_t start = text.find_first_not_of(space);
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(space);
  return std::string(text.substr(start, end - start + 1));
}

}  // namespace

// The set is sorted, so each run is found by advancing while the next code is exactly one higher.
// For {200, 201, 202, 304} the first run ends at 202 and the text becomes "200-202,304". An empty
// set gives an empty string.
std::string APStringFromIndexSet(const APStatusCodeSet& codes) {
  std::string out;
  auto it = codes.begin();
  while (it != codes.end()) {
    long first = *it, last = *it;
    for (++it; it != codes.end() && *it == last + 1; ++it) last = *it;
    if (!out.empty()) out += ",";
    out += first == last ? ns::format("%lu", first) : ns::format("%lu-%lu", first, last);
  }
  return out;
}

std::optional<APStatusCodeSet> APHTTPRequestOperation::acceptableStatusCodes() {
  std::lock_guard lock(settingsLock());
  return httpStatusCodes() ? *httpStatusCodes() : successCodes();
}

void APHTTPRequestOperation::addAcceptableStatusCodes(const APStatusCodeSet& codes) {
  // Starts from the effective set, so a first addition of 304 yields 200 to 299 plus 304. The call
  // takes settingsLock() itself, and a std::mutex cannot be locked twice by one thread, so it must
  // come before the lock below.
  auto current = acceptableStatusCodes().value_or(APStatusCodeSet());
  current.insert(codes.begin(), codes.end());
  std::lock_guard lock(settingsLock());
  httpStatusCodes() = std::move(current);
}

std::optional<APContentTypeSet> APHTTPRequestOperation::acceptableContentTypes() {
  std::lock_guard lock(settingsLock());
  return httpContentTypeAdditions();
}

void APHTTPRequestOperation::addAcceptableContentTypes(const APContentTypeSet& types) {
  std::lock_guard lock(settingsLock());
  // The union with "any" is "any": adding types never narrows what is accepted.
  if (!httpContentTypeAdditions()) return;
  httpContentTypeAdditions()->insert(types.begin(), types.end());
}

void APHTTPRequestOperation::resetAcceptableForTesting() {
  {
    std::lock_guard lock(settingsLock());
    httpStatusCodes().reset();
    httpContentTypeAdditions().reset();
  }
  // Called after the block above has released settingsLock(), because the other class takes a lock
  // of its own.
  APJSONRequestOperation::resetAcceptableForTesting();
}

bool APHTTPRequestOperation::canProcessRequest(const ns::UrlRequest&) { return true; }

// Splits at commas, cuts parameters after ";" and trims: "text/html;q=0.8, application/json" gives
// the two bare types. Case is kept and wildcards stay plain text. A header that is present but
// empty gives an empty set, not nullopt.
std::optional<APContentTypeSet> APHTTPRequestOperation::contentTypesFromAcceptHeader(
    const ns::UrlRequest& request) {
  auto header = request.valueForHTTPHeaderField("Accept");
  if (!header) return std::nullopt;
  APContentTypeSet types;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = header->find(',', start);
    std::string piece =
        header->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    piece = trim(piece.substr(0, piece.find(';')));
    if (!piece.empty()) types.insert(piece);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return types;
}

// Static functions cannot be overridden, so the checks reach the class-wide sets through these
// virtual functions.
std::optional<APStatusCodeSet> APHTTPRequestOperation::classAcceptableStatusCodes() const {
  return acceptableStatusCodes();
}
std::optional<APContentTypeSet> APHTTPRequestOperation::classAcceptableContentTypes() const {
  return acceptableContentTypes();
}

bool APHTTPRequestOperation::hasAcceptableStatusCode() const {
  auto r = response();
  if (!r) return false;
  // A response that is not HTTP has no status and is judged as 200.
  const long status = r->isHTTP() ? static_cast<const ns::HttpUrlResponse&>(*r).statusCode() : 200;
  auto codes = classAcceptableStatusCodes();
  return !codes || codes->count(status) > 0;
}

bool APHTTPRequestOperation::hasAcceptableContentType() const {
  auto r = response();
  if (!r) return false;
  // A missing MIME type is judged as application/octet-stream, so it passes only if that type is
  // accepted or any type is.
  const std::string mime = r->MIMEType().value_or("application/octet-stream");
  auto types = classAcceptableContentTypes();
  return !types || types->count(mime) > 0;
}

// error() calls this while holding lock_, so that lock must allow the same thread to take it
// again. The first error built is kept and returned from then on. Without a response there is
// nothing to judge and no error is made.
ns::ErrorPtr APHTTPRequestOperation::HTTPError() {
  std::lock_guard lock(lock_);
  auto r = response();
  if (HTTPError_ || !r) return HTTPError_;
  const bool statusOk = hasAcceptableStatusCode();
  const bool typeOk = hasAcceptableContentType();
  if (statusOk && typeOk) return nullptr;
  auto body = responseData();
  if (statusOk && (!body || body->empty())) return nullptr;  // nothing to misread

  ns::Dictionary info;
  if (auto text = responseString())
    info.setObject(ns::LocalizedRecoverySuggestionErrorKey, ns::Value(*text));
  ns::UrlRequest req = request();
  if (req.URL())
    info.setObject(ns::URLErrorFailingURLErrorKey, ns::Value(req.URL()->absoluteString()));
  info.setObject(APNetworkingOperationFailingURLRequestErrorKey,
                 ns::Value(std::make_shared<APURLRequestBox>(req)));
  info.setObject(APNetworkingOperationFailingURLResponseErrorKey,
                 ns::Value(std::const_pointer_cast<ns::UrlResponse>(r)));
  long code;
  // The status is reported first: a 404 whose type is also unacceptable gets -1011, and -1016 is
  // left for an accepted status with a wrong type.
  if (!statusOk) {
    const int status = r->isHTTP() ? static_cast<const ns::HttpUrlResponse&>(*r).statusCode() : 200;
    auto codes = classAcceptableStatusCodes();
    info.setObject(ns::LocalizedDescriptionKey,
                   ns::Value(ns::format(
                       localized("Expected status code in (%@), got %d"),
                       codes ? APStringFromIndexSet(*codes) : std::string("(null)"), status)));
    code = -1011;
  } else {
    info.setObject(ns::LocalizedDescriptionKey,
                   ns::Value(ns::format(localized("Expected content type %@, got %@"),
                                        contentTypeText(classAcceptableContentTypes()),
                                        r->MIMEType().value_or("(null)"))));
    code = -1016;
  }
  HTTPError_ = ns::Error::errorWithDomain(APNetworkingErrorDomain, code, std::move(info));
  return HTTPError_;
}

ns::ErrorPtr APHTTPRequestOperation::error() {
  std::lock_guard lock(lock_);
  // The verdict on the response takes precedence over an error from the connection.
  if (auto e = HTTPError()) return e;
  return APURLConnectionOperation::error();
}

std::string APHTTPRequestOperation::responseStringEncoding() {
  std::lock_guard lock(lock_);
  auto r = response();
  auto data = responseData();
  // An HTTP response that names no encoding is read as iso-8859-1 if its media type is text, as
  // with "text/html". Everything else is left to the base class.
  if (r && !r->textEncodingName() && data && r->isHTTP()) {
    auto contentType =
        static_cast<const ns::HttpUrlResponse&>(*r).valueForHTTPHeaderField("Content-Type");
    if (contentType) {
      std::string media = trim(contentType->substr(0, contentType->find('/')));
      if (media == "text") return "iso-8859-1";
    }
  }
  return APURLConnectionOperation::responseStringEncoding();
}

void APHTTPRequestOperation::pause() {
  {
    std::lock_guard lock(lock_);
    // Returning early keeps the request untouched when there is no transfer to pause.
    if (isPaused() || isFinished() || isCancelled()) return;
    // The in-memory stream knows its length; any other stream resumes after what was written.
    std::uint64_t offset = outputStreamOffset();
    if (auto written = outputStream()->dataWrittenToMemory()) offset = written->size();
    ns::UrlRequest req = request();
    // The open-ended range starts at the first byte not yet received: after 1500 bytes it is
    // "bytes=1500-".
    req.setValue(ns::format("bytes=%llu-", static_cast<unsigned long long>(offset)), "Range");
    if (auto r = response(); r && r->isHTTP()) {
      // With If-Range the server sends the rest only if the entity still has this tag, and
      // otherwise the whole of it, so parts of two versions are not joined.
      if (auto tag = static_cast<const ns::HttpUrlResponse&>(*r).valueForHTTPHeaderField("ETag"))
        req.setValue(*tag, "If-Range");
    }
    setRequest(std::move(req));
  }
  // The base pause runs after lock_ is released here and after the new request is set.
  APURLConnectionOperation::pause();
}

std::shared_ptr<APHTTPRequestOperation> APHTTPRequestOperation::httpSelf() {
  return std::static_pointer_cast<APHTTPRequestOperation>(self());
}

void APHTTPRequestOperation::deliver(const ns::DispatchQueuePtr& queue,
                                     std::function<void()> block) {
  if (queue)
    queue->async(std::move(block));
  else
    ns::dispatchMain(std::move(block));
}

void APHTTPRequestOperation::setCompletionBlockWithSuccess(Success success, Failure failure) {
  // The operation holds its completion block, so a strong pointer in it would form a cycle and
  // keep the operation alive. If the operation is already gone, neither callback runs.
  std::weak_ptr<APHTTPRequestOperation> weak = httpSelf();
  setCompletionBlock([weak, success, failure] {
    auto op = weak.lock();
    if (!op) return;
    if (auto error = op->error()) {
      if (failure)
        deliver(op->failureCallbackQueue(), [op, failure, error] { failure(op, error); });
    } else if (success) {
      auto data = op->responseData();
      deliver(op->successCallbackQueue(), [op, success, data] { success(op, data); });
    }
  });
}

// The queue is read when the completion block runs, so a change made before then still takes
// effect.
void APHTTPRequestOperation::setSuccessCallbackQueue(ns::DispatchQueuePtr queue) {
  std::lock_guard lock(lock_);
  successCallbackQueue_ = std::move(queue);
}
void APHTTPRequestOperation::setFailureCallbackQueue(ns::DispatchQueuePtr queue) {
  std::lock_guard lock(lock_);
  failureCallbackQueue_ = std::move(queue);
}
ns::DispatchQueuePtr APHTTPRequestOperation::successCallbackQueue() const {
  std::lock_guard lock(lock_);
  return successCallbackQueue_;
}
ns::DispatchQueuePtr APHTTPRequestOperation::failureCallbackQueue() const {
  std::lock_guard lock(lock_);
  return failureCallbackQueue_;
}

// Subclasses override this so that a copy has their own type. Only the request is passed on at
// this point.
std::shared_ptr<APURLConnectionOperation> APHTTPRequestOperation::makeCopy(
    const ns::UrlRequest& request) const {
  return std::make_shared<APHTTPRequestOperation>(request);
}

std::shared_ptr<APHTTPRequestOperation> APHTTPRequestOperation::initWithCoder(
    ns::KeyedUnarchiver& coder) {
  return decodeAs<APHTTPRequestOperation>(coder);
}

namespace {
// The constant exists to run the registration during static initialization, before an unarchiver
// meets the class name.
const bool httpRegisteredForArchives = [] {
  ns::KeyedUnarchiver::registerClass<APHTTPRequestOperation>("APHTTPRequestOperation");
  return true;
}();
}  // namespace
