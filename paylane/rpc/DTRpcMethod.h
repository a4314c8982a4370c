// One remote method of the mobile gateway: its operation type (the gateway's method name) and
// how its result is decoded (return type text and element class). A plain description; calls
// are made by DTRpcClient.
#pragma once

#include <string>

#include "paylane/rpc/DTClass.h"

struct DTRpcMethod {
  std::string operationType;  // "paylane.security.vkeyDFP.staticData.report"
  const DTClass* resultClass = nullptr;  // carried, not consulted
  // @"ClassName", a bare class name, or "B" for a boolean.
  std::string returnType;
  const DTClass* elementClass = nullptr;  // for array and dictionary results
};
