// One exchange with the game SDK server: a GET or a form-encoded POST whose answer must be JSON.
// Exactly one of its two callbacks runs (on the thread that started it) unless it was cancelled.
// The running connection keeps the request alive, so callers may drop it at once. Not a retry
// mechanism (see SRequestCacheManager) and not an envelope reader (see SHttpEntityBase).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gamesdk/SError.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ns {
class UrlConnection;
}

class SRequest;
using SRequestPtr = std::shared_ptr<SRequest>;
using SRequestSuccess = std::function<void(const SRequestPtr& request, const ns::Value& json)>;
using SRequestFailure = std::function<void(const SRequestPtr& request, const SErrorPtr& error)>;

class SRequest : public ns::Object {
 public:
  enum Method : unsigned long { GET = 0, POST = 1 };
  static constexpr double kTimeoutInterval = 30.0;
  // Tests: the time-out of requests created from now on (0 gives kTimeoutInterval back), so a
  // reply slower than it is seen without waiting half a minute.
  static void setTimeoutIntervalForTesting(double seconds);
  static double defaultTimeoutInterval();

  SRequest();
  // initWithHttpMethod:URL:params:success:failure:
  SRequest(unsigned long method, std::string url, ns::Dictionary params, SRequestSuccess success,
           SRequestFailure failure);
  ~SRequest() override;
  std::string className() const override { return "SRequest"; }

  unsigned long method() const { return method_; }
  void setMethod(unsigned long method) { method_ = method; }
  const std::string& url() const { return url_; }
  void setUrl(std::string url) { url_ = std::move(url); }
  const ns::Dictionary& params() const { return params_; }
  void setParams(ns::Dictionary params) { params_ = std::move(params); }
  const SRequestSuccess& success() const { return success_; }
  void setSuccess(SRequestSuccess success) { success_ = std::move(success); }
  const SRequestFailure& failure() const { return failure_; }
  void setFailure(SRequestFailure failure) { failure_ = std::move(failure); }
  double timeoutInterval() const { return timeoutInterval_; }
  void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
  const std::shared_ptr<ns::UrlConnection>& connection() const { return connection_; }
  const ns::Data& receiveData() const { return receiveData_; }
  // The HTTP status of the last answer's head (0 before one came). Callers that must tell an
  // answer from an error page read it: the JSON rule alone takes any status.
  int statusCode() const { return statusCode_; }
  // The exchange failed before any byte of the request left the device, on any hop (no network, a
  // host that does not resolve or refuses the connection, an unusable address, a failed TLS
  // handshake, a cancel before sending): the server cannot have acted on it. Any other failure
  // may come after a server took the request.
  bool failedBeforeSending() const { return failedBeforeSending_; }
  // The same rule on a platform error (ns::urlErrorBeforeSending).
  static bool isBeforeSending(const ns::Error& error);

  // True by default. Off, a 3xx answer is taken as the answer instead of being followed (an order:
  // where a redirect leads must not speak for the server that took it). Read when a redirect
  // comes, which is on this thread's run loop after the turn that started the request: it may be
  // set just after a helper started it.
  bool followsRedirects() const { return followsRedirects_; }
  void setFollowsRedirects(bool on) { followsRedirects_ = on; }

  // Builds the platform request and starts it on the current thread's run loop.
  void asyncExecute();
  // Stops the running exchange; nothing is delivered afterwards.
  void cancel();
  void cancelAndCleanCallback();

  // "k=v&k=v" in the dictionary's order, values encoded, keys as they are; "" for none.
  static std::string dic2HttpStr(const ns::Dictionary& params);
  // Every UTF-8 byte except A-Z a-z 0-9 - . _ ~ as "%XX".
  static std::string urlEncoded(const std::string& value);

  // How many times this request (or the one it resends) has gone out; resends carry it on.
  unsigned long tries() const { return tries_; }
  void setTries(unsigned long tries) { tries_ = tries; }

 private:
  struct Delegate;
  void didReceiveResponse(int statusCode);
  void didReceiveData(const ns::Data& data);
  void didFinishLoading();
  void didFail(const ns::Error& error);

  unsigned long method_ = GET;
  std::string url_;
  ns::Dictionary params_;
  SRequestSuccess success_;
  SRequestFailure failure_;
  double timeoutInterval_;
  std::shared_ptr<ns::UrlConnection> connection_;
  ns::Data receiveData_;
  int statusCode_ = 0;
  bool failedBeforeSending_ = false;
  bool followsRedirects_ = true;
  unsigned long tries_ = 0;
};
