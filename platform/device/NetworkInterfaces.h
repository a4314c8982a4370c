// The host's network interfaces as getifaddrs reports them: name, flags, IPv4 and IPv6 addresses
// and the hardware (MAC) address. Device interface names ("en0") are mapped to host names through
// the device profile; tests may replace the whole list. Not for reachability or routing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dev {

struct NetworkInterface {
  std::string name;
  unsigned flags = 0;                         // IFF_UP, IFF_LOOPBACK, ...
  std::vector<std::string> ipv4Addresses;     // dotted text, in the order the system lists them
  std::vector<std::string> ipv6Addresses;     // text form, scope id dropped
  std::vector<std::uint8_t> hardwareAddress;  // empty when the interface has none

  // Upper-case "AA:BB:CC:DD:EE:FF"; empty without a hardware address.
  std::string macAddress() const;
};

class NetworkInterfaces {
 public:
  // Every interface, one entry per name, in the order the system first lists them.
  static std::vector<NetworkInterface> all();
  // The interface a device name stands for (after the profile's interfaceNames mapping).
  static std::optional<NetworkInterface> named(const std::string& deviceName);
  // The first IPv4 address of that interface, or "" when there is none.
  static std::string ipv4AddressOf(const std::string& deviceName);

  // Tests fix the list; nullopt goes back to getifaddrs.
  static void setFixedList(std::optional<std::vector<NetworkInterface>> interfaces);
};

}  // namespace dev
