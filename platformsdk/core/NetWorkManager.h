// The platform server's main front end: sends a parameter dictionary as a scrambled body (see
// DecodeGzipBase64) with a 10 s timeout and hands the decoded reply to the success block, or the
// transport error to the failure block, on the main queue. Any reply that carries a body takes the
// success road, whatever its status; an undecodable body, or one that is not a JSON object,
// arrives as nil. Not a retry or cache layer: each request calls exactly one block once.
// Requests that may move money use PostMoneyURL, which tells a readable answer from none.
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

  // The process-wide instance, made on first use; distroyInstance lets it go (requests under way
  // still answer) and the next sharedInstance makes a new one.
  static std::shared_ptr<NetWorkManager> sharedInstance();
  static void distroyInstance();
  std::string className() const override { return "NetWorkManager"; }

  // The path behind the API base.
  void PostCouponURL(const std::string& path, const ns::Value& parameters, Success success,
                     Failure failure);
  // A whole URL.
  void POST(std::string_view URLString, const ns::Value& parameters, Success success,
            Failure failure);

  // For a request that may move money, whose caller must tell "no" from "not known". `answered`
  // gets only a readable answer: a 2xx status whose body decodes to an object. `notSent` gets the
  // errors that prove no byte of the request left the device (no address, no host, no connection,
  // no network, no secure channel, no task could be made). `unknown` gets everything else (cut,
  // timed out, a reply that is not HTTP, a 3xx, 4xx or 5xx status whatever its body, a body that
  // does not decode): the server may have acted on it. A 3xx is never followed.
  void PostMoneyURL(const std::string& path, const ns::Value& parameters, Success answered,
                    Failure notSent, Failure unknown);
  // Whether no byte of a failed request provably left the device.
  static bool neverSent(const ns::ErrorPtr& error);

  // Seconds without progress before a request fails (10 unless changed).
  double timeoutInterval() const { return timeout_.load(); }
  void setTimeoutInterval(double seconds) { timeout_.store(seconds); }

 private:
  using Completion = std::function<void(const ns::UrlResponsePtr& response,
                                        const ns::Value& responseObject, const ns::ErrorPtr&)>;
  // Sends the scrambled body; `completion` runs once on the main queue. A request that cannot be
  // made completes with an error and no response.
  void send(std::string_view URLString, const ns::Value& parameters, bool followRedirects,
            Completion completion);

  std::atomic<double> timeout_{kDefaultTimeout};
};
