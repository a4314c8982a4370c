// A request kept in the persisted retry queue: the request's method, address and parameters under
// an identifier, with its count of failed tries and whether it was already sent in this process
// run. Its stored form is a dictionary of five entries. Not a sender (see SRequestCacheManager).
#pragma once

#include <optional>
#include <string>

#include "gamesdk/SRequest.h"

class SRequestCache : public SRequest {
 public:
  std::string className() const override { return "SRequestCache"; }

  static std::shared_ptr<SRequestCache> requestWithIdentifier(const std::string& identifier,
                                                              const SRequest& request);
  // From the stored form; nullptr when it is not a dictionary with a text "reqId" and "url", a
  // dictionary "params" and numbers "httpMode" and "retryCount".
  static std::shared_ptr<SRequestCache> requestWithDictionary(const ns::Value& stored);
  ns::Value dictionaryValue() const;

  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
  unsigned long retryTimes() const { return retryTimes_; }
  void setRetryTimes(unsigned long times) { retryTimes_ = times; }
  bool requested() const { return requested_; }
  void setRequested(bool requested) { requested_ = requested; }

 private:
  std::string identifier_;
  unsigned long retryTimes_ = 0;
  bool requested_ = false;
};

using SRequestCachePtr = std::shared_ptr<SRequestCache>;
