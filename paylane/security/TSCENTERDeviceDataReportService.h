// The device-data report RPC of the security SDK: its request and result models as the RPC
// coder sees them, and the service call. Not the decision when to report (ASSSecurityManager).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "paylane/rpc/DTClass.h"
#include "platform/foundation/Value.h"

inline constexpr const char* kASSReportOperationType = "paylane.security.vkeyDFP.staticData.report";
inline constexpr const char* kASSAppListOperationType = "paylane.security.vkeyDFP.appList.get";

struct TSCENTERDeviceDataReportRequest : DTModel {
  std::optional<std::string> os;
  std::optional<std::string> pldid;
  std::optional<std::string> pubPldid;  // never set
  std::optional<std::string> priPldid;  // never set
  std::optional<std::string> token;
  std::optional<std::string> umidToken;
  std::optional<std::string> version;
  std::optional<std::string> lastTime;
  ns::Value dataMap;  // string -> string

  static const DTClass& dataMapElementClass() { return DTClass::NSString(); }
  static const DTClass& classRecord();
  const DTClass& modelClass() const override { return classRecord(); }
};

struct TSCENTERBaseResult : DTModel {
  bool success = false;
  std::optional<std::string> resultCode;

  static const DTClass& classRecord();
  const DTClass& modelClass() const override { return classRecord(); }
};

struct TSCENTERDeviceDataReportResult : TSCENTERBaseResult {
  std::optional<std::string> pldid;
  std::optional<std::string> token;
  std::optional<std::string> currentTime;
  std::optional<std::string> version;
  std::optional<std::string> vkeySwitch;
  std::optional<std::string> bugTrackSwitch;
  std::optional<std::string> appListVer;

  static const DTClass& classRecord();
  const DTClass& modelClass() const override { return classRecord(); }
};

class TSCENTERDeviceDataReportService {
 public:
  // The decoded result; raises DTRpcException when the call fails.
  ns::Value reportStaticData(const std::shared_ptr<TSCENTERDeviceDataReportRequest>& request);
  // Its result class is not part of this system: a successful call gives nil. No caller.
  ns::Value getAppList(const ns::Value& argument);
};
