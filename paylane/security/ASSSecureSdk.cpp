/*
 * Forwards calls to the shared ASSSecurityManager, which is created on first use and does the work
 * and keeps the state.
 */
#include "paylane/security/ASSSecureSdk.h"

void ASSSecureSdk::initToken(std::int64_t mode, const ns::Value& parameters,
                             ASSTokenCallback callback) {
  // Only the low 32 bits of the mode survive, so 4294967297 arrives as 1. The call returns once
  // the run is queued; the callback comes later, on the manager's queue.
  ASSSecurityManager::sharedInstance()->init(static_cast<std::int32_t>(mode), parameters,
                                             std::move(callback));
}

void ASSSecureSdk::initToken(std::int64_t mode, const std::optional<std::string>& dvcid,
                             const std::optional<std::string>& tid, ASSTokenCallback callback) {
  ASSSecurityManager::sharedInstance()->init(static_cast<std::int32_t>(mode), dvcid, tid,
                                             std::move(callback));
}

std::shared_ptr<ASSTokenResult> ASSSecureSdk::getTokenResult() {
  return ASSSecurityManager::sharedInstance()->getTokenResult();
}

// Uses a static method, so it does not create the manager.
std::string ASSSecureSdk::getDvcid() { return ASSSecurityManager::getDvcid(); }

void ASSSecureSdk::saveTrustData(const std::optional<std::string>& data) {
  ASSSecurityManager::sharedInstance()->saveTrustData(data);
}

std::optional<std::string> ASSSecureSdk::loadTrustData() {
  return ASSSecurityManager::sharedInstance()->loadTrustData();
}
