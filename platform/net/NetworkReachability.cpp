/*
 * Answers whether a host name or socket address can be reached and reports changes to a callback.
 * getFlags computes the flags with the installed provider or, without one, from the kernel's route
 * tables and interface addresses. Scheduling on a run loop or queue enters the target in a
 * registry through attach, which starts the netlink watcher thread on first use. The watcher calls
 * reevaluateAll, which ends in deliverIfChanged; that posts a report when the flags differ from
 * the last ones. The registry mutex guards the list and the provider, and a target's own mutex
 * guards its callback and destination.
 */
#include "platform/net/NetworkReachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

namespace sc {
namespace {

// Every target that reports somewhere, and the provider in force.
struct Registry {
  std::mutex mutex;
  // Weak, so being scheduled does not keep a target alive; attach and reevaluateAll sweep out
  // expired entries.
  std::vector<std::weak_ptr<NetworkReachability>> scheduled;
  NetworkReachability::Provider provider;
  // Set by the first attach and not cleared again, so startWatcher is called at most once in the
  // process.
  bool watching = false;
};

Registry& registry() {
  static Registry* r = new Registry();  // lives for the process, like the watcher thread
  return *r;
}

bool hasDefaultRoute() {
  std::ifstream v4("/proc/net/route");
  std::string line;
  std::getline(v4, line);  // header
  while (std::getline(v4, line)) {
    std::istringstream in(line);
    std::string iface, destination, gateway;
    unsigned flags = 0;
    in >> iface >> destination >> gateway >> std::hex >> flags;
    // The flags column is hexadecimal: 0003 has bit 0x1 set, so a row with an all-zero destination
    // and that value counts as a default route.
    if (destination == "00000000" && (flags & 0x1)) return true;  // RTF_UP
  }
  std::ifstream v6("/proc/net/ipv6_route");
  while (std::getline(v6, line)) {
    // destination (32 hex) and prefix length 00, not the loopback device.
    if (line.compare(0, 32, std::string(32, '0')) == 0 && line.compare(33, 2, "00") == 0 &&
        line.find(" lo") == std::string::npos)
      return true;
  }
  return false;
}

// The address is raw network-order bytes, 4 for AF_INET and 16 otherwise, as the sockaddr
// structures hold them. An unreadable interface list gives false.
bool isOwnAddress(int family, const void* address) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* p = list; p && !found; p = p->ifa_next) {
    // An interface entry may carry no address, so the null test has to come before the family is
    // read.
    if (!p->ifa_addr || p->ifa_addr->sa_family != family) continue;
    if (family == AF_INET) {
      found = std::memcmp(&reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr, address, 4) == 0;
    } else {
      found = std::memcmp(&reinterpret_cast<sockaddr_in6*>(p->ifa_addr)->sin6_addr, address, 16) == 0;
    }
  }
  freeifaddrs(list);
  return found;
}

// Waits for the kernel's link, address and route announcements and re-reads the targets.
void startWatcher() {
  int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                    RTMGRP_IPV6_ROUTE;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd);
    return;
  }
  std::thread([fd] {
    char buffer[8192];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, -1) <= 0) continue;
      if (::recv(fd, buffer, sizeof buffer, 0) <= 0) continue;
      // The message is not parsed: whatever was announced, the flags are computed anew and
      // deliverIfChanged drops the unchanged ones.
      NetworkReachability::reevaluateAll();
    }
  }).detach();
}

}  // namespace

NetworkReachability::NetworkReachability(Private, Kind kind, std::string hostName,
                                         std::string addressText, int family)
    : kind_(kind), hostName_(std::move(hostName)), addressText_(std::move(addressText)), family_(family) {}

NetworkReachability::~NetworkReachability() = default;

std::shared_ptr<NetworkReachability> NetworkReachability::createWithName(const std::string& hostName) {
  if (hostName.empty()) return nullptr;
  return std::make_shared<NetworkReachability>(Private{}, Kind::HostName, hostName, "", 0);
}

std::shared_ptr<NetworkReachability> NetworkReachability::createWithAddress(const sockaddr* address) {
  if (!address) return nullptr;
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  } else {
    return nullptr;
  }
  return std::make_shared<NetworkReachability>(Private{}, Kind::Address, "", text,
                                               address->sa_family);
}

// Host names are not resolved: any name but "localhost" depends on the default route. An IPv4
// address starting with 127 gives 1<<1 | 1<<16 | 1<<17 = 0x30002; a remote one gives 0x2 with a
// default route and 0 without.
std::uint32_t NetworkReachability::systemFlags(const NetworkReachability& target) {
  if (target.kind_ == Kind::Address) {
    unsigned char raw[16] = {};
    inet_pton(target.family_, target.addressText_.c_str(), raw);
    bool loopback = target.family_ == AF_INET ? raw[0] == 127
                                              : std::memcmp(raw, in6addr_loopback.s6_addr, 16) == 0;
    // The zero address skips the own-address test and gets the default-route answer. An IPv4
    // address fills just the first 4 of the 16 bytes.
    bool zero = std::all_of(raw, raw + (target.family_ == AF_INET ? 4 : 16),
                            [](unsigned char b) { return b == 0; });
    if (loopback || (!zero && isOwnAddress(target.family_, raw))) {
      return kReachabilityFlagsReachable | kReachabilityFlagsIsLocalAddress |
             kReachabilityFlagsIsDirect;
    }
  } else if (target.hostName_ == "localhost") {
    return kReachabilityFlagsReachable | kReachabilityFlagsIsLocalAddress | kReachabilityFlagsIsDirect;
  }
  return hasDefaultRoute() ? std::uint32_t{kReachabilityFlagsReachable} : 0u;
}

bool NetworkReachability::getFlags(std::uint32_t* flags) const {
  if (!flags) return false;
  Provider provider;
  {
    // The provider is copied so that it runs without the registry mutex; one that called getFlags
    // itself would otherwise deadlock.
    std::lock_guard lock(registry().mutex);
    provider = registry().provider;
  }
  *flags = provider ? provider(*this) : systemFlags(*this);
  return true;
}

bool NetworkReachability::setCallback(Callback callback) {
  std::lock_guard lock(mutex_);
  callback_ = std::move(callback);
  return true;
}

bool NetworkReachability::isScheduled() const {
  std::lock_guard lock(mutex_);
  // A destroyed run loop counts as unscheduled because it is held weakly, while queue_ keeps its
  // queue alive.
  return !runLoop_.expired() || queue_ != nullptr;
}

void NetworkReachability::attach() {
  bool startWatching = false;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Dropping this target's earlier entry along with the dead ones keeps it listed once, however
    // often it is rescheduled.
    std::erase_if(r.scheduled, [&](const auto& w) {
      auto p = w.lock();
      return !p || p.get() == this;
    });
    r.scheduled.push_back(weak_from_this());
    if (!r.watching) startWatching = r.watching = true;
  }
  if (startWatching) startWatcher();
  {
    std::lock_guard lock(mutex_);
    lastReported_.reset();  // the first status after scheduling is reported once
  }
  deliverIfChanged();
}

bool NetworkReachability::scheduleWithRunLoop(const std::shared_ptr<ns::RunLoop>& runLoop) {
  if (!runLoop) return false;
  {
    // A target has one destination, so choosing a run loop drops the queue. The lock must end
    // before attach, which takes mutex_ again.
    std::lock_guard lock(mutex_);
    runLoop_ = runLoop;
    queue_.reset();
  }
  attach();
  return true;
}

bool NetworkReachability::unscheduleFromRunLoop(const std::shared_ptr<ns::RunLoop>& runLoop) {
  std::lock_guard lock(mutex_);
  // A run loop other than the current one leaves the schedule alone. After a match the registry
  // entry stays, and reevaluateAll passes over it through isScheduled.
  if (runLoop_.lock() != runLoop) return false;
  runLoop_.reset();
  return true;
}

bool NetworkReachability::setDispatchQueue(const std::shared_ptr<ns::DispatchQueue>& queue) {
  {
    std::lock_guard lock(mutex_);
    queue_ = queue;
    // Null clears the queue but leaves a run loop in place.
    if (queue) runLoop_.reset();
  }
  if (queue) attach();
  return true;
}

void NetworkReachability::deliverIfChanged() {
  std::uint32_t flags = 0;
  if (!getFlags(&flags)) return;
  std::shared_ptr<ns::RunLoop> loop;
  std::shared_ptr<ns::DispatchQueue> queue;
  {
    std::lock_guard lock(mutex_);
    // An empty lastReported_ equals no value, so the first status gets through even when it is 0.
    if (lastReported_ == flags) return;
    loop = runLoop_.lock();
    queue = queue_;
    if (!loop && !queue) return;
    // Recorded when the report is posted, not when it runs, so a second announcement with the same
    // flags posts nothing.
    lastReported_ = flags;
  }
  // A pending report holds the target weakly and does nothing if it is gone by then.
  std::weak_ptr<NetworkReachability> weak = weak_from_this();
  auto report = [weak, flags] {
    auto self = weak.lock();
    if (!self) return;
    Callback callback;
    {
      // The callback is copied and the mutex released before the call, so it may call setCallback
      // or unschedule the target without deadlock. Asking isScheduled this late drops a report
      // that was still pending when the target was unscheduled.
      std::lock_guard lock(self->mutex_);
      callback = self->callback_;
    }
    if (callback && self->isScheduled()) callback(*self, flags);
  };
  if (queue) {
    queue->async(report);
  } else {
    loop->post(report);
  }
}

void NetworkReachability::setProviderForTesting(Provider provider) {
  std::lock_guard lock(registry().mutex);
  registry().provider = std::move(provider);
}

void NetworkReachability::reevaluateAll() {
  // Strong references are collected under the registry mutex but used after its release, because
  // getFlags locks that same non-recursive mutex. They also keep the targets alive during
  // delivery.
  std::vector<std::shared_ptr<NetworkReachability>> targets;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.scheduled, [](const auto& w) { return w.expired(); });
    for (const auto& w : r.scheduled) {
      if (auto p = w.lock()) targets.push_back(p);
    }
  }
  for (const auto& t : targets) {
    if (t->isScheduled()) t->deliverIfChanged();
  }
}

}  // namespace sc
