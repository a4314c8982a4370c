/*
 * Folds the records of getifaddrs into one entry per interface name and answers lookups by device
 * name on top of that list. ipv4AddressOf asks named, which translates the name and scans the
 * result of all, which in turn returns either the fixed list or a new enumeration. Nothing is
 * cached, so without a fixed list each call asks the system again. The fixed list is shared by all
 * threads and is guarded by fixedMutex.
 */
#include "platform/device/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/ProcessWide.h"

namespace dev {

namespace {

std::mutex fixedMutex;
// Lives for the process: threads still read it while the process exits.
std::optional<std::vector<NetworkInterface>>& fixedList =
    ns::processWide<std::optional<std::vector<NetworkInterface>>>();

// The reference points into the vector and dies with the next push_back, so enumerate fetches it
// anew for each record.
NetworkInterface& entryFor(std::vector<NetworkInterface>& list, const char* name) {
  auto found = std::find_if(list.begin(), list.end(),
                            [&](const NetworkInterface& entry) { return entry.name == name; });
  if (found != list.end()) return *found;
  list.push_back(NetworkInterface{name, 0, {}, {}, {}});
  return list.back();
}

std::vector<NetworkInterface> enumerate() {
  std::vector<NetworkInterface> list;
  ifaddrs* head = nullptr;
  if (::getifaddrs(&head) != 0) return list;
  for (ifaddrs* item = head; item != nullptr; item = item->ifa_next) {
    if (item->ifa_name == nullptr) continue;
    // The system gives one record per address: an interface with a MAC, one IPv4 and one IPv6
    // address comes up three times and ends as one entry.
    NetworkInterface& entry = entryFor(list, item->ifa_name);
    entry.flags |= item->ifa_flags;
    const sockaddr* address = item->ifa_addr;
    // A record may carry no address; its name and flags are already stored by now, so the
    // interface is still listed.
    if (address == nullptr) continue;
    if (address->sa_family == AF_INET) {
      char text[INET_ADDRSTRLEN] = {};
      auto* in = reinterpret_cast<const sockaddr_in*>(address);
      if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
        entry.ipv4Addresses.push_back(text);
    } else if (address->sa_family == AF_INET6) {
      char text[INET6_ADDRSTRLEN] = {};
      auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
      if (::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) {
        entry.ipv6Addresses.push_back(text);
      }
    } else if (address->sa_family == AF_PACKET) {
      auto* link = reinterpret_cast<const sockaddr_ll*>(address);
      // Cutting the reported length to the size of sll_addr keeps the copy inside the array.
      std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
      entry.hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
    }
  }
  ::freeifaddrs(head);
  return list;
}

}  // namespace

std::string NetworkInterface::macAddress() const {
  std::string text;
  char part[4];
  for (std::size_t i = 0; i < hardwareAddress.size(); ++i) {
    // The longest part, ":FF" with its terminator, fills the four bytes of the buffer exactly;
    // bytes 0x0A and 0xFF give "0A:FF".
    std::snprintf(part, sizeof part, i == 0 ? "%02X" : ":%02X", hardwareAddress[i]);
    text += part;
  }
  return text;
}

std::vector<NetworkInterface> NetworkInterfaces::all() {
  {
    std::lock_guard lock(fixedMutex);
    if (fixedList) return *fixedList;
  }
  return enumerate();
}

std::optional<NetworkInterface> NetworkInterfaces::named(const std::string& deviceName) {
  std::string hostName = deviceName;
  auto profile = DeviceProfile::current();
  // A name the profile does not map is looked up unchanged.
  if (auto mapped = profile->interfaceNames.find(deviceName);
      mapped != profile->interfaceNames.end()) {
    hostName = mapped->second;
  }
  for (auto& entry : all()) {
    if (entry.name == hostName) return entry;
  }
  return std::nullopt;
}

std::string NetworkInterfaces::ipv4AddressOf(const std::string& deviceName) {
  auto entry = named(deviceName);
  return entry && !entry->ipv4Addresses.empty() ? entry->ipv4Addresses.front() : "";
}

void NetworkInterfaces::setFixedList(std::optional<std::vector<NetworkInterface>> interfaces) {
  std::lock_guard lock(fixedMutex);
  fixedList = std::move(interfaces);
}

}  // namespace dev
