/*
 * Carries requests to the payment gateway and turns its answers into plain values for the security
 * manager. updateStaticInfo is the main path: it builds a report request, hands it to
 * ASSRPCUpdater, and reduces the typed result to a dictionary. The network call runs on a global
 * queue while the calling thread sleeps on a semaphore, so callers must be on a thread that may
 * block for the whole wait. Caller and call share a reference-counted holder guarded by a mutex,
 * because the call can outlive the wait.
 */
#include "paylane/security/ASSNetworkCoordinator.h"

#include <exception>
#include <mutex>

#include "paylane/rpc/DTRpcClient.h"
#include "paylane/rpc/DTRpcConfig.h"
#include "paylane/security/ASSCommonUtils.h"
#include "paylane/security/ASSSettingModel.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchSemaphore.h"
#include "platform/foundation/Url.h"

namespace {

// Runs one app-list call on a global queue and waits for it at most the exchange wait. The
// holder is shared with the call, so an answer arriving after the wait lands there safely.
ns::Value exchangeApplistCmd(const std::shared_ptr<TSCENTERAppListCmdRequest>& request,
                             const char* operationType,
                             ns::Value (TSCENTERAppListCmdService::*call)(
                                 const std::shared_ptr<TSCENTERAppListCmdRequest>&)) {
  struct Holder {
    std::mutex mutex;
    ns::Value result;
  };
  auto holder = std::make_shared<Holder>();
  auto semaphore = std::make_shared<ns::DispatchSemaphore>(0);
  // The block can still be running after this function has returned on a timeout, so everything it
  // touches is captured by value. operationType is only a pointer, and its text must therefore
  // outlive the call.
  ns::DispatchQueue::global()->async([holder, semaphore, request, operationType, call] {
    try {
      auto config = std::make_shared<DTRpcConfig>();
      config->gatewayURL = ns::Url::URLWithString(ASSCommon::getRPCURL());
      config->networkActivityIndicatorVisible = true;
      config->requestGZip = true;
      config->operationType = operationType;
      DTRpcClient::defaultClient().setConfig(config, 0);
      TSCENTERAppListCmdService service;
      // The call finishes before the mutex is taken. Holding the mutex during the call would make
      // a caller whose wait ran out block again below until the network answered.
      ns::Value answer = (service.*call)(request);
      std::lock_guard lock(holder->mutex);
      holder->result = std::move(answer);
    } catch (const std::exception&) {
      // A failed call leaves nothing.
    }
    // Signalled outside the try block, so a call that throws a standard exception wakes the caller
    // at once instead of leaving it to sit out the full wait.
    semaphore->signal();
  });
  // The outcome of the wait is not examined: after a timeout the holder still has its initial nil
  // value, and that is what gets returned.
  semaphore->wait(ASSRPCUpdater::exchangeWait());
  std::lock_guard lock(holder->mutex);
  return holder->result;
}

// A member of a result object by its property name, or a dictionary's value under the name.
ns::Value memberOf(const ns::Value& result, const std::string& name) {
  // Both shapes are accepted, so saveApplistCmd need not know whether the service gave a
  // dictionary or a typed object.
  if (result.isDictionary()) return result[name];
  auto object = result.asObject();
  if (!object) return ns::Value();
  // The walk starts at the object's own class and goes up, so inherited properties are found too,
  // and a property redeclared in a subclass wins over the one it hides.
  for (const DTClass* cls = dtClassOf(*object); cls; cls = cls->superclass()) {
    for (const DTProperty& property : cls->properties()) {
      if (property.name == name) return property.get(*object);
    }
  }
  return ns::Value();
}

}  // namespace

// One limit serves the app-list exchanges and the static report alike. It bounds the caller's wait
// only; the call itself is not cancelled when it passes.
ns::Duration ASSRPCUpdater::exchangeWait() { return std::chrono::seconds(30); }

ns::Value ASSRPCUpdater::sendFirstApplistCmdRequest(
    const std::shared_ptr<TSCENTERAppListCmdRequest>& request) {
  return exchangeApplistCmd(request, kASSAppListCmdGetOperationType,
                            &TSCENTERAppListCmdService::getAppListCmd);
}

ns::Value ASSRPCUpdater::sendSecondApplistCmdRequest(
    const std::shared_ptr<TSCENTERAppListCmdRequest>& request) {
  return exchangeApplistCmd(request, kASSAppListCmdReGetOperationType,
                            &TSCENTERAppListCmdService::reGetAppListCmd);
}

std::shared_ptr<TSCENTERDeviceDataReportResult> ASSRPCUpdater::sendStaticRequest(
    const std::shared_ptr<TSCENTERDeviceDataReportRequest>& request) {
  // Shared with the exchange, so that an answer arriving after the wait lands here safely.
  struct Holder {
    std::mutex mutex;
    // Starts as a real object rather than null, so a timeout or an exception gives the caller a
    // result it can read.
    std::shared_ptr<TSCENTERDeviceDataReportResult> result =
        std::make_shared<TSCENTERDeviceDataReportResult>();
  };
  auto holder = std::make_shared<Holder>();
  auto semaphore = std::make_shared<ns::DispatchSemaphore>(0);
  ns::DispatchQueue::global()->async([holder, semaphore, request] {
    try {
      auto config = std::make_shared<DTRpcConfig>();
      config->gatewayURL = ns::Url::URLWithString(ASSCommon::getRPCURL());
      config->networkActivityIndicatorVisible = false;
      config->requestGZip = true;
      config->operationType = kASSReportOperationType;
      DTRpcClient::defaultClient().setConfig(config, 0);
      const ns::Value answer = TSCENTERDeviceDataReportService().reportStaticData(request);
      std::lock_guard lock(holder->mutex);
      // The typed pointer replaces the initial result entirely and may be null; parseRPCResult
      // treats null as a failure.
      holder->result = answer.asObject<TSCENTERDeviceDataReportResult>();
    } catch (const std::exception&) {
      // A failed call leaves the empty result in place.
    }
    semaphore->signal();
  });
  semaphore->wait(exchangeWait());
  std::lock_guard lock(holder->mutex);
  return holder->result;
}

std::shared_ptr<TSCENTERDeviceDataReportRequest> ASSNetworkCoordinator::generateStaticRequest(
    const ASSStaticInfoCollector& collector, const ns::Value& args,
    const std::shared_ptr<ASSStorageModel>& model) {
  auto request = std::make_shared<TSCENTERDeviceDataReportRequest>();
  // An absent model and an absent member both go out as empty strings here. The app-list request
  // below differs: it leaves its pldid and token unset in those cases.
  request->pldid = model ? model->pldid.value_or("") : "";
  request->token = model ? model->localToken.value_or("") : "";
  request->lastTime = model ? model->timeStamp.value_or("") : "";
  request->umidToken =
      ASSCommonUtils::getValueFromDictionary(args, "umidtoken", ns::Value(std::string()))
          .stringValue();
  request->os = "ios";
  request->version = "3";
  request->dataMap = collector.collectAllStaticData();
  return request;
}

ns::Value ASSNetworkCoordinator::parseRPCResult(
    const std::shared_ptr<TSCENTERDeviceDataReportResult>& result) {
  // A null result and a result with success false are treated the same, and neither contributes
  // anything beyond the success entry.
  const bool success = result && result->success;
  ns::Dictionary outcome{{"success", success ? 1 : 0}};
  if (success) {
    // An absent member leaves its key out instead of storing an empty value. A successful result
    // without a token gives {"success": 1, "pldid": ...}, which
    // ASSSecurityManager::verifyNetworkResult then rejects because "token" is missing.
    auto put = [&outcome](const char* key, const std::optional<std::string>& value) {
      if (value) outcome.setObject(key, *value);
    };
    put("pldid", result->pldid);
    put("token", result->token);
    put("time", result->currentTime);
    put("vkeyon", result->vkeySwitch);
    put("logon", result->bugTrackSwitch);
    put("appver", result->appListVer);
  }
  return outcome;
}

// Blocks the calling thread for up to exchangeWait. The security manager calls it from its own
// serial queue, so later token runs wait behind it.
ns::Value ASSNetworkCoordinator::updateStaticInfo(const ASSStaticInfoCollector& collector,
                                                  const ns::Value& args,
                                                  const std::shared_ptr<ASSStorageModel>& model) {
  auto request = generateStaticRequest(collector, args, model);
  return parseRPCResult(ASSRPCUpdater().sendStaticRequest(request));
}

std::shared_ptr<TSCENTERAppListCmdRequest> ASSNetworkCoordinator::generateFirstApplistCmdRequest(
    const ns::Value& args, const std::shared_ptr<ASSStorageModel>& model) {
  // The first request differs from the second only in its scan result, which is an empty string
  // and not an absent value.
  return generateSecondApplistCmdRequest(args, model, std::string());
}

std::shared_ptr<TSCENTERAppListCmdRequest> ASSNetworkCoordinator::generateSecondApplistCmdRequest(
    const ns::Value& args, const std::shared_ptr<ASSStorageModel>& model,
    const std::optional<std::string>& scanResult) {
  auto request = std::make_shared<TSCENTERAppListCmdRequest>();
  request->os = "ios";
  request->pldid = model ? model->pldid : std::nullopt;
  request->userId = ASSCommonUtils::getValueFromDictionary(args, "userid", ns::Value(std::string()))
                        .stringValue();
  request->applist = scanResult;
  request->token = model ? model->localToken : std::nullopt;
  return request;
}

// Both settings are set before saveSetting, so the list and its version are saved together. The
// in-request mark is dropped last and without looking at the result, so a failed exchange ends the
// request too; a member that cannot be found is handed on as nil.
void ASSNetworkCoordinator::saveApplistCmd(const ns::Value& result) {
  ASSApplistModel::setAppSchemeList(memberOf(result, "appListData"));
  ASSApplistModel::setAppSchemeVersion(memberOf(result, "appListVer"));
  ASSApplistModel::saveSetting();
  ASSApplistModel::setInRequest(false);
}
