/*
 * Turns a method name, a URL text and parameters into a session task. A call takes the current
 * request serializer, resolves the text against the base URL and has the serializer build the
 * request; the base class makes the task, and the handler from route picks the success or failure
 * callback. The request serializer may be swapped between calls, so its pointer sits behind a
 * mutex, while the base URL is written only during set-up. Copying and unarchiving both go through
 * create, which installs the defaults first and lets the copied or decoded pieces replace them.
 */
#include "httpclient/SDPHTTPSessionManager.h"

#include <cstdio>

#include "httpclient/SDPSecurityPolicy.h"
#include "platform/foundation/OperationQueue.h"

namespace {

using TaskHolder = std::shared_ptr<std::weak_ptr<ns::UrlSessionTask>>;

}  // namespace

// Construction only registers the class for unarchiving, once per process however many managers
// are made. Session, base URL and serializers come from setUpWithBaseURL, which create calls on
// the finished object.
SDPHTTPSessionManager::SDPHTTPSessionManager() {
  static std::once_flag once;
  std::call_once(once, [] {
    ns::KeyedUnarchiver::registerClass<SDPHTTPSessionManager>("SDPHTTPSessionManager");
  });
}

void SDPHTTPSessionManager::setUpWithBaseURL(const ns::Url* given,
                                             const ns::UrlSessionConfiguration* configuration) {
  // The base class is set up first and the serializers are put in last, so the JSON response
  // serializer is the one that stands when set-up ends. A null configuration is passed on as it
  // is.
  setUpWithSessionConfiguration(configuration);
  std::optional<ns::Url> url;
  if (given) url = *given;
  // A base URL with a path gets a trailing "/", so relative texts resolve below its last segment
  // instead of replacing it.
  if (url && !url->path().empty()) {
    // With the base path "/v1", the text "items" would resolve to "/items"; with "/v1/" it
    // resolves to "/v1/items". Appending an empty component adds just the slash, and a text that
    // already ends in one is left alone.
    std::string text = url->absoluteString();
    if (text.empty() || text.back() != '/') url = url->URLByAppendingPathComponent("");
  }
  baseURL_ = std::move(url);
  {
    // The inner block drops the lock before the call into the base class below.
    std::lock_guard lock(serializerMutex_);
    requestSerializer_ = SDPHTTPRequestSerializer::serializer();
  }
  setResponseSerializer(SDPJSONResponseSerializer::serializer());
}

std::shared_ptr<SDPHTTPRequestSerializer> SDPHTTPSessionManager::requestSerializer() const {
  // The lock covers the pointer, not the serializer behind it. The caller gets its own reference,
  // so a request being built keeps its serializer even when another thread sets a new one.
  std::lock_guard lock(serializerMutex_);
  return requestSerializer_;
}

void SDPHTTPSessionManager::setRequestSerializer(
    std::shared_ptr<SDPHTTPRequestSerializer> serializer) {
  std::lock_guard lock(serializerMutex_);
  requestSerializer_ = std::move(serializer);
}

// Null when the base class holds a serializer of some other kind, which is why copy and
// encodeWithCoder test the result before using it.
std::shared_ptr<SDPHTTPResponseSerializer> SDPHTTPSessionManager::responseSerializer() const {
  return std::dynamic_pointer_cast<SDPHTTPResponseSerializer>(
      SDPURLSessionManager::responseSerializer());
}

void SDPHTTPSessionManager::setResponseSerializer(
    std::shared_ptr<SDPHTTPResponseSerializer> serializer) {
  SDPURLSessionManager::setResponseSerializer(std::move(serializer));
}

// The result is full text, not a URL object, because the serializer's request methods take text.
// Without a base URL the text is parsed on its own.
std::string SDPHTTPSessionManager::resolve(std::string_view URLString) const {
  std::optional<ns::Url> url =
      baseURL_ ? ns::Url::URLWithString(URLString, *baseURL_) : ns::Url::URLWithString(URLString);
  // A text that is no URL goes on as it is: the request serializer reports it.
  return url ? url->absoluteString() : std::string(URLString);
}

// The callback is queued, never run inside the call that failed, so callers see one asynchronous
// pattern for early and late failures. The lambda holds copies of the callback and the error
// because the caller's locals are gone by then.
void SDPHTTPSessionManager::failLater(const Failure& failure, const ns::ErrorPtr& error) const {
  if (!failure) return;
  ns::DispatchQueuePtr queue = completionQueue();
  if (!queue) queue = ns::DispatchQueue::main();
  queue->async([failure, error] { failure(nullptr, error); });
}

// The handler has to exist before the task that is made from it, so it cannot capture the task. It
// captures a shared holder instead, which the caller fills once the task is there. The holder
// keeps a weak reference, so the handler does not keep its own task alive.
SDPCompletionHandler SDPHTTPSessionManager::route(Success success, Failure failure,
                                                  TaskHolder task) const {
  return [success = std::move(success), failure = std::move(failure), task](
             const ns::UrlResponsePtr&, const ns::Value& object, const ns::ErrorPtr& error) {
    // Gives null when the task has already been released; the callbacks must accept that.
    ns::UrlSessionTaskPtr strong = task->lock();
    // An error wins even when an object came with it. With an error and no failure callback
    // nothing is called: success is not a substitute.
    if (error) {
      if (failure) failure(strong, error);
    } else if (success) {
      success(strong, object);
    }
  };
}

ns::UrlSessionTaskPtr SDPHTTPSessionManager::dataTaskWithHTTPMethod(
    const std::string& method, std::string_view URLString, const ns::Value& parameters,
    SDPProgressBlock uploadProgress, SDPProgressBlock downloadProgress, Success success,
    Failure failure) {
  ns::ErrorPtr serializationError;
  // Taken once, so the whole request is built by one serializer even if it is replaced meanwhile.
  auto serializer = requestSerializer();
  std::optional<ns::UrlRequest> request;
  if (serializer) {
    request =
        serializer->requestWithMethod(method, resolve(URLString), parameters, &serializationError);
  }
  // Reached when the serializer refuses the request and also when no serializer is set; in the
  // latter case the error passed on is null.
  if (!request) {
    failLater(failure, serializationError);
    return nullptr;
  }
  // The holder is filled before the task is returned, and the task starts only when resumed, so
  // the outcome cannot arrive while the holder is still empty.
  auto holder = std::make_shared<std::weak_ptr<ns::UrlSessionTask>>();
  auto task = dataTaskWithRequest(*request, std::move(uploadProgress), std::move(downloadProgress),
                                  route(std::move(success), failure, holder));
  *holder = task;
  return task;
}

ns::UrlSessionTaskPtr SDPHTTPSessionManager::GET(std::string_view URLString,
                                                 const ns::Value& parameters,
                                                 SDPProgressBlock downloadProgress, Success success,
                                                 Failure failure) {
  auto task =
      dataTaskWithHTTPMethod("GET", URLString, parameters, nullptr, std::move(downloadProgress),
                             std::move(success), std::move(failure));
  // The failure for a null task is already queued by dataTaskWithHTTPMethod, so there is nothing
  // more to report here.
  if (task) task->resume();
  return task;
}

ns::UrlSessionTaskPtr SDPHTTPSessionManager::GET(std::string_view URLString,
                                                 const ns::Value& parameters, Success success,
                                                 Failure failure) {
  return GET(URLString, parameters, nullptr, std::move(success), std::move(failure));
}

ns::UrlSessionTaskPtr SDPHTTPSessionManager::HEAD(std::string_view URLString,
                                                  const ns::Value& parameters, HeadSuccess success,
                                                  Failure failure) {
  // Stays empty when the caller gave no callback, so route skips it. Wrapping an empty function
  // would look callable to route and throw when called.
  Success onSuccess;
  if (success) {
    onSuccess = [success = std::move(success)](const ns::UrlSessionTaskPtr& task,
                                               const ns::Value&) { success(task); };
  }
  auto task = dataTaskWithHTTPMethod("HEAD", URLString, parameters, nullptr, nullptr,
                                     std::move(onSuccess), std::move(failure));
  if (task) task->resume();
  return task;
}

ns::UrlSessionTaskPtr SDPHTTPSessionManager::POST(std::string_view URLString,
                                                  const ns::Value& parameters,
                                                  SDPProgressBlock uploadProgress, Success success,
                                                  Failure failure) {
  auto task = dataTaskWithHTTPMethod("POST", URLString, parameters, std::move(uploadProgress),
                                     nullptr, std::move(success), std::move(failure));
  if (task) task->resume();
  return task;
}

ns::UrlSessionTaskPtr SDPHTTPSessionManager::POST(std::string_view URLString,
                                                  const ns::Value& parameters, Success success,
                                                  Failure failure) {
  // The empty block needs its type: a bare nullptr would fit both five-argument overloads, the
  // progress one and the multipart one, and the call would be ambiguous.
  return POST(URLString, parameters, SDPProgressBlock(), std::move(success), std::move(failure));
}

// Follows the same steps as dataTaskWithHTTPMethod, but builds a multipart request and sends it as
// a streamed upload, so a change to one road usually belongs in the other too. Upload progress is
// the only progress it takes.
ns::UrlSessionTaskPtr SDPHTTPSessionManager::POST(std::string_view URLString,
                                                  const ns::Value& parameters,
                                                  const BodyBlock& constructingBodyWithBlock,
                                                  SDPProgressBlock uploadProgress, Success success,
                                                  Failure failure) {
  ns::ErrorPtr serializationError;
  auto serializer = requestSerializer();
  std::optional<ns::UrlRequest> request;
  if (serializer) {
    request = serializer->multipartFormRequestWithMethod(
        "POST", resolve(URLString), parameters, constructingBodyWithBlock, &serializationError);
  }
  if (!request) {
    failLater(failure, serializationError);
    return nullptr;
  }
  auto holder = std::make_shared<std::weak_ptr<ns::UrlSessionTask>>();
  auto task = uploadTaskWithStreamedRequest(*request, std::move(uploadProgress),
                                            route(std::move(success), failure, holder));
  *holder = task;
  if (task) task->resume();
  return task;
}

ns::UrlSessionTaskPtr SDPHTTPSessionManager::POST(std::string_view URLString,
                                                  const ns::Value& parameters,
                                                  const BodyBlock& constructingBodyWithBlock,
                                                  Success success, Failure failure) {
  // Here nullptr is unambiguous, since only one overload takes six arguments.
  return POST(URLString, parameters, constructingBodyWithBlock, nullptr, std::move(success),
              std::move(failure));
}

ns::UrlSessionTaskPtr SDPHTTPSessionManager::PUT(std::string_view URLString,
                                                 const ns::Value& parameters, Success success,
                                                 Failure failure) {
  auto task = dataTaskWithHTTPMethod("PUT", URLString, parameters, nullptr, nullptr,
                                     std::move(success), std::move(failure));
  if (task) task->resume();
  return task;
}

ns::UrlSessionTaskPtr SDPHTTPSessionManager::PATCH(std::string_view URLString,
                                                   const ns::Value& parameters, Success success,
                                                   Failure failure) {
  auto task = dataTaskWithHTTPMethod("PATCH", URLString, parameters, nullptr, nullptr,
                                     std::move(success), std::move(failure));
  if (task) task->resume();
  return task;
}

ns::UrlSessionTaskPtr SDPHTTPSessionManager::DELETE(std::string_view URLString,
                                                    const ns::Value& parameters, Success success,
                                                    Failure failure) {
  auto task = dataTaskWithHTTPMethod("DELETE", URLString, parameters, nullptr, nullptr,
                                     std::move(success), std::move(failure));
  if (task) task->resume();
  return task;
}

std::string SDPHTTPSessionManager::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  // Appended piece by piece: a chain of + starting from a literal trips a false -Wrestrict.
  std::string text = "<";
  text += className();
  text += ": ";
  text += address;
  text += ", baseURL: ";
  text += baseURL_ ? baseURL_->absoluteString() : std::string("(null)");
  text += ", session: ";
  text += session()->description();
  text += ", operationQueue: ";
  text += operationQueue()->description();
  text += ">";
  return text;
}

// The new manager gets its own session from the same configuration; tasks of this one are not
// carried over. The serializers and the policy are copied so that later changes to one manager's
// do not reach the other's. A base URL ending in "/" passes through set-up unchanged.
std::shared_ptr<SDPURLSessionManager> SDPHTTPSessionManager::copy() const {
  auto other =
      create<SDPHTTPSessionManager>(baseURL_ ? &*baseURL_ : nullptr, &session()->configuration());
  if (auto request = requestSerializer()) other->setRequestSerializer(request->copy());
  if (auto response = responseSerializer()) other->setResponseSerializer(response->copy());
  if (auto policy = securityPolicy()) other->setSecurityPolicy(policy->copy());
  return other;
}

void SDPHTTPSessionManager::encodeWithCoder(ns::KeyedArchiver& coder) const {
  SDPURLSessionManager::encodeWithCoder(coder);
  // The key is left out when there is no base URL, and decoding then finds no string and creates
  // the manager without one.
  if (baseURL_) coder.encodeObject(ns::Value(baseURL_->absoluteString()), "baseURL");
  // The base class's record already holds the whole configuration under "sessionConfiguration".
  if (auto request = requestSerializer())
    coder.encodeObject(ns::Value(request), "requestSerializer");
  if (auto response = responseSerializer())
    coder.encodeObject(ns::Value(response), "responseSerializer");
  if (auto policy = securityPolicy()) coder.encodeObject(ns::Value(policy), "securityPolicy");
}

std::shared_ptr<SDPHTTPSessionManager> SDPHTTPSessionManager::initWithCoder(
    ns::KeyedUnarchiver& coder) {
  const ns::Value urlText = coder.decodeObjectForKey("baseURL");
  const ns::Value identifierText = coder.decodeObjectForKey("identifier");
  std::optional<ns::Url> url;
  // A missing value, a value that is not a string and a text that does not parse all end the same
  // way, with no base URL.
  if (const std::string* text = urlText.asString()) url = ns::Url::URLWithString(*text);
  std::optional<ns::UrlSessionConfiguration> configuration;
  // The full configuration is preferred. Only without it does a stored identifier give a
  // background configuration, and with neither of them a null configuration goes to create.
  if (auto coded =
          coder.decodeObjectOfClass<ns::UrlSessionConfigurationCoding>("sessionConfiguration")) {
    configuration = coded->configuration;
  } else if (const std::string* identifier = identifierText.asString()) {
    configuration =
        ns::UrlSessionConfiguration::backgroundSessionConfigurationWithIdentifier(*identifier);
  }
  auto manager = create<SDPHTTPSessionManager>(url ? &*url : nullptr,
                                               configuration ? &*configuration : nullptr);
  // An archive without them (or with something else under their keys) leaves a working manager.
  if (auto request = coder.decodeObjectOfClass<SDPHTTPRequestSerializer>("requestSerializer")) {
    manager->setRequestSerializer(request);
  }
  if (auto response = coder.decodeObjectOfClass<SDPHTTPResponseSerializer>("responseSerializer")) {
    manager->setResponseSerializer(response);
  }
  if (auto policy = coder.decodeObjectOfClass<SDPSecurityPolicy>("securityPolicy")) {
    manager->setSecurityPolicy(policy);
  }
  return manager;
}
