/*
 * Creates the shared jar on the first call and keeps it in a static, so later calls return the
 * same one.
 */
#include "platform/net/HttpCookieStorage.h"

#include "platform/foundation/ProcessWide.h"

namespace ns {

std::shared_ptr<HttpCookieStorage> HttpCookieStorage::sharedHTTPCookieStorage() {
  static const auto& storage =
      processWide<std::shared_ptr<HttpCookieStorage>>(std::make_shared<HttpCookieStorage>());
  return storage;
}

}  // namespace ns
