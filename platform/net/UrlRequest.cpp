/*
 * Defines the request's construction, copying and destruction in one place. A copy shares the body
 * stream object with its source, since just the pointer is copied, so reading one request's stream
 * uses up the other's.
 */
#include "platform/net/UrlRequest.h"

namespace ns {

UrlRequest::UrlRequest() = default;
UrlRequest::UrlRequest(std::optional<Url> url, UrlRequestCachePolicy cachePolicy,
                       double timeoutInterval)
    : url_(std::move(url)), cachePolicy_(cachePolicy), timeoutInterval_(timeoutInterval) {}
UrlRequest::UrlRequest(const UrlRequest& other) = default;
UrlRequest::UrlRequest(UrlRequest&& other) noexcept = default;
UrlRequest& UrlRequest::operator=(const UrlRequest& other) = default;
UrlRequest& UrlRequest::operator=(UrlRequest&& other) noexcept = default;
UrlRequest::~UrlRequest() = default;

UrlRequest UrlRequest::requestWithURL(std::string_view urlText) {
  return UrlRequest(Url::URLWithString(urlText));
}

}  // namespace ns
