// The app-list RPCs of the security SDK: the request model and the two calls that ask the gateway
// for the app-list command (first time and again). Their result class is not part of this system,
// so a successful call decodes to nil. Not the decision when to ask (nothing in the system asks).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "paylane/rpc/DTClass.h"
#include "platform/foundation/Value.h"

inline constexpr const char* kASSAppListCmdGetOperationType =
    "paylane.security.vkeyDFP.appListCmd.get";
inline constexpr const char* kASSAppListCmdReGetOperationType =
    "paylane.security.vkeyDFP.appListCmd.reGet";

struct TSCENTERAppListCmdRequest : DTModel {
  std::optional<std::string> os;
  std::optional<std::string> userId;
  std::optional<std::string> pldid;
  std::optional<std::string> token;
  std::optional<std::string> applist;

  static const DTClass& classRecord();
  const DTClass& modelClass() const override { return classRecord(); }
};

class TSCENTERAppListCmdService {
 public:
  // The decoded result; raise DTRpcException when the call fails.
  ns::Value getAppListCmd(const std::shared_ptr<TSCENTERAppListCmdRequest>& request);
  ns::Value reGetAppListCmd(const std::shared_ptr<TSCENTERAppListCmdRequest>& request);
};
