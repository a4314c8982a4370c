// Sends the device-data report: builds the request from the collector, the task arguments and
// the stored model, exchanges it with the gateway on a global queue with a bounded wait
// (ASSRPCUpdater), and turns the result into the report outcome dictionary. Not the decision when
// to report, nor what is stored after (ASSSecurityManager).
#pragma once

#include <memory>

#include "paylane/security/ASSStaticInfoCollector.h"
#include "paylane/security/ASSStorageModel.h"
#include "paylane/security/TSCENTERAppListCmdService.h"
#include "paylane/security/TSCENTERDeviceDataReportService.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"

class ASSRPCUpdater {
 public:
  // The gateway's result, or an empty result (success false) when the call failed or did not
  // answer within the wait. A late answer never reaches the caller.
  std::shared_ptr<TSCENTERDeviceDataReportResult> sendStaticRequest(
      const std::shared_ptr<TSCENTERDeviceDataReportRequest>& request);

  // The app-list command, first time and again: whatever the call returns, nil when it failed or
  // did not answer within the wait.
  ns::Value sendFirstApplistCmdRequest(const std::shared_ptr<TSCENTERAppListCmdRequest>& request);
  ns::Value sendSecondApplistCmdRequest(const std::shared_ptr<TSCENTERAppListCmdRequest>& request);

  // How long the caller waits for an exchange (30 s).
  static ns::Duration exchangeWait();
};

class ASSNetworkCoordinator {
 public:
  static ns::Value updateStaticInfo(const ASSStaticInfoCollector& collector, const ns::Value& args,
                                    const std::shared_ptr<ASSStorageModel>& model);
  static std::shared_ptr<TSCENTERDeviceDataReportRequest> generateStaticRequest(
      const ASSStaticInfoCollector& collector, const ns::Value& args,
      const std::shared_ptr<ASSStorageModel>& model);
  // {"success": 1/0, and when successful the present members "pldid", "token", "time",
  // "vkeyon", "logon", "appver"}.
  static ns::Value parseRPCResult(const std::shared_ptr<TSCENTERDeviceDataReportResult>& result);

  // App-list operations (nothing in the system calls them).
  static std::shared_ptr<TSCENTERAppListCmdRequest> generateFirstApplistCmdRequest(
      const ns::Value& args, const std::shared_ptr<ASSStorageModel>& model);
  static std::shared_ptr<TSCENTERAppListCmdRequest> generateSecondApplistCmdRequest(
      const ns::Value& args, const std::shared_ptr<ASSStorageModel>& model,
      const std::optional<std::string>& scanResult);
  // Keeps the command's "appListData" and "appListVer" (members of a result object, or keys of a
  // dictionary) as the app-list settings and ends the request.
  static void saveApplistCmd(const ns::Value& result);
};
