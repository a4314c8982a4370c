// A URL request as a value: URL, method, header fields, a body (bytes or a stream), the idle
// timeout, the cache policy, the cookie flag and whether redirects are followed. Copies are
// independent. Not a loader: see UrlConnection and UrlSession.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Stream.h"
#include "platform/net/HttpHeaders.h"

namespace ns {

enum class UrlRequestCachePolicy {
  UseProtocolCachePolicy = 0,
  ReloadIgnoringLocalCacheData = 1,
  ReturnCacheDataElseLoad = 2,
  ReturnCacheDataDontLoad = 3,
};

class UrlRequest {
 public:
  static constexpr double kDefaultTimeoutInterval = 60.0;

  UrlRequest();
  explicit UrlRequest(std::optional<Url> url,
                      UrlRequestCachePolicy cachePolicy = UrlRequestCachePolicy::UseProtocolCachePolicy,
                      double timeoutInterval = kDefaultTimeoutInterval);
  // Out of line, so that users do not each compile the members' copies and destruction.
  UrlRequest(const UrlRequest& other);
  UrlRequest(UrlRequest&& other) noexcept;
  UrlRequest& operator=(const UrlRequest& other);
  UrlRequest& operator=(UrlRequest&& other) noexcept;
  ~UrlRequest();
  // A request for the URL text; a text that is no URL gives a request without URL (it fails
  // with "unsupported URL" when loaded).
  static UrlRequest requestWithURL(std::string_view urlText);

  const std::optional<Url>& URL() const { return url_; }
  void setURL(std::optional<Url> url) { url_ = std::move(url); }

  // "GET" by default; kept as given (a lower-case method goes on the wire as written).
  const std::string& HTTPMethod() const { return method_; }
  void setHTTPMethod(std::string method) { method_ = method.empty() ? "GET" : std::move(method); }

  std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const {
    return headers_.value(field);
  }
  void setValue(std::optional<std::string> value, std::string_view field) {
    headers_.set(field, std::move(value));
  }
  void addValue(std::string_view value, std::string_view field) { headers_.add(field, value); }
  const HttpHeaders& allHTTPHeaderFields() const { return headers_; }
  void setAllHTTPHeaderFields(HttpHeaders headers) { headers_ = std::move(headers); }

  // Setting a body drops a body stream and the other way round.
  const std::optional<Data>& HTTPBody() const { return body_; }
  void setHTTPBody(std::optional<Data> body) {
    body_ = std::move(body);
    if (body_) bodyStream_.reset();
  }
  const std::shared_ptr<InputStream>& HTTPBodyStream() const { return bodyStream_; }
  void setHTTPBodyStream(std::shared_ptr<InputStream> stream) {
    bodyStream_ = std::move(stream);
    if (bodyStream_) body_.reset();
  }

  // Seconds without progress before the load fails with "timed out".
  double timeoutInterval() const { return timeoutInterval_; }
  void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }

  UrlRequestCachePolicy cachePolicy() const { return cachePolicy_; }
  void setCachePolicy(UrlRequestCachePolicy policy) { cachePolicy_ = policy; }

  bool HTTPShouldHandleCookies() const { return handleCookies_; }
  void setHTTPShouldHandleCookies(bool on) { handleCookies_ = on; }

  // True by default. A request that may move money turns it off: a 3xx is then its answer, as the
  // server gave it, and the loader is not asked about a redirect (a refusal from wherever the 3xx
  // points must not stand for the word of the server that had the request).
  bool followsRedirects() const { return followsRedirects_; }
  void setFollowsRedirects(bool on) { followsRedirects_ = on; }

  // Kept for callers that set them; the transport has no use for them.
  bool HTTPShouldUsePipelining() const { return pipelining_; }
  void setHTTPShouldUsePipelining(bool on) { pipelining_ = on; }
  bool allowsCellularAccess() const { return cellular_; }
  void setAllowsCellularAccess(bool on) { cellular_ = on; }
  int networkServiceType() const { return serviceType_; }
  void setNetworkServiceType(int type) { serviceType_ = type; }

 private:
  std::optional<Url> url_;
  UrlRequestCachePolicy cachePolicy_ = UrlRequestCachePolicy::UseProtocolCachePolicy;
  double timeoutInterval_ = kDefaultTimeoutInterval;
  std::string method_ = "GET";
  HttpHeaders headers_;
  std::optional<Data> body_;
  std::shared_ptr<InputStream> bodyStream_;
  bool handleCookies_ = true;
  bool followsRedirects_ = true;
  bool pipelining_ = false;
  bool cellular_ = true;
  int serviceType_ = 0;
};

}  // namespace ns
