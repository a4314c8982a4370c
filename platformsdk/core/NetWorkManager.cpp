#include "platformsdk/core/NetWorkManager.h"

#include <mutex>
#include <set>

#include "httpclient/SDPURLRequestSerialization.h"
#include "httpclient/SDPURLResponseSerialization.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/net/UrlError.h"
#include "platform/net/UrlResponse.h"
#include "platformsdk/core/DecodeGzipBase64.h"
#include "platformsdk/core/TQApi.h"

namespace {

// Marks the error of a request whose task could not be made: it never left the device.
constexpr const char* kNetWorkManagerNoTaskKey = "TQRequestHadNoTask";

std::mutex& networkManagerLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::shared_ptr<NetWorkManager>& networkManagerSlot() {
  static auto* slot = new std::shared_ptr<NetWorkManager>;
  return *slot;
}

}  // namespace

std::shared_ptr<NetWorkManager> NetWorkManager::sharedInstance() {
  std::lock_guard lock(networkManagerLock());
  auto& slot = networkManagerSlot();
  if (!slot) {
    auto manager = SDPURLSessionManager::create<NetWorkManager>();
    auto serializer = SDPHTTPResponseSerializer::serializer();
    serializer->acceptableContentTypes = std::set<std::string>{
        "application/json", "text/html", "text/json", "text/javascript", "text/plain"};
    manager->setResponseSerializer(serializer);
    slot = std::move(manager);
  }
  return slot;
}

void NetWorkManager::distroyInstance() {
  std::shared_ptr<NetWorkManager> gone;
  std::lock_guard lock(networkManagerLock());
  gone = std::move(networkManagerSlot());
}

void NetWorkManager::PostCouponURL(const std::string& path, const ns::Value& parameters,
                                   Success success, Failure failure) {
  POST(TQApi::url(path), parameters, std::move(success), std::move(failure));
}

void NetWorkManager::POST(std::string_view URLString, const ns::Value& parameters, Success success,
                          Failure failure) {
  send(URLString, parameters, true,
       [success = std::move(success), failure = std::move(failure)](
           const ns::UrlResponsePtr&, const ns::Value& responseObject, const ns::ErrorPtr& error) {
         // Only the presence of body data decides: a refused status with a body is still read.
         if (const ns::Data* data = responseObject.asData()) {
           ns::Value reply = DecodeGzipBase64::decodingJSON(*data);
           // Callers read envelopes: anything but an object counts as no reply.
           if (!reply.isDictionary()) reply = ns::Value();
           if (success) success(reply);
         } else if (failure) {
           failure(error);
         }
       });
}

bool NetWorkManager::neverSent(const ns::ErrorPtr& error) {
  if (!error || error->domain() != ns::URLErrorDomain) return false;
  return error->userInfo().objectForKey(kNetWorkManagerNoTaskKey).boolValue() ||
         ns::urlErrorBeforeSending(*error);
}

void NetWorkManager::PostMoneyURL(const std::string& path, const ns::Value& parameters,
                                  Success answered, Failure notSent, Failure unknown) {
  const std::string url = TQApi::url(path);
  // Not followed: a 3xx from the server that had the request is itself the answer (unknown), so
  // a refusal from wherever it points never reads as the server's word.
  send(url, parameters, false,
       [url, answered = std::move(answered), notSent = std::move(notSent),
        unknown = std::move(unknown)](const ns::UrlResponsePtr& response,
                                      const ns::Value& responseObject, const ns::ErrorPtr& error) {
         const ns::Data* data = responseObject.asData();
         if (!data) {
           if (neverSent(error)) {
             if (notSent) notSent(error);
           } else {
             ns::log(ns::format("支付请求无应答，结果未知: %@", ns::Value(url)));
             if (unknown) unknown(error);
           }
           return;
         }
         auto http = std::dynamic_pointer_cast<const ns::HttpUrlResponse>(response);
         const int status = http ? http->statusCode() : 0;
         ns::Value reply = DecodeGzipBase64::decodingJSON(*data);
         // A server that failed with an error status may have acted before it failed; a body that
         // does not open says nothing either way.
         if (status < 200 || status > 299 || !reply.isDictionary()) {
           ns::log(ns::format("支付请求的应答不可读（HTTP %d），结果未知: %@", status, ns::Value(url)));
           if (unknown)
             unknown(error ? error
                           : ns::makeUrlError(ns::kUrlErrorCannotDecodeContentData, url));
           return;
         }
         if (answered) answered(reply);
       });
}

void NetWorkManager::send(std::string_view URLString, const ns::Value& parameters,
                          bool followRedirects, Completion completion) {
  // Parameters that cannot be serialised (logged by the codec) go out with no body.
  auto body = DecodeGzipBase64::codingJSON(parameters);
  ns::ErrorPtr error;
  auto request = SDPHTTPRequestSerializer::serializer()->requestWithMethod("POST", URLString,
                                                                           ns::Value(), &error);
  if (!request) {
    // An address the client cannot use is a failure the caller must hear of, not silence.
    if (!error) {
      error =
          ns::makeUrlError(ns::kUrlErrorBadURL, std::string(URLString), ns::UrlSending::NotSent);
    }
    ns::dispatchMain([completion, error] {
      if (completion) completion(nullptr, ns::Value(), error);
    });
    return;
  }
  request->setTimeoutInterval(timeoutInterval());
  request->setValue(std::string("text/html"), "Content-Type");
  request->setHTTPBody(body);
  request->setFollowsRedirects(followRedirects);
  auto task = dataTaskWithRequest(*request, nullptr, nullptr, completion);
  if (!task) {
    // The session is no longer usable: the request stays on the device.
    auto error = ns::Error::errorWithDomain(
        "NSURLErrorDomain", ns::kUrlErrorCancelled,
        ns::Dictionary{{kNetWorkManagerNoTaskKey, ns::Value(true)},
                       {ns::URLErrorFailingURLStringErrorKey, ns::Value(std::string(URLString))}});
    ns::dispatchMain([completion, error] {
      if (completion) completion(nullptr, ns::Value(), error);
    });
    return;
  }
  task->resume();
}
