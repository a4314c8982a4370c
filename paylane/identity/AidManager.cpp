/*
 * Answers install-id requests from the stored id while it is fresh and hands the rest to a new
 * AidRequester, which stores what it obtains. Both entry points go through freshAid, and an id too
 * old to use still travels on as the old id of the request.
 */
#include "paylane/identity/AidManager.h"

#include <chrono>

#include "paylane/identity/AidProtocolDelegate.h"
#include "paylane/identity/AidRequester.h"
#include "paylane/identity/AidStorage.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ProcessWide.h"

namespace {

constexpr int kFreshDays = 1;

// Fills `aid` even when the answer is false, because the callers send that stale or empty value to
// the service.
bool freshAid(const std::string& appName, std::string& aid) {
  aid = AidStorage::aidValue(appName);
  return !aid.empty() && AidManager::isUpToDate(kFreshDays, AidStorage::aidGenTime(appName));
}

}  // namespace

std::shared_ptr<AidManager> AidManager::instance() {
  static const auto& shared =
      ns::processWide<std::shared_ptr<AidManager>>(std::make_shared<AidManager>());
  return shared;
}

bool AidManager::isUpToDate(int days, double genTime) {
  const double now =
      std::chrono::duration<double>(ns::Clock::current()->wallNow().time_since_epoch()).count();
  // The division is in floating point: an age of 43200 s gives 0.5 < 1, fresh, and exactly 86400 s
  // gives 1 < 1, stale.
  return (now - genTime) / 86400 < days;
}

std::string AidManager::value(const std::string& appName, const std::string& token,
                              const std::string& dvcid) {
  if (appName.empty() || token.empty() || dvcid.empty()) return "";
  std::string stored;
  if (freshAid(appName, stored)) return stored;
  return std::make_shared<AidRequester>()->postRest(appName, token, dvcid, stored);
}

void AidManager::requestAid(const std::string& appName, const std::string& token,
                            const std::string& dvcid,
                            const std::shared_ptr<AidProtocolDelegate>& delegate) {
  if (appName.empty() || token.empty() || dvcid.empty() || !delegate) return;
  std::string stored;
  if (freshAid(appName, stored)) {
    delegate->onAidEventChanged(AidProtocolDelegate::kReady, stored);
    return;
  }
  // The requester must be owned by a shared_ptr, since postRestAsync calls shared_from_this().
  std::make_shared<AidRequester>()->postRestAsync(appName, token, dvcid, stored, delegate);
}
