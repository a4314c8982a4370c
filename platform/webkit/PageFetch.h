// A page load the engine cannot make itself (a method other than GET, or a request body):
// fetched through our URL loading with the view's user agent (unless the request names one), then
// handed to the engine as bytes with the request's address as base. The completion runs on the
// main loop unless the fetch was dropped first.
// Internal to platform/webkit.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/net/UrlRequest.h"
#include "platform/net/UrlResponse.h"

namespace wk {

class PageFetch {
 public:
  // `response` is what the server answered (nullptr when nothing came); `baseUrl` its final
  // address, or the request's.
  using Completion = std::function<void(const std::string& body, const std::string& baseUrl,
                                        const ns::UrlResponsePtr& response, const ns::ErrorPtr& error)>;

  static bool needsFetch(const ns::UrlRequest& request);
  static std::unique_ptr<PageFetch> start(const ns::UrlRequest& request, const std::string& userAgent,
                                          Completion completion);
  ~PageFetch();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace wk
