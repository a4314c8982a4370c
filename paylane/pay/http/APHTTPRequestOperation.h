// An HTTP request operation that judges its response: a status code outside the class's
// acceptable codes, or a non-empty body whose content type is outside its acceptable types,
// becomes an error in the "APNetworkingErrorDomain". Success and failure blocks go to chosen
// queues (the main queue by default); a paused download resumes with a byte range.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "paylane/pay/http/APURLConnectionOperation.h"
#include "platform/foundation/DispatchQueue.h"

using APStatusCodeSet = std::set<long>;
using APContentTypeSet = std::set<std::string>;

class APHTTPRequestOperation : public APURLConnectionOperation {
 public:
  using Success = std::function<void(const std::shared_ptr<APHTTPRequestOperation>&,
                                     const std::optional<ns::Data>&)>;
  using Failure =
      std::function<void(const std::shared_ptr<APHTTPRequestOperation>&, const ns::ErrorPtr&)>;

  using APURLConnectionOperation::APURLConnectionOperation;
  std::string className() const override { return "APHTTPRequestOperation"; }
  static std::shared_ptr<APHTTPRequestOperation> initWithCoder(ns::KeyedUnarchiver& coder);

  // Class-wide settings (nullopt content types: any). Adding replaces, for this class and the
  // classes that take their codes from it, the set with its union with `codes`.
  static std::optional<APStatusCodeSet> acceptableStatusCodes();
  static void addAcceptableStatusCodes(const APStatusCodeSet& codes);
  static std::optional<APContentTypeSet> acceptableContentTypes();
  static void addAcceptableContentTypes(const APContentTypeSet& types);
  static bool canProcessRequest(const ns::UrlRequest& request);
  // The types an "Accept" header names; nullopt without the header.
  static std::optional<APContentTypeSet> contentTypesFromAcceptHeader(
      const ns::UrlRequest& request);
  // Back to the built-in sets of both classes.
  static void resetAcceptableForTesting();

  // The sets of the operation's own class.
  virtual std::optional<APStatusCodeSet> classAcceptableStatusCodes() const;
  virtual std::optional<APContentTypeSet> classAcceptableContentTypes() const;

  bool hasAcceptableStatusCode() const;
  bool hasAcceptableContentType() const;
  ns::ErrorPtr error() override;
  std::string responseStringEncoding() override;
  void pause() override;

  void setCompletionBlockWithSuccess(Success success, Failure failure);
  void setSuccessCallbackQueue(ns::DispatchQueuePtr queue);
  void setFailureCallbackQueue(ns::DispatchQueuePtr queue);

 protected:
  std::shared_ptr<APURLConnectionOperation> makeCopy(const ns::UrlRequest& request) const override;
  ns::ErrorPtr HTTPError();
  // Sends `block` to `queue`, or to the main queue when none is set.
  static void deliver(const ns::DispatchQueuePtr& queue, std::function<void()> block);
  ns::DispatchQueuePtr successCallbackQueue() const;
  ns::DispatchQueuePtr failureCallbackQueue() const;
  std::shared_ptr<APHTTPRequestOperation> httpSelf();

 private:
  ns::ErrorPtr HTTPError_;
  ns::DispatchQueuePtr successCallbackQueue_;
  ns::DispatchQueuePtr failureCallbackQueue_;
};

// Status codes as comma-separated runs: "200-299,304".
std::string APStringFromIndexSet(const APStatusCodeSet& codes);
