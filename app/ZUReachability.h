// The game page's network monitor: watches one target and reports each change through a
// reachable or unreachable callback and a raw-flags callback (on its own serial queue, off the
// main thread), then posts "kZUReachabilityChangedNotification" on the main queue. Status 0 not
// reachable, 1 cellular, 2 Wi-Fi. A running monitor keeps itself alive until stopped. Not the
// request layer's watcher (see SReachability, whose status numbers differ).
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"

namespace sc {
class NetworkReachability;
}
namespace ns {
class DispatchQueue;
}

inline constexpr const char* kZUReachabilityChangedNotification = "kZUReachabilityChangedNotification";

class ZUReachability : public ns::Object {
 public:
  enum NetworkStatus { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };
  using Block = std::function<void(ZUReachability& monitor)>;
  using FlagsBlock = std::function<void(ZUReachability& monitor, std::uint32_t flags)>;

  static std::shared_ptr<ZUReachability> reachabilityWithHostname(const std::string& hostName);
  static std::shared_ptr<ZUReachability> reachabilityWithHostName(const std::string& hostName) {
    return reachabilityWithHostname(hostName);
  }
  static std::shared_ptr<ZUReachability> reachabilityWithAddress(const sockaddr* address);
  static std::shared_ptr<ZUReachability> reachabilityForInternetConnection();
  static std::shared_ptr<ZUReachability> reachabilityForLocalWiFi();
  // A literal IPv4 host: that address with the URL's port (443 for https, else 80 when none);
  // otherwise the host name. Nullptr for a text that is no URL with a host.
  static std::shared_ptr<ZUReachability> reachabilityWithURL(const std::string& url);
  static bool isIpAddress(const std::string& host);

  // initWithReachabilityRef:
  explicit ZUReachability(std::shared_ptr<sc::NetworkReachability> target);
  ~ZUReachability() override;
  std::string className() const override { return "ZUReachability"; }

  Block reachableBlock;
  Block unreachableBlock;
  FlagsBlock reachabilityBlock;
  bool reachableOnWWAN = true;

  const std::shared_ptr<sc::NetworkReachability>& reachabilityRef() const { return target_; }
  const std::shared_ptr<ns::DispatchQueue>& reachabilitySerialQueue() const { return queue_; }
  bool isRunning() const { return reachabilityObject_ != nullptr; }

  bool startNotifier();
  void stopNotifier();

  bool isReachableWithFlags(std::uint32_t flags) const;
  bool isReachable() const;
  bool isReachableViaWWAN() const;
  bool isReachableViaWiFi() const;
  bool isConnectionRequired() const;
  bool connectionRequired() const { return isConnectionRequired(); }
  bool isConnectionOnDemand() const;
  bool isInterventionRequired() const;
  NetworkStatus currentReachabilityStatus() const;
  std::uint32_t reachabilityFlags() const;
  std::string currentReachabilityString() const;
  std::string currentReachabilityFlags() const;
  std::string description() const override;

  // Runs on the serial queue for each change.
  void reachabilityChanged(std::uint32_t flags);

 private:
  std::shared_ptr<sc::NetworkReachability> target_;
  std::shared_ptr<ns::DispatchQueue> queue_;
  std::shared_ptr<ZUReachability> reachabilityObject_;
};
