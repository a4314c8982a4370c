// The "bizcontext" order parameter: the SDK's own context (app key, type, version, host app) as
// compact JSON, merged with a context the order already carries and appended to the order string
// in its plain (a=1&b=2) or quoted (a="1"&b="2") form. Keeps nothing between calls.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class BizContext : public ns::Object {
 public:
  std::string className() const override { return "BizContext"; }

  // Built afresh on every call.
  ns::Dictionary getBizContextDict() const;
  // The dictionary as compact UTF-8 JSON.
  std::string description() const override;
  // The first {...} of `exBizContext` read as JSON and laid over the SDK's dictionary (its
  // entries win); nullopt for empty text, no brace pair or JSON that does not read.
  std::optional<std::string> getBizContextWithExBizContext(const std::string& exBizContext) const;

  static std::string getBizContext();
  static std::string appendBizContextIntoOrderStr(const std::string& orderStr);
};
