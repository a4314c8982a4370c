/*
 * Maps reachability flags to a status and delivers it on the main queue. startMonitoring builds
 * one callback and feeds it from two sources, the run-loop callback for changes and a background
 * query for the first value; both pass through reportFlags. There the callback stores the status
 * in the manager and runs the user's block, and the notification follows. Since the stored status
 * is written by that callback alone, isReachable and its siblings answer from the latest report
 * and give false until one has arrived.
 */
#include "httpclient/SDPNetworkReachabilityManager.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace {

using StatusCallback = std::function<void(SDPNetworkReachabilityStatus)>;

// The status callback first, then the notification, both on the main queue.
void reportFlags(const StatusCallback& callback, std::uint32_t flags) {
  const auto status = SDPNetworkReachabilityStatusForFlags(flags);
  ns::dispatchMain([callback, status] {
    if (callback) callback(status);
    // Posted even when the callback found its manager gone. The sender is null, so observers have
    // just the status item to go by.
    ns::Dictionary info;
    info.setObject(SDPNetworkingReachabilityNotificationStatusItem,
                   ns::Value(static_cast<long long>(status)));
    ns::NotificationCenter::defaultCenter()->post(SDPNetworkingReachabilityDidChangeNotification,
                                                  nullptr, ns::Value(std::move(info)));
  });
}

}  // namespace

std::string SDPReachabilityStatusString(std::int64_t status) {
  const char* key = "Unknown";
  switch (status) {
    case SDPNetworkReachabilityStatusNotReachable:
      key = "Not Reachable";
      break;
    case SDPNetworkReachabilityStatusReachableViaWWAN:
      key = "Reachable via WWAN";
      break;
    case SDPNetworkReachabilityStatusReachableViaWiFi:
      key = "Reachable via WiFi";
      break;
    default:
      break;
  }
  return ns::Bundle::mainBundle()->localizedStringForKey(key, "", "SDPNetworking");
}

// A required connection still counts as reachable when it can come up without the user. Reachable,
// ConnectionRequired and ConnectionOnDemand together give WiFi; adding InterventionRequired turns
// the same flags into NotReachable.
SDPNetworkReachabilityStatus SDPNetworkReachabilityStatusForFlags(std::uint32_t flags) {
  const bool reachable = flags & sc::kReachabilityFlagsReachable;
  const bool needsConnection = flags & sc::kReachabilityFlagsConnectionRequired;
  const bool canConnectAutomatically = (flags & sc::kReachabilityFlagsConnectionOnDemand) ||
                                       (flags & sc::kReachabilityFlagsConnectionOnTraffic);
  const bool withoutUserInteraction =
      canConnectAutomatically && !(flags & sc::kReachabilityFlagsInterventionRequired);
  const bool networkReachable = reachable && (!needsConnection || withoutUserInteraction);
  if (!networkReachable) return SDPNetworkReachabilityStatusNotReachable;
  // Tested after reachability, so the WWAN flag on an unreachable target changes nothing.
  if (flags & sc::kReachabilityFlagsIsWWAN) return SDPNetworkReachabilityStatusReachableViaWWAN;
  return SDPNetworkReachabilityStatusReachableViaWiFi;
}

std::shared_ptr<SDPNetworkReachabilityManager> SDPNetworkReachabilityManager::sharedManager() {
  // The shared_ptr lives on the heap and is not deleted, so the manager's destructor does not run
  // during static destruction at exit.
  static const auto shared = new std::shared_ptr<SDPNetworkReachabilityManager>(manager());
  return *shared;
}

std::shared_ptr<SDPNetworkReachabilityManager> SDPNetworkReachabilityManager::manager() {
  sockaddr_in6 zero{};
  zero.sin6_family = AF_INET6;
  return managerForAddress(reinterpret_cast<const sockaddr*>(&zero));
}

std::shared_ptr<SDPNetworkReachabilityManager> SDPNetworkReachabilityManager::managerForDomain(
    const std::string& domain) {
  return initWithReachability(sc::NetworkReachability::createWithName(domain));
}

std::shared_ptr<SDPNetworkReachabilityManager> SDPNetworkReachabilityManager::managerForAddress(
    const sockaddr* address) {
  return initWithReachability(sc::NetworkReachability::createWithAddress(address));
}

std::shared_ptr<SDPNetworkReachabilityManager> SDPNetworkReachabilityManager::initWithReachability(
    sc::NetworkReachabilityPtr reachability) {
  // A failed create ends here, so callers of the factories must check for null.
  if (!reachability) return nullptr;
  return std::make_shared<SDPNetworkReachabilityManager>(std::move(reachability));
}

SDPNetworkReachabilityManager::SDPNetworkReachabilityManager(sc::NetworkReachabilityPtr reachability)
    : reachability_(std::move(reachability)) {}

SDPNetworkReachabilityManager::~SDPNetworkReachabilityManager() { stopMonitoring(); }

bool SDPNetworkReachabilityManager::isReachable() const {
  return isReachableViaWWAN() || isReachableViaWiFi();
}
bool SDPNetworkReachabilityManager::isReachableViaWWAN() const {
  return networkReachabilityStatus() == SDPNetworkReachabilityStatusReachableViaWWAN;
}
bool SDPNetworkReachabilityManager::isReachableViaWiFi() const {
  return networkReachabilityStatus() == SDPNetworkReachabilityStatusReachableViaWiFi;
}

void SDPNetworkReachabilityManager::setReachabilityStatusChangeBlock(StatusBlock block) {
  std::lock_guard lock(mutex_);
  block_ = std::move(block);
}

SDPNetworkReachabilityManager::StatusBlock SDPNetworkReachabilityManager::statusBlock() const {
  // Returns a copy, so the block runs outside the lock and may itself replace the block without
  // deadlock.
  std::lock_guard lock(mutex_);
  return block_;
}

void SDPNetworkReachabilityManager::startMonitoring() {
  // Unscheduling first keeps a repeated start from leaving the target scheduled twice.
  stopMonitoring();
  if (!reachability_) return;
  // Held weakly so that the callback, which the target stores, does not keep the manager alive in
  // a cycle. The manager must already be owned by a shared_ptr, so this cannot be called from its
  // constructor.
  std::weak_ptr<SDPNetworkReachabilityManager> weak =
      std::static_pointer_cast<SDPNetworkReachabilityManager>(shared_from_this());
  StatusCallback callback = [weak](SDPNetworkReachabilityStatus status) {
    const auto strong = weak.lock();
    if (!strong) return;
    // Stored before the block runs, so a block that queries the manager sees the new status.
    strong->status_ = status;
    if (const auto block = strong->statusBlock()) block(status);
  };
  reachability_->setCallback(
      [callback](sc::NetworkReachability&, std::uint32_t flags) { reportFlags(callback, flags); });
  reachability_->scheduleWithRunLoop(ns::RunLoop::main());
  ns::DispatchQueue::global(ns::QueuePriority::Background)
      ->async([target = reachability_, callback] {
        std::uint32_t flags = 0;
        if (target->getFlags(&flags)) reportFlags(callback, flags);
      });
}

// The last stored status stays as it was, and a report already queued for the main queue can still
// arrive.
void SDPNetworkReachabilityManager::stopMonitoring() {
  if (reachability_) reachability_->unscheduleFromRunLoop(ns::RunLoop::main());
}

std::string SDPNetworkReachabilityManager::localizedNetworkReachabilityStatusString() const {
  return SDPReachabilityStatusString(networkReachabilityStatus());
}
