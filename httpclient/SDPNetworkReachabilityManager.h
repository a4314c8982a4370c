// Watches one reachability target and turns its flags into a four-valued status (unknown, not
// reachable, cellular, Wi-Fi), reported on the main queue through a callback and then a
// notification. Nothing is sent on the network. Not a connectivity probe and not a retry policy.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/net/NetworkReachability.h"

struct sockaddr;

enum SDPNetworkReachabilityStatus : std::int64_t {
  SDPNetworkReachabilityStatusUnknown = -1,
  SDPNetworkReachabilityStatusNotReachable = 0,
  SDPNetworkReachabilityStatusReachableViaWWAN = 1,
  SDPNetworkReachabilityStatusReachableViaWiFi = 2,
};

inline constexpr const char* SDPNetworkingReachabilityDidChangeNotification =
    "com.talvorine.networking.reachability.change";
inline constexpr const char* SDPNetworkingReachabilityNotificationStatusItem =
    "SDPNetworkingReachabilityNotificationStatusItem";

// The status text, looked up in the "SDPNetworking" strings table ("Unknown" outside 0 to 2).
std::string SDPReachabilityStatusString(std::int64_t status);
SDPNetworkReachabilityStatus SDPNetworkReachabilityStatusForFlags(std::uint32_t flags);

class SDPNetworkReachabilityManager : public ns::Object {
 public:
  using StatusBlock = std::function<void(SDPNetworkReachabilityStatus)>;

  // The process-wide manager for the zero address, made on first use.
  static std::shared_ptr<SDPNetworkReachabilityManager> sharedManager();
  static std::shared_ptr<SDPNetworkReachabilityManager> manager();
  // Null when the name is empty or the address is not IPv4 or IPv6.
  static std::shared_ptr<SDPNetworkReachabilityManager> managerForDomain(const std::string& domain);
  static std::shared_ptr<SDPNetworkReachabilityManager> managerForAddress(const sockaddr* address);
  static std::shared_ptr<SDPNetworkReachabilityManager> initWithReachability(
      sc::NetworkReachabilityPtr reachability);

  explicit SDPNetworkReachabilityManager(sc::NetworkReachabilityPtr reachability);
  ~SDPNetworkReachabilityManager() override;
  std::string className() const override { return "SDPNetworkReachabilityManager"; }

  const sc::NetworkReachabilityPtr& networkReachability() const { return reachability_; }
  SDPNetworkReachabilityStatus networkReachabilityStatus() const { return status_.load(); }
  bool isReachable() const;
  bool isReachableViaWWAN() const;
  bool isReachableViaWiFi() const;

  // Reports on the main queue from now on: the current status once, then each change.
  void startMonitoring();
  void stopMonitoring();
  std::string localizedNetworkReachabilityStatusString() const;
  void setReachabilityStatusChangeBlock(StatusBlock block);

 private:
  StatusBlock statusBlock() const;

  sc::NetworkReachabilityPtr reachability_;
  std::atomic<SDPNetworkReachabilityStatus> status_{SDPNetworkReachabilityStatusUnknown};
  mutable std::mutex mutex_;
  StatusBlock block_;
};
