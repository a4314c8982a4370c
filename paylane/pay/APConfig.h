// Writes the gateway's SDK configuration ("st_sdk_config") into the payment SDK's user
// defaults: the marketplace return-URL template, the pause between configuration fetches and the
// wallet schemes to try. Not a reader: callers read the defaults themselves.
#pragma once

#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class APConfig : public ns::Object {
 public:
  std::string className() const override { return "APConfig"; }

  // A configuration dictionary, or the {"error": ...} of a failed fetch; anything else is ignored.
  static void updateConfig(const ns::Value& config);

  ns::Value configContent;
};
