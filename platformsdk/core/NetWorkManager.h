// The platform server's main front end: sends a parameter dictionary as a scrambled body (see
// DecodeGzipBase64) with a 10 s timeout and hands the decoded reply to the success block, or the
// transport error to the failure block, on the main queue. Any reply that carries a body takes the
// success road, whatever its status; an undecodable body, or one that is not a JSON object,
// arrives as nil. Not a retry or cache layer: each request calls exactly one block once.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "httpclient/SDPURLSessionManager.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class NetWorkManager : public SDPURLSessionManager {
 public:
  using Success = std::function<void(const ns::Value& reply)>;
  using Failure = std::function<void(const ns::ErrorPtr& error)>;

  static constexpr double kDefaultTimeout = 10;

  static std::shared_ptr<NetWorkManager> sharedInstance();
  std::string className() const override { return "NetWorkManager"; }

  // The path behind the API base.
  void PostCouponURL(const std::string& path, const ns::Value& parameters, Success success,
                     Failure failure);
  // A whole URL.
  void POST(std::string_view URLString, const ns::Value& parameters, Success success,
            Failure failure);

  // Seconds without progress before a request fails (10 unless changed).
  double timeoutInterval() const { return timeout_.load(); }
  void setTimeoutInterval(double seconds) { timeout_.store(seconds); }

 private:
  std::atomic<double> timeout_{kDefaultTimeout};
};
