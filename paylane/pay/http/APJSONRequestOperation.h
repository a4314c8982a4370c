// The request operation the gateway client uses: JSON-ish content types are acceptable, and its
// result `responseJSON` is the response body's bytes as received. The layer never decodes the
// body: the gateway's replies are sealed and opened by the caller. Successful replies pass
// through one process-wide concurrent processing queue before their block is delivered.
#pragma once

#include "paylane/pay/http/APHTTPRequestOperation.h"

class APJSONRequestOperation : public APHTTPRequestOperation {
 public:
  using RequestSuccess = std::function<void(const ns::UrlRequest&, const ns::UrlResponsePtr&,
                                            const std::optional<ns::Data>& JSON)>;
  using RequestFailure =
      std::function<void(const ns::UrlRequest&, const ns::UrlResponsePtr&, const ns::ErrorPtr&,
                         const std::optional<ns::Data>& JSON)>;
  using JSONSuccess = std::function<void(const std::shared_ptr<APJSONRequestOperation>&,
                                         const std::optional<ns::Data>& JSON)>;

  using APHTTPRequestOperation::APHTTPRequestOperation;
  std::string className() const override { return "APJSONRequestOperation"; }
  static std::shared_ptr<APJSONRequestOperation> initWithCoder(ns::KeyedUnarchiver& coder);

  static std::shared_ptr<APJSONRequestOperation> JSONRequestOperationWithRequest(
      const ns::UrlRequest& request, RequestSuccess success, RequestFailure failure);

  static std::optional<APStatusCodeSet> acceptableStatusCodes();
  static void addAcceptableStatusCodes(const APStatusCodeSet& codes);
  static std::optional<APContentTypeSet> acceptableContentTypes();
  static void addAcceptableContentTypes(const APContentTypeSet& types);
  // YES for a ".json" path, else when the "Accept" header names an acceptable type.
  static bool canProcessRequest(const ns::UrlRequest& request);
  static void resetAcceptableForTesting();
  // "com.talvorine.networking.json-request.processing", made once.
  static ns::DispatchQueuePtr processingQueue();

  std::optional<APStatusCodeSet> classAcceptableStatusCodes() const override;
  std::optional<APContentTypeSet> classAcceptableContentTypes() const override;

  // The body bytes once finished; nullopt for an empty body.
  std::optional<ns::Data> responseJSON();
  ns::ErrorPtr error() override;
  void setCompletionBlockWithSuccess(JSONSuccess success, Failure failure);

 protected:
  std::shared_ptr<APURLConnectionOperation> makeCopy(const ns::UrlRequest& request) const override;

 private:
  std::optional<ns::Data> responseJSON_;
  bool responseJSONMade_ = false;
  ns::ErrorPtr JSONError_;
};
