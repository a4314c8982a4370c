/*
 * Specializes the HTTP operation for JSON replies, with its own accepted codes and types and a hop
 * to a processing queue before success is reported. The body is handed on as raw bytes; no parsing
 * takes place here. Completion checks error(), fetches responseJSON() on the processing queue,
 * checks error() again and then delivers to the success or failure queue. The class-wide sets have
 * a lock separate from the HTTP class's, and the two are never held together here.
 */
#include "paylane/pay/http/APJSONRequestOperation.h"
#include "platform/foundation/ProcessWide.h"

namespace {

std::mutex& jsonSettingsLock() {
  static auto* lock = new std::mutex();
  return *lock;
}

// Codes added to this class alone; types of this class (nullopt: the built-in set).
std::optional<APStatusCodeSet>& jsonStatusCodes() {
  static auto* codes = new std::optional<APStatusCodeSet>();
  return *codes;
}
std::optional<APContentTypeSet>& jsonContentTypes() {
  static auto* types = new std::optional<APContentTypeSet>();
  return *types;
}

const APContentTypeSet& builtInTypes() {
  static const auto& types = ns::processWide<APContentTypeSet>(APContentTypeSet{
      "application/json", "text/json", "text/javascript", "text/html", "application/octet-stream",
      "text/plain"});
  return types;
}

}  // namespace

std::shared_ptr<APJSONRequestOperation> APJSONRequestOperation::JSONRequestOperationWithRequest(
    const ns::UrlRequest& request, RequestSuccess success, RequestFailure failure) {
  auto op = std::make_shared<APJSONRequestOperation>(request);
  op->setCompletionBlockWithSuccess(
      [success](const std::shared_ptr<APJSONRequestOperation>& o,
                const std::optional<ns::Data>& json) {
        if (success) success(o->request(), o->response(), json);
      },
      [failure](const std::shared_ptr<APHTTPRequestOperation>& o, const ns::ErrorPtr& error) {
        if (!failure) return;
        // The cast holds because op was created as this class above. The failure callback thus
        // also gets the body of a rejected reply, if there is one.
        auto json = std::static_pointer_cast<APJSONRequestOperation>(o)->responseJSON();
        failure(o->request(), o->response(), error, json);
      });
  return op;
}

// Until codes are added to this class it follows the HTTP class's set, including later additions
// there. The inner scope releases this class's lock before the other one is taken.
std::optional<APStatusCodeSet> APJSONRequestOperation::acceptableStatusCodes() {
  {
    std::lock_guard lock(jsonSettingsLock());
    if (jsonStatusCodes()) return *jsonStatusCodes();
  }
  return APHTTPRequestOperation::acceptableStatusCodes();
}

void APJSONRequestOperation::addAcceptableStatusCodes(const APStatusCodeSet& codes) {
  // The first addition copies the inherited set: adding 304 to 200 to 299 stores 201 codes. From
  // then on, additions to the HTTP class no longer reach this one. The getter locks by itself, so
  // it runs before the lock below.
  auto current = acceptableStatusCodes().value_or(APStatusCodeSet());
  current.insert(codes.begin(), codes.end());
  std::lock_guard lock(jsonSettingsLock());
  jsonStatusCodes() = std::move(current);
}

std::optional<APContentTypeSet> APJSONRequestOperation::acceptableContentTypes() {
  std::lock_guard lock(jsonSettingsLock());
  return jsonContentTypes() ? *jsonContentTypes() : builtInTypes();
}

void APJSONRequestOperation::addAcceptableContentTypes(const APContentTypeSet& types) {
  // Seeding from the getter keeps the built-in types when the first type is added.
  auto current = acceptableContentTypes().value_or(APContentTypeSet());
  current.insert(types.begin(), types.end());
  std::lock_guard lock(jsonSettingsLock());
  jsonContentTypes() = std::move(current);
}

void APJSONRequestOperation::resetAcceptableForTesting() {
  std::lock_guard lock(jsonSettingsLock());
  jsonStatusCodes().reset();
  jsonContentTypes().reset();
}

bool APJSONRequestOperation::canProcessRequest(const ns::UrlRequest& request) {
  if (request.URL() && request.URL()->pathExtension() == "json") return true;
  auto named = contentTypesFromAcceptHeader(request);
  auto acceptable = acceptableContentTypes();
  if (!named || !acceptable) return false;
  for (const auto& type : *named)
    if (acceptable->count(type)) return true;
  return false;
}

ns::DispatchQueuePtr APJSONRequestOperation::processingQueue() {
  // Created once on first use and never deleted, so the operations share one queue. It is
  // concurrent, so one reply need not wait for another.
  static auto* queue = new ns::DispatchQueuePtr(ns::DispatchQueue::create(
      "com.talvorine.networking.json-request.processing", ns::DispatchQueue::Kind::Concurrent));
  return *queue;
}

std::optional<APStatusCodeSet> APJSONRequestOperation::classAcceptableStatusCodes() const {
  return acceptableStatusCodes();
}
std::optional<APContentTypeSet> APJSONRequestOperation::classAcceptableContentTypes() const {
  return acceptableContentTypes();
}

// Before the operation finishes this returns nullopt and leaves the flag unset, so a later call
// tries again. The first call after finishing, with no JSONError_, takes the body once; an empty
// body stays nullopt.
std::optional<ns::Data> APJSONRequestOperation::responseJSON() {
  std::lock_guard lock(lock_);
  if (!responseJSONMade_ && isFinished() && !JSONError_) {
    responseJSONMade_ = true;
    auto body = responseData();
    if (body && !body->empty()) responseJSON_ = std::move(body);
  }
  return responseJSON_;
}

ns::ErrorPtr APJSONRequestOperation::error() {
  std::lock_guard lock(lock_);
  // An error recorded for the JSON comes before the HTTP and connection errors.
  if (JSONError_) return JSONError_;
  return APHTTPRequestOperation::error();
}

void APJSONRequestOperation::setCompletionBlockWithSuccess(JSONSuccess success, Failure failure) {
  // Weak for the same reason as in the HTTP class: the operation holds this block.
  std::weak_ptr<APJSONRequestOperation> weak =
      std::static_pointer_cast<APJSONRequestOperation>(self());
  setCompletionBlock([weak, success, failure] {
    auto op = weak.lock();
    if (!op) return;
    // A failed operation skips the processing queue and reports straight away.
    if (auto error = op->error()) {
      if (failure)
        deliver(op->failureCallbackQueue(), [op, failure, error] { failure(op, error); });
      return;
    }
    // The queued block holds op strongly, so the operation survives until its body has been
    // fetched.
    processingQueue()->async([op, success, failure] {
      auto json = op->responseJSON();
      // Asked again after responseJSON(), so that an error present by then goes to the failure
      // callback and not to success.
      if (auto error = op->error()) {
        if (failure)
          deliver(op->failureCallbackQueue(), [op, failure, error] { failure(op, error); });
      } else if (success) {
        deliver(op->successCallbackQueue(), [op, success, json] { success(op, json); });
      }
    });
  });
}

std::shared_ptr<APURLConnectionOperation> APJSONRequestOperation::makeCopy(
    const ns::UrlRequest& request) const {
  return std::make_shared<APJSONRequestOperation>(request);
}

std::shared_ptr<APJSONRequestOperation> APJSONRequestOperation::initWithCoder(
    ns::KeyedUnarchiver& coder) {
  return decodeAs<APJSONRequestOperation>(coder);
}

namespace {
// Runs the registration at static initialization, under this class's own name, so archives of it
// are decoded as this type.
const bool jsonRegisteredForArchives = [] {
  ns::KeyedUnarchiver::registerClass<APJSONRequestOperation>("APJSONRequestOperation");
  return true;
}();
}  // namespace
