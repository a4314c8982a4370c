#include "paylane/pay/APayNetwork.h"

#include <mutex>

#include "paylane/pay/http/APJSONRequestOperation.h"
#include "platform/net/UrlResponse.h"

namespace {

std::mutex gUrlMutex;
std::string gGatewayBase = "https://mobilegw.paylane.com";
std::string gLogBase = "https://mdap.paylane.com";

}  // namespace

std::shared_ptr<APayNetwork> APayNetwork::defaultClient() {
  static const std::shared_ptr<APayNetwork> client = std::make_shared<APayNetwork>();
  return client;
}

APayNetwork::APayNetwork() : operationQueue_(ns::OperationQueue::create()) {}

void APayNetwork::setGatewayBaseUrl(std::string baseUrl) {
  std::lock_guard lock(gUrlMutex);
  gGatewayBase = std::move(baseUrl);
}

void APayNetwork::setLogBaseUrl(std::string baseUrl) {
  std::lock_guard lock(gUrlMutex);
  gLogBase = std::move(baseUrl);
}

std::string APayNetwork::defaultGatewayUrl() {
  std::lock_guard lock(gUrlMutex);
  return gGatewayBase + "/mgw.htm";
}

std::string APayNetwork::logUrl() {
  std::lock_guard lock(gUrlMutex);
  return gLogBase + "/sdklog.do";
}

ns::UrlRequest APayNetwork::requestWithUrl(const std::string& url, const ns::Dictionary& headerDict,
                                           const std::optional<ns::Data>& paramData) {
  ns::UrlRequest request = ns::UrlRequest::requestWithURL(url);
  request.setHTTPMethod("POST");
  request.setTimeoutInterval(30);
  request.setValue("application/octet-stream", "Content-Type");
  if (paramData) request.setHTTPBody(*paramData);
  for (const auto& [name, value] : headerDict) {
    if (value.isNil()) continue;
    request.setValue(value.stringValue(), name);
  }
  return request;
}

void APayNetwork::postWithUrl(const std::optional<std::string>& url,
                              const ns::Dictionary& headerDict,
                              const std::optional<ns::Data>& paramData, Success success,
                              Failure failure) {
  ns::UrlRequest request = requestWithUrl(url ? *url : defaultGatewayUrl(), headerDict, paramData);
  auto operation = APJSONRequestOperation::JSONRequestOperationWithRequest(
      request,
      [success](const ns::UrlRequest&, const ns::UrlResponsePtr& response,
                const std::optional<ns::Data>& body) {
        ns::HttpHeaders headers;
        if (auto http = std::dynamic_pointer_cast<const ns::HttpUrlResponse>(response)) {
          headers = http->allHeaderFields();
        }
        if (success) success(body, headers);
      },
      [failure](const ns::UrlRequest&, const ns::UrlResponsePtr&, const ns::ErrorPtr& error,
                const std::optional<ns::Data>&) {
        if (failure) failure(error);
      });
  operationQueue_->addOperation(operation);
}
