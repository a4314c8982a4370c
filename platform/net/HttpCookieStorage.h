// The cookie jar every session and connection shares (in memory, for the process): what servers
// set is sent back to them; callers can list, add and clear cookies. Requests that turn cookie
// handling off neither send nor store any. Not persisted.
#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/net/UrlTransport.h"

namespace ns {

class HttpCookieStorage : public Object {
 public:
  static std::shared_ptr<HttpCookieStorage> sharedHTTPCookieStorage();
  std::string className() const override { return "NSHTTPCookieStorage"; }

  std::vector<HttpCookie> cookies() const { return UrlTransport::shared().cookies(); }
  void setCookie(const HttpCookie& cookie) { UrlTransport::shared().setCookie(cookie); }
  void deleteAllCookies() { UrlTransport::shared().deleteAllCookies(); }
};

}  // namespace ns
