/*
 * Describes the report's request and result models to the RPC coder and makes the calls. Each
 * model builds its class record once and returns the same one afterwards. The service methods put
 * the operation type and the result type's name into a DTRpcMethod, pass one parameter to the
 * default client and return its value unchanged.
 */
#include "paylane/security/TSCENTERDeviceDataReportService.h"

#include "paylane/rpc/DTRpcClient.h"
#include "paylane/rpc/DTRpcMethod.h"

const DTClass& TSCENTERDeviceDataReportRequest::classRecord() {
  using R = TSCENTERDeviceDataReportRequest;
  // dataMap is an ns::Value, whose C++ type does not tell what it holds, so its dictionary type
  // and element class are spelled out here.
  static const DTClass& cls = DTClassBuilder<R>("TSCENTERDeviceDataReportRequest")
                                  .property("os", &R::os)
                                  .property("pldid", &R::pldid)
                                  .property("pubPldid", &R::pubPldid)
                                  .property("priPldid", &R::priPldid)
                                  .property("token", &R::token)
                                  .property("umidToken", &R::umidToken)
                                  .property("version", &R::version)
                                  .property("lastTime", &R::lastTime)
                                  .property("dataMap", &R::dataMap, "@\"NSDictionary\"")
                                  .elementClass("dataMap", &R::dataMapElementClass())
                                  .build();
  return cls;
}

const DTClass& TSCENTERBaseResult::classRecord() {
  using R = TSCENTERBaseResult;
  static const DTClass& cls = DTClassBuilder<R>("TSCENTERBaseResult")
                                  .property("success", &R::success)
                                  .property("resultCode", &R::resultCode)
                                  .build();
  return cls;
}

const DTClass& TSCENTERDeviceDataReportResult::classRecord() {
  using R = TSCENTERDeviceDataReportResult;
  // Passing the base record links in success and resultCode, which are not repeated here. The call
  // builds that record first, and being static it outlives the pointer kept to it.
  static const DTClass& cls =
      DTClassBuilder<R>("TSCENTERDeviceDataReportResult", &TSCENTERBaseResult::classRecord())
          .property("pldid", &R::pldid)
          .property("token", &R::token)
          .property("currentTime", &R::currentTime)
          .property("version", &R::version)
          .property("vkeySwitch", &R::vkeySwitch)
          .property("bugTrackSwitch", &R::bugTrackSwitch)
          .property("appListVer", &R::appListVer)
          .build();
  return cls;
}

ns::Value TSCENTERDeviceDataReportService::reportStaticData(
    const std::shared_ptr<TSCENTERDeviceDataReportRequest>& request) {
  // The decoder finds the result class by name: make sure its record exists.
  TSCENTERDeviceDataReportResult::classRecord();
  DTRpcMethod method;
  method.operationType = kASSReportOperationType;
  // The class name inside this text must equal the one given to the builder in classRecord,
  // because the decoder looks the result up by name.
  method.returnType = "@\"TSCENTERDeviceDataReportResult\"";
  ns::Array params{request ? ns::Value(request) : ns::Value::null()};
  return DTRpcClient::defaultClient().executeMethod(method, params);
}

ns::Value TSCENTERDeviceDataReportService::getAppList(const ns::Value& argument) {
  DTRpcMethod method;
  method.operationType = kASSAppListOperationType;
  method.returnType = "@\"TSCENTERAppListResult\"";
  // A nil argument is swapped for an explicit null, so the call still carries one parameter.
  ns::Array params{argument.isNil() ? ns::Value::null() : argument};
  return DTRpcClient::defaultClient().executeMethod(method, params);
}
