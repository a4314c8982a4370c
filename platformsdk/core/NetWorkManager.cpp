#include "platformsdk/core/NetWorkManager.h"

#include <mutex>
#include <set>

#include "httpclient/SDPURLRequestSerialization.h"
#include "httpclient/SDPURLResponseSerialization.h"
#include "platform/foundation/Dispatch.h"
#include "platformsdk/core/DecodeGzipBase64.h"
#include "platformsdk/core/TQApi.h"

std::shared_ptr<NetWorkManager> NetWorkManager::sharedInstance() {
  static std::once_flag once;
  static std::shared_ptr<NetWorkManager>* instance = nullptr;
  std::call_once(once, [] {
    auto manager = SDPURLSessionManager::create<NetWorkManager>();
    auto serializer = SDPHTTPResponseSerializer::serializer();
    serializer->acceptableContentTypes = std::set<std::string>{
        "application/json", "text/html", "text/json", "text/javascript", "text/plain"};
    manager->setResponseSerializer(serializer);
    instance = new std::shared_ptr<NetWorkManager>(std::move(manager));
  });
  return *instance;
}

void NetWorkManager::PostCouponURL(const std::string& path, const ns::Value& parameters,
                                   Success success, Failure failure) {
  POST(TQApi::url(path), parameters, std::move(success), std::move(failure));
}

void NetWorkManager::POST(std::string_view URLString, const ns::Value& parameters, Success success,
                          Failure failure) {
  // Parameters that cannot be serialised (logged by the codec) go out with no body.
  auto body = DecodeGzipBase64::codingJSON(parameters);
  ns::ErrorPtr error;
  auto request = SDPHTTPRequestSerializer::serializer()->requestWithMethod("POST", URLString,
                                                                           ns::Value(), &error);
  if (!request) {
    // An address the client cannot use is a failure the caller must hear of, not silence.
    ns::dispatchMain([failure, error] {
      if (failure) failure(error);
    });
    return;
  }
  request->setTimeoutInterval(timeoutInterval());
  request->setValue(std::string("text/html"), "Content-Type");
  request->setHTTPBody(body);
  auto task = dataTaskWithRequest(
      *request, nullptr, nullptr,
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
  if (!task) {
    ns::dispatchMain([failure] {
      if (failure) failure(ns::Error::errorWithDomain("NSURLErrorDomain", -999));
    });
    return;
  }
  task->resume();
}
