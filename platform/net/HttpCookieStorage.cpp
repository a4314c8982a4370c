#include "platform/net/HttpCookieStorage.h"

namespace ns {

std::shared_ptr<HttpCookieStorage> HttpCookieStorage::sharedHTTPCookieStorage() {
  static std::shared_ptr<HttpCookieStorage> storage = std::make_shared<HttpCookieStorage>();
  return storage;
}

}  // namespace ns
