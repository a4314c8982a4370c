// Watches one network target for the request retry queues and posts
// "kSNetworkReachabilityChangedNotification" (object: the watcher) on the run loop it was started
// on. Status 0 not reachable, 1 Wi-Fi or wired, 2 cellular. Not the game page's monitor (see
// ZUReachability, whose status numbers differ).
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"

namespace sc {
class NetworkReachability;
}
namespace ns {
class RunLoop;
}

inline constexpr const char* kSNetworkReachabilityChangedNotification =
    "kSNetworkReachabilityChangedNotification";

class SReachability : public ns::Object {
 public:
  enum NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

  // Nullptr when the target cannot be made.
  static std::shared_ptr<SReachability> reachabilityWithHostName(const std::string& hostName);
  static std::shared_ptr<SReachability> reachabilityWithAddress(const sockaddr* address);
  // The IPv4 zero address.
  static std::shared_ptr<SReachability> reachabilityForInternetConnection();

  explicit SReachability(std::shared_ptr<sc::NetworkReachability> target);
  ~SReachability() override;
  std::string className() const override { return "SReachability"; }

  // Reports changes on the current thread's run loop. True when scheduled.
  bool startNotifier();
  void stopNotifier();

  NetworkStatus currentReachabilityStatus() const;
  bool connectionRequired() const;
  // Logs the flags (always) and maps them to a status.
  static NetworkStatus networkStatusForFlags(std::uint32_t flags);

 private:
  std::shared_ptr<sc::NetworkReachability> target_;
  std::shared_ptr<ns::RunLoop> runLoop_;
};

using SReachabilityPtr = std::shared_ptr<SReachability>;
