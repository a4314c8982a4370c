/*
 * Sends the SDK's POST requests through one operation queue and works out the two base addresses
 * they go to. The addresses are process-wide state behind one mutex: a setter fills one,
 * reloadConfiguration empties both, and the next URL lookup fills what is still empty from the
 * bundled file or the built-in default. A post without a URL asks for the gateway address first,
 * then builds the request, wraps the caller's callbacks and queues the operation.
 */
#include "paylane/pay/APayNetwork.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <mutex>

#include "paylane/pay/http/APJSONRequestOperation.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/Url.h"
#include "platform/net/UrlResponse.h"

namespace {

// Guards both addresses below. It is not recursive, so code that holds it must not call the
// setters or the URL getters, which lock it themselves.
std::mutex gUrlMutex;
// Live for the process: requests still read them while the process exits.
std::optional<std::string>& gGatewayBase = ns::processWide<std::optional<std::string>>();
std::optional<std::string>& gLogBase = ns::processWide<std::optional<std::string>>();

// This machine only: "localhost", an IPv4 address in 127.0.0.0/8 or the IPv6 ::1, each read as
// an address, so a name that merely begins with "127." is not taken for one. `host` is lower case.
bool isLoopbackHost(std::string host) {
  if (host == "localhost") return true;
  // A URL writes an IPv6 literal in brackets, which inet_pton does not accept: "[::1]" has to
  // become "::1" first.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// A base address from the bundle, without its trailing slashes, or nullopt. Replies carry the
// gateway's key and commands, which only the transport protects: the address must be https,
// and plain http is taken only for this machine (the local world and tests).
std::optional<std::string> baseUrlFrom(const ns::Value& value, const char* key) {
  // A key that is not there gives nullopt without a log line; only a value that is present and
  // refused is logged.
  if (value.isNil()) return std::nullopt;
  const std::string* text = value.asString();
  // A value that is not text is described just for the log line; its url stays empty, so it is
  // refused below.
  std::string base = text ? *text : ns::describe(value);
  while (!base.empty() && base.back() == '/') base.pop_back();
  auto url = text ? ns::Url::URLWithString(base) : std::nullopt;
  std::string scheme = url ? url->scheme() : "";
  std::string host = url ? url->host() : "";
  // Only these copies are lowered for the comparison; the returned base keeps the spelling of the
  // file.
  for (std::string* part : {&scheme, &host}) {
    for (char& c : *part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (!host.empty() && (scheme == "https" || (scheme == "http" && isLoopbackHost(host)))) {
    return base;
  }
  ns::log(std::string(APayNetwork::kConfigFolder) + "/" + APayNetwork::kConfigName + ".json: " +
          key + " \"" + base + "\" refused: the payment gateway and log host are reached over " +
          "https only (plain http only on this machine)");
  return std::nullopt;
}

// Fills what no caller set from the configuration file; call with gUrlMutex held.
void loadConfiguration() {
  // Once both addresses are known the file is not read again, so the getters can call this for
  // each request.
  if (gGatewayBase && gLogBase) return;
  ns::Value config;
  if (auto bundle = ns::Bundle::mainBundle()) {
    if (auto path = bundle->pathForResource(APayNetwork::kConfigName, "json",
                                            APayNetwork::kConfigFolder)) {
      if (auto data = ns::FileManager::defaultManager().contentsAtPath(*path)) {
        config = ns::JSONSerialization::JSONObjectWithData(*data);
      }
    }
  }
  if (!gGatewayBase) {
    // A refused address ends at the default just as an absent one does. The outcome is stored, so
    // a refusal is logged once until the configuration is reloaded.
    gGatewayBase = baseUrlFrom(config["gatewayBaseUrl"], "gatewayBaseUrl")
                       .value_or(APayNetwork::kDefaultGatewayBaseUrl);
  }
  if (!gLogBase) {
    gLogBase =
        baseUrlFrom(config["logBaseUrl"], "logBaseUrl").value_or(APayNetwork::kDefaultLogBaseUrl);
  }
}

}  // namespace

std::shared_ptr<APayNetwork> APayNetwork::defaultClient() {
  // The static is initialised once, even with concurrent first calls, so callers share one client
  // and one queue.
  static const auto& client =
      ns::processWide<std::shared_ptr<APayNetwork>>(std::make_shared<APayNetwork>());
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

void APayNetwork::reloadConfiguration() {
  std::lock_guard lock(gUrlMutex);
  gGatewayBase.reset();
  gLogBase.reset();
}

std::string APayNetwork::defaultGatewayUrl() {
  // The lock covers both the load and the read: a reload on another thread cannot empty the
  // optional before it is dereferenced.
  std::lock_guard lock(gUrlMutex);
  loadConfiguration();
  return *gGatewayBase + "/mgw.htm";
}

std::string APayNetwork::logUrl() {
  std::lock_guard lock(gUrlMutex);
  loadConfiguration();
  return *gLogBase + "/sdklog.do";
}

ns::UrlRequest APayNetwork::requestWithUrl(const std::string& url, const ns::Dictionary& headerDict,
                                           const std::optional<ns::Data>& paramData) {
  ns::UrlRequest request = ns::UrlRequest::requestWithURL(url);
  request.setHTTPMethod("POST");
  request.setTimeoutInterval(30);
  request.setValue("application/octet-stream", "Content-Type");
  if (paramData) request.setHTTPBody(*paramData);
  // Caller headers are set after the fixed Content-Type, and a nil value sends no header.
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
  // The address is fixed here, when the request is queued; a later setter call affects later
  // requests only.
  ns::UrlRequest request = requestWithUrl(url ? *url : defaultGatewayUrl(), headerDict, paramData);
  auto operation = APJSONRequestOperation::JSONRequestOperationWithRequest(
      request,
      [success](const ns::UrlRequest&, const ns::UrlResponsePtr& response,
                const std::optional<ns::Data>& body) {
        ns::HttpHeaders headers;
        // A response that is not HTTP leaves the headers empty, but success still runs with the
        // body.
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
