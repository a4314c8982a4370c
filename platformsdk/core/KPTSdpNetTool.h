// The platform server's plain front end: form-encoded parameters out, plain JSON back, through
// the HTTP client's form request serializer and JSON response serializer (which also accepts
// "text/html" here). Exactly one block runs, on the main queue; an unknown method runs none.
// Not the scrambled front end (see NetWorkManager).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "httpclient/SDPHTTPSessionManager.h"

class KPTSdpNetTool : public SDPHTTPSessionManager {
 public:
  using Success = std::function<void(const ns::Value& responseObject)>;
  using Failure = std::function<void(const ns::ErrorPtr& error)>;

  static std::shared_ptr<KPTSdpNetTool> sharedTool();
  std::string className() const override { return "KPTSdpNetTool"; }

  // POST of the path behind the API base.
  void PostWithURLString(const std::string& path, const ns::Value& parameters, Success success,
                         Failure failure);
  // A whole URL; method 0 POST, 1 GET, anything else sends nothing and calls no block.
  void requestWithURLString(std::string_view URLString, const ns::Value& parameters, long method,
                            Success success, Failure failure);
};
