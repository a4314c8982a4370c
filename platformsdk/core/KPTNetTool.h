// The platform server's oldest front end, on a URL connection of its own: POST of the scrambled
// JSON body (Content-Type "text/html", 10 s, local cache data ignored) to a whole URL; the reply,
// a gzip member of plain (not scrambled) JSON, goes to the success block, a transport failure to
// the failure block, on the run loop that started the request. Each request calls exactly one of
// its own blocks once, with the whole reply, so overlapping requests never trade answers. Nothing
// in the SDK calls it: the screens use NetWorkManager and KPTSdpNetTool.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class KPTNetTool : public ns::Object {
 public:
  using Success = std::function<void(const ns::Value& reply)>;
  using Failure = std::function<void(const ns::ErrorPtr& error)>;

  static constexpr double kDefaultTimeout = 10;

  // The process-wide instance, made on first use; distroyInstance lets it go (requests under way
  // still answer) and the next sharedInstance makes a new one.
  static std::shared_ptr<KPTNetTool> sharedInstance();
  static void distroyInstance();
  std::string className() const override { return "KPTNetTool"; }

  // A reply that is not a gzip member of JSON reaches the success block as nil.
  void POST(std::string_view URLString, const ns::Value& parameters, Success success,
            Failure failure);

  // The blocks of the last request sent.
  Success successBlock;
  Failure failureBlock;

  // Seconds without progress before a request fails (10 unless changed).
  double timeoutInterval() const { return timeout_.load(); }
  void setTimeoutInterval(double seconds) { timeout_.store(seconds); }

 private:
  std::atomic<double> timeout_{kDefaultTimeout};
};
