#include "platform/net/UrlRequest.h"

namespace ns {

UrlRequest UrlRequest::requestWithURL(std::string_view urlText) {
  return UrlRequest(Url::URLWithString(urlText));
}

}  // namespace ns
