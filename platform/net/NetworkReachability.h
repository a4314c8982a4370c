// Reachability targets (a host name, a socket address, the zero address for "the internet") with
// the platform's flag bits, read on demand or reported through a callback on a run loop or a
// serial queue. Callbacks report changes only: once scheduled, a target reports its first status
// once (a change from "not yet known"), then only when its flags differ from the last report. On
// Linux the flags come from the routing table (a default route means reachable, never cellular)
// and the interfaces' addresses, re-read when the kernel announces a link or route change; tests
// replace the provider and announce changes themselves. Not a connectivity probe: nothing is sent.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ns {
class RunLoop;
class DispatchQueue;
}  // namespace ns

namespace sc {

enum ReachabilityFlags : std::uint32_t {
  kReachabilityFlagsTransientConnection = 1u << 0,
  kReachabilityFlagsReachable = 1u << 1,
  kReachabilityFlagsConnectionRequired = 1u << 2,
  kReachabilityFlagsConnectionOnTraffic = 1u << 3,
  kReachabilityFlagsInterventionRequired = 1u << 4,
  kReachabilityFlagsConnectionOnDemand = 1u << 5,
  kReachabilityFlagsIsLocalAddress = 1u << 16,
  kReachabilityFlagsIsDirect = 1u << 17,
  kReachabilityFlagsIsWWAN = 1u << 18,
};

class NetworkReachability : public std::enable_shared_from_this<NetworkReachability> {
 public:
  enum class Kind { HostName, Address };
  using Callback = std::function<void(NetworkReachability& target, std::uint32_t flags)>;
  // Computes the flags of a target (the Linux provider by default).
  using Provider = std::function<std::uint32_t(const NetworkReachability& target)>;

  // Nullptr for an empty name.
  static std::shared_ptr<NetworkReachability> createWithName(const std::string& hostName);
  // Nullptr unless the address is IPv4 or IPv6 with a length that fits its family.
  static std::shared_ptr<NetworkReachability> createWithAddress(const sockaddr* address);
  ~NetworkReachability();

  Kind kind() const { return kind_; }
  const std::string& hostName() const { return hostName_; }
  // The address in text form ("0.0.0.0", "::1"); empty for host-name targets.
  const std::string& addressText() const { return addressText_; }
  int addressFamily() const { return family_; }

  // The current flags, computed now. False only when they cannot be read.
  bool getFlags(std::uint32_t* flags) const;

  // Replaces the callback (nullptr removes it). True on success.
  bool setCallback(Callback callback);
  // Reports on the run loop; unschedule stops it.
  bool scheduleWithRunLoop(const std::shared_ptr<ns::RunLoop>& runLoop);
  bool unscheduleFromRunLoop(const std::shared_ptr<ns::RunLoop>& runLoop);
  // Reports on a serial queue; nullptr stops it.
  bool setDispatchQueue(const std::shared_ptr<ns::DispatchQueue>& queue);

  // Process-wide. nullptr goes back to the Linux provider.
  static void setProviderForTesting(Provider provider);
  // Re-reads every scheduled target and reports those whose flags changed (tests call it after
  // changing what their provider answers; the Linux watcher calls it on kernel announcements).
  static void reevaluateAll();
  // What the Linux provider answers for a target.
  static std::uint32_t systemFlags(const NetworkReachability& target);

  struct Private {};
  NetworkReachability(Private, Kind kind, std::string hostName, std::string addressText, int family);

 private:
  void deliverIfChanged();
  bool isScheduled() const;
  void attach();

  const Kind kind_;
  const std::string hostName_;
  const std::string addressText_;
  const int family_;

  mutable std::mutex mutex_;
  Callback callback_;
  std::weak_ptr<ns::RunLoop> runLoop_;
  std::shared_ptr<ns::DispatchQueue> queue_;
  std::optional<std::uint32_t> lastReported_;
};

using NetworkReachabilityPtr = std::shared_ptr<NetworkReachability>;

}  // namespace sc
