// The payment SDK's one HTTP client for the cashier gateway and the log endpoint: every frame
// goes out as one POST through a JSON request operation on the client's queue; the raw reply
// bytes and the reply's header fields (in received order) come back on the main queue.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpHeaders.h"
#include "platform/net/UrlRequest.h"
#include "platform/uikit/View.h"

class APayLoadView;

class APayNetwork : public ns::Object {
 public:
  using Success =
      std::function<void(const std::optional<ns::Data>& body, const ns::HttpHeaders& headers)>;
  using Failure = std::function<void(const ns::ErrorPtr& error)>;

  static std::shared_ptr<APayNetwork> defaultClient();
  APayNetwork();
  std::string className() const override { return "APayNetwork"; }

  const std::shared_ptr<ns::OperationQueue>& operationQueue() const { return operationQueue_; }
  // Kept for callers that set it; no request reads them.
  std::shared_ptr<APayLoadView> loadView;
  ui::View::Ptr maskView;
  // Accepted and ignored: the gateway address is a deployment value.
  void setUrl(const std::string& url) { (void)url; }

  // nullopt url: the gateway's "/mgw.htm".
  void postWithUrl(const std::optional<std::string>& url, const ns::Dictionary& headerDict,
                   const std::optional<ns::Data>& paramData, Success success, Failure failure);
  static ns::UrlRequest requestWithUrl(const std::string& url, const ns::Dictionary& headerDict,
                                       const std::optional<ns::Data>& paramData);

  // Deployment addresses ("https://host[:port]", no trailing slash). Unless set here, they come
  // from "PaylaneConfig.json" in the main bundle's "PaylaneSDK.bundle" ("gatewayBaseUrl",
  // "logBaseUrl"), where only https addresses are taken (plain http only to this machine; any
  // other address is refused with a log line), and where that has none, from the loopback
  // gateway of the local world.
  static constexpr const char* kConfigFolder = "PaylaneSDK.bundle";
  static constexpr const char* kConfigName = "PaylaneConfig";
  static constexpr const char* kDefaultGatewayBaseUrl = "http://127.0.0.1:18780";
  static constexpr const char* kDefaultLogBaseUrl = "http://127.0.0.1:18780";
  // Forgets set addresses; the next request reads the configuration again.
  static void reloadConfiguration();
  static void setGatewayBaseUrl(std::string baseUrl);
  static void setLogBaseUrl(std::string baseUrl);
  static std::string defaultGatewayUrl();  // base + "/mgw.htm"
  static std::string logUrl();             // base + "/sdklog.do"

 private:
  std::shared_ptr<ns::OperationQueue> operationQueue_;
};
