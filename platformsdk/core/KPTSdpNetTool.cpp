/*
 * Sends a POST or GET through one shared HTTP session manager and drops the task argument from its
 * callbacks, so callers see just the reply object or the error. PostWithURLString turns a path
 * into a whole URL and hands over to requestWithURLString, which picks the verb. Both work on the
 * same session, so the content types set up in sharedTool apply to each request made through it.
 */
#include "platformsdk/core/KPTSdpNetTool.h"

#include <mutex>

#include "httpclient/SDPURLResponseSerialization.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platformsdk/core/TQApi.h"

// The instance sits behind a heap pointer that is not deleted, so a callback late in process exit
// still finds a live tool.
std::shared_ptr<KPTSdpNetTool> KPTSdpNetTool::sharedTool() {
  static std::once_flag once;
  static std::shared_ptr<KPTSdpNetTool>* instance = nullptr;
  std::call_once(once, [] {
    auto tool = SDPHTTPSessionManager::create<KPTSdpNetTool>(nullptr);
    if (auto serializer = tool->responseSerializer()) {
      // The set is copied, extended and written back, which keeps the types already accepted.
      auto types = serializer->acceptableContentTypes.value_or(std::set<std::string>{});
      types.insert("text/html");
      serializer->acceptableContentTypes = std::move(types);
    }
    // Assigned last, so callers get the tool with its serializer already set up.
    instance = new std::shared_ptr<KPTSdpNetTool>(std::move(tool));
  });
  return *instance;
}

void KPTSdpNetTool::PostWithURLString(const std::string& path, const ns::Value& parameters,
                                      Success success, Failure failure) {
  requestWithURLString(TQApi::url(path), parameters, 0, std::move(success),
                       [failure = std::move(failure)](const ns::ErrorPtr& error) {
                         ns::log(ns::format("error = %@", ns::Value(error)));
                         if (failure) failure(error);
                       });
}

void KPTSdpNetTool::requestWithURLString(std::string_view URLString, const ns::Value& parameters,
                                         long method, Success success, Failure failure) {
  SDPHTTPSessionManager::Success onSuccess = [success = std::move(success)](
                                                 const ns::UrlSessionTaskPtr&,
                                                 const ns::Value& responseObject) {
    if (success) success(responseObject);
  };
  // The branches exclude each other, so the blocks are moved from once at most.
  if (method == 0) {
    POST(URLString, parameters, SDPProgressBlock(), std::move(onSuccess),
         SDPHTTPSessionManager::Failure([failure = std::move(failure)](const ns::UrlSessionTaskPtr&,
                                                                       const ns::ErrorPtr& error) {
           ns::log(ns::format("error = %@", ns::Value(error)));
           if (failure) failure(error);
         }));
  } else if (method == 1) {
    GET(URLString, parameters, SDPProgressBlock(), std::move(onSuccess),
        SDPHTTPSessionManager::Failure([failure = std::move(failure)](const ns::UrlSessionTaskPtr&,
                                                                      const ns::ErrorPtr& error) {
          ns::log(ns::format("%@", ns::Value(error)));
          if (failure) failure(error);
        }));
  }
}
