/*
 * Sends one of two app-list operations through the default RPC client. Both methods share one
 * helper and differ only in the operation type; the request travels as the single element of the
 * parameter array.
 */
#include "paylane/security/TSCENTERAppListCmdService.h"

#include "paylane/rpc/DTRpcClient.h"
#include "paylane/rpc/DTRpcMethod.h"

namespace {

ns::Value call(const char* operationType,
               const std::shared_ptr<TSCENTERAppListCmdRequest>& request) {
  DTRpcMethod method;
  method.operationType = operationType;
  method.returnType = "@\"TSCENTERAppListCmdResult\"";
  // A missing request becomes an explicit null, so the array still has one element.
  ns::Array params{request ? ns::Value(request) : ns::Value::null()};
  return DTRpcClient::defaultClient().executeMethod(method, params);
}

}  // namespace

const DTClass& TSCENTERAppListCmdRequest::classRecord() {
  using R = TSCENTERAppListCmdRequest;
  // Built once, on first use, even when several threads arrive together. A field added to the
  // struct must be registered here too.
  static const DTClass& cls = DTClassBuilder<R>("TSCENTERAppListCmdRequest")
                                  .property("os", &R::os)
                                  .property("userId", &R::userId)
                                  .property("pldid", &R::pldid)
                                  .property("token", &R::token)
                                  .property("applist", &R::applist)
                                  .build();
  return cls;
}

ns::Value TSCENTERAppListCmdService::getAppListCmd(
    const std::shared_ptr<TSCENTERAppListCmdRequest>& request) {
  return call(kASSAppListCmdGetOperationType, request);
}

ns::Value TSCENTERAppListCmdService::reGetAppListCmd(
    const std::shared_ptr<TSCENTERAppListCmdRequest>& request) {
  return call(kASSAppListCmdReGetOperationType, request);
}
