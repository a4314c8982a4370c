/*
 * Makes network monitors for a host name, an address or a URL, and turns the target's flag bits
 * into yes/no answers, a status and text. A target that cannot be made gives nullptr instead of a
 * monitor. The flags are read afresh for each query, whether or not the notifier runs.
 * startNotifier() ties the target's callback to the serial queue and stores the monitor's own
 * strong reference, which stopNotifier() releases; in between, each change goes through
 * reachabilityChanged().
 */
#include "app/ZUReachability.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Url.h"
#include "platform/net/NetworkReachability.h"

namespace {

std::shared_ptr<ZUReachability> wrap(std::shared_ptr<sc::NetworkReachability> target) {
  return target ? std::make_shared<ZUReachability>(std::move(target)) : nullptr;
}

std::shared_ptr<ZUReachability> ipv4(in_addr address, int port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  sa.sin_addr = address;
  return ZUReachability::reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&sa));
}

}  // namespace

std::shared_ptr<ZUReachability> ZUReachability::reachabilityWithHostname(const std::string& hostName) {
  return wrap(sc::NetworkReachability::createWithName(hostName));
}

std::shared_ptr<ZUReachability> ZUReachability::reachabilityWithAddress(const sockaddr* address) {
  return wrap(sc::NetworkReachability::createWithAddress(address));
}

std::shared_ptr<ZUReachability> ZUReachability::reachabilityForInternetConnection() {
  return ipv4(in_addr{0}, 0);
}

std::shared_ptr<ZUReachability> ZUReachability::reachabilityForLocalWiFi() {
  in_addr linkLocal{htonl(0xA9FE0000u)};  // 169.254.0.0
  return ipv4(linkLocal, 0);
}

bool ZUReachability::isIpAddress(const std::string& host) {
  in_addr address{};
  // Only a full dotted IPv4 address gives 1, so "10.0.0" and an IPv6 literal such as "::1" both
  // count as host names.
  return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

std::shared_ptr<ZUReachability> ZUReachability::reachabilityWithURL(const std::string& text) {
  auto url = ns::Url::URLWithString(text);
  if (!url) return nullptr;
  std::string host = url->host();
  if (host.empty()) return nullptr;
  if (isIpAddress(host)) {
    in_addr address{};
    inet_pton(AF_INET, host.c_str(), &address);
    int port = url->port() ? *url->port() : (url->scheme() == "https" ? 443 : 80);
    return ipv4(address, port);
  }
  return reachabilityWithHostname(host);
}

ZUReachability::ZUReachability(std::shared_ptr<sc::NetworkReachability> target)
    : target_(std::move(target)), queue_(ns::DispatchQueue::create("com.harvo.reachability")) {}

ZUReachability::~ZUReachability() {
  if (target_) {
    target_->setCallback(nullptr);
    target_->setDispatchQueue(nullptr);
  }
}

// The monitor must be owned by a shared_ptr, as the factories return it, for shared_from_this(). A
// second call while running changes nothing and returns true. The self-reference is stored only
// after both steps succeed, so a failed start leaves nothing to stop.
bool ZUReachability::startNotifier() {
  auto self = std::static_pointer_cast<ZUReachability>(shared_from_this());
  if (reachabilityObject_ == self) return true;
  // The callback owns no share of the monitor, so reachabilityObject_ alone decides how long a
  // running one keeps itself alive; a change that comes after its end finds lock() empty and is
  // dropped.
  std::weak_ptr<ZUReachability> weak = self;
  if (!target_ || !target_->setCallback([weak](sc::NetworkReachability&, std::uint32_t flags) {
        if (auto monitor = weak.lock()) monitor->reachabilityChanged(flags);
      })) {
    reachabilityObject_.reset();
    return false;
  }
  if (!target_->setDispatchQueue(queue_)) {
    target_->setCallback(nullptr);
    reachabilityObject_.reset();
    return false;
  }
  reachabilityObject_ = self;
  return true;
}

void ZUReachability::stopNotifier() {
  if (target_) {
    target_->setCallback(nullptr);
    target_->setDispatchQueue(nullptr);
  }
  // Comes last: this may drop the final owner and destroy the monitor, so no member may be touched
  // after it.
  reachabilityObject_.reset();
}

std::uint32_t ZUReachability::reachabilityFlags() const {
  std::uint32_t flags = 0;
  // A failed read looks like no flags at all, so the queries built on this answer false.
  if (!target_ || !target_->getFlags(&flags)) return 0;
  return flags;
}

bool ZUReachability::isReachableWithFlags(std::uint32_t flags) const {
  if (!(flags & sc::kReachabilityFlagsReachable)) return false;
  const std::uint32_t both =
      sc::kReachabilityFlagsConnectionRequired | sc::kReachabilityFlagsTransientConnection;
  // Either bit alone still counts as reachable; only a transient connection that must first be set
  // up is refused.
  if ((flags & both) == both) return false;
  if ((flags & sc::kReachabilityFlagsIsWWAN) && !reachableOnWWAN) return false;
  return true;
}

bool ZUReachability::isReachable() const {
  std::uint32_t flags = 0;
  return target_ && target_->getFlags(&flags) && isReachableWithFlags(flags);
}

bool ZUReachability::isReachableViaWWAN() const {
  // Does not consult reachableOnWWAN: with that false and a cellular link up, this is true while
  // isReachable() is false.
  std::uint32_t f = reachabilityFlags();
  return (f & sc::kReachabilityFlagsReachable) && (f & sc::kReachabilityFlagsIsWWAN);
}

bool ZUReachability::isReachableViaWiFi() const {
  std::uint32_t f = reachabilityFlags();
  return (f & sc::kReachabilityFlagsReachable) && !(f & sc::kReachabilityFlagsIsWWAN);
}

bool ZUReachability::isConnectionRequired() const {
  return reachabilityFlags() & sc::kReachabilityFlagsConnectionRequired;
}

bool ZUReachability::isConnectionOnDemand() const {
  std::uint32_t f = reachabilityFlags();
  return (f & sc::kReachabilityFlagsConnectionRequired) &&
         (f & (sc::kReachabilityFlagsConnectionOnTraffic | sc::kReachabilityFlagsConnectionOnDemand));
}

bool ZUReachability::isInterventionRequired() const {
  std::uint32_t f = reachabilityFlags();
  return (f & sc::kReachabilityFlagsConnectionRequired) &&
         (f & sc::kReachabilityFlagsInterventionRequired);
}

ZUReachability::NetworkStatus ZUReachability::currentReachabilityStatus() const {
  if (!isReachable()) return NotReachable;
  return isReachableViaWiFi() ? ReachableViaWiFi : ReachableViaWWAN;
}

std::string ZUReachability::currentReachabilityString() const {
  // Indexed by NetworkStatus, so the order must follow its values 0, 1 and 2.
  static const char* keys[] = {"No Connection", "Cellular", "WiFi"};
  auto bundle = ns::Bundle::mainBundle();
  const char* key = keys[currentReachabilityStatus()];
  return bundle ? bundle->localizedStringForKey(key, "") : std::string(key);
}

// Unset bits show as '-': a target reachable over cellular with no other flag gives "WR -------".
// Case matters: 'c' is connection required, 'C' connection on traffic.
std::string ZUReachability::currentReachabilityFlags() const {
  std::uint32_t f = reachabilityFlags();
  auto bit = [f](std::uint32_t b, char c) { return (f & b) ? c : '-'; };
  return ns::format("%c%c %c%c%c%c%c%c%c", bit(sc::kReachabilityFlagsIsWWAN, 'W'),
                    bit(sc::kReachabilityFlagsReachable, 'R'),
                    bit(sc::kReachabilityFlagsConnectionRequired, 'c'),
                    bit(sc::kReachabilityFlagsTransientConnection, 't'),
                    bit(sc::kReachabilityFlagsInterventionRequired, 'i'),
                    bit(sc::kReachabilityFlagsConnectionOnTraffic, 'C'),
                    bit(sc::kReachabilityFlagsConnectionOnDemand, 'D'),
                    bit(sc::kReachabilityFlagsIsLocalAddress, 'l'),
                    bit(sc::kReachabilityFlagsIsDirect, 'd'));
}

std::string ZUReachability::description() const {
  return ns::format("<%@: %p (%@)>", className(), static_cast<const void*>(this),
                    currentReachabilityFlags());
}

// Judges the flags it was handed instead of reading them again, so the blocks match the change
// reported. With reachableOnWWAN false, a cellular link runs unreachableBlock while
// reachabilityBlock still gets the raw flags.
void ZUReachability::reachabilityChanged(std::uint32_t flags) {
  if (isReachableWithFlags(flags)) {
    if (reachableBlock) reachableBlock(*this);
  } else if (unreachableBlock) {
    unreachableBlock(*this);
  }
  if (reachabilityBlock) reachabilityBlock(*this, flags);
  // The captured owner keeps the monitor alive until the notification is posted, even when a block
  // has just stopped it.
  auto self = std::static_pointer_cast<ZUReachability>(shared_from_this());
  ns::dispatchMain([self] {
    ns::NotificationCenter::defaultCenter()->post(kZUReachabilityChangedNotification, self);
  });
}
