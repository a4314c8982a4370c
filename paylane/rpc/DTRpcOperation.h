// One RPC call as a URL operation: the form-encoded POST to the gateway ("operationType" and the
// percent-escaped JSON "requestData"), then, on the loading thread, the reply: ETag cache restore
// or store, the envelope check ("resultStatus" 1000 and "result"), and the result decoded into
// the method's return type, with every failure turned into an error of "DTRpcErrorDomain".
// DTRpcBaseOperation holds the envelope rules; DTRpcClient queues and waits for operations.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "paylane/rpc/DTRpcMethod.h"
#include "paylane/rpc/DTURLRequestOperation.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"

class DTRpcBaseOperation : public DTURLRequestOperation {
 public:
  using DTURLRequestOperation::DTURLRequestOperation;
  std::string className() const override { return "DTRpcBaseOperation"; }

  // The reply parsed once; nil (with the error set) for a non-200 status, an empty or
  // undecodable body (both count as no reply text), or a body that is not a JSON object. Nothing is computed while an error
  // is set.
  ns::Value responseJSON();
  // Setting the reply clears the extracted result.
  void setResponseJSON(ns::Value json);
  // The envelope's "result" when "resultStatus" is 1000; otherwise nil with the gateway's error.
  ns::Value resultJSON();
  void setResultJSON(ns::Value json);

 private:
  std::optional<ns::Value> responseJSON_;
  std::optional<ns::Value> resultJSON_;
};

class DTRpcOperation : public DTRpcBaseOperation {
 public:
  static constexpr double kDefaultTimeout = 10.0;

  // `params` is an array or nil.
  DTRpcOperation(const std::optional<ns::Url>& url, DTRpcMethod method, ns::Value params,
                 double timeout = kDefaultTimeout);
  std::string className() const override { return "DTRpcOperation"; }

  // "operationType=<type>&requestData=<escaped JSON>"; nil params give "requestData=[]".
  static ns::Data buildRequestDataWithMethod(const DTRpcMethod& method, const ns::Value& params);

  // Finishes at once, without a connection, when a response is already present.
  void start() override;
  void didFinish() override;
  // A fresh operation for the same URL, method and params (new request, 10-second time-out).
  std::shared_ptr<DTRpcOperation> copy() const;

  const DTRpcMethod& method() const { return method_; }
  const ns::Value& params() const { return params_; }
  ns::Value resultObject() const;
  void setResultObject(ns::Value result);
  double startTime() const;
  void setStartTime(double seconds);
  ns::Dictionary& userInfo() { return userInfo_; }

 private:
  // The request as built, before compression: the cache keys on the plain body.
  ns::UrlRequest plainRequest_;
  DTRpcMethod method_;
  ns::Value params_;
  ns::Value resultObject_;
  double startTime_ = 0;
  ns::Dictionary userInfo_;
};

using DTRpcOperationPtr = std::shared_ptr<DTRpcOperation>;
