// The device queries behind the security SDK's device data: `internal_DeviceInfoMXXTIY` asks the
// platform (through PlnSecXDeviceFacts) without a guard, and the facade `PlnSecXDeviceInfoMXXTIY`
// answers the same operations with each failure turned into its default. Also the network status
// of a host. Not the collector that names and formats the values (ASSStaticInfoCollector).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

namespace sc {
class NetworkReachability;
}

class internal_DeviceInfoMXXTIY {
 public:
  static long getReachabilityStatusForHost(const std::string& host);
  static std::string getSystemVersion();
  static std::string getSystemName();
  static std::optional<std::string> getBundleIdentifier();
  static std::string getScreenSize();
  static std::string carrierName();
  static std::string getDeviceName();
  static std::optional<std::string> getVendorIdentifier();
  static std::optional<std::string> getAdvertisingIdentifier();
  static std::string getMachineModel();
  static long getCpuFrequency();
  static long getCpuCount();
  static std::optional<std::uint64_t> getDiskSize();
  static std::optional<std::uint64_t> getDiskFreeSize();
  static float getBatteryLevel();
  static long getBatteryState();
  static std::string getWifiBSSID();
  static std::string getHostName();
  static std::string getHardwareMachine();
  static std::string getScreenWidth();
  static std::string getScreenHeight();
  static std::uint64_t getPhysicalMemory();
  static std::optional<std::string> getAppIdentifier();
  static std::optional<std::string> getAppBuildVersion();
  static ns::Value getCurrentNetworkInfo();
  static std::optional<ns::Data> getBiometricDomainState();
  static std::optional<std::string> getPreferredLanguage();
  static std::string getTimeZoneDescription();
  static std::optional<std::string> getMobileNetworkCode();
  static std::optional<std::string> getMobileCountryCode();
  static std::string getBootTime();
  static std::string getSystemUptime();
  static std::string getSensorList();

  // The system control text of `name`; empty when it cannot be read.
  static std::string getSysctlString(const std::string& name);
  // The hardware control value of `selector`; 0 when the call fails.
  static std::uint32_t getHardwareSysctl(std::uint32_t selector);
  static std::optional<std::string> internal_getAdvIdDisabled();
};

// Same operations; an exception of the query gives the default (empty text, 0, nil).
class PlnSecXDeviceInfoMXXTIY {
 public:
  static long getReachabilityStatusForHost(const std::string& host);
  static std::string getSystemVersion();
  static std::string getSystemName();
  static std::optional<std::string> getBundleIdentifier();
  static std::string getScreenSize();
  static std::string carrierName();
  static std::string getDeviceName();
  static std::optional<std::string> getVendorIdentifier();
  static std::optional<std::string> getAdvertisingIdentifier();
  static std::string getMachineModel();
  static long getCpuFrequency();
  static long getCpuCount();
  // nil when the volume cannot be read; 0 when the query raised.
  static std::optional<std::uint64_t> getDiskSize();
  static std::optional<std::uint64_t> getDiskFreeSize();
  static float getBatteryLevel();
  static long getBatteryState();
  static std::string getWifiBSSID();
  static std::string getHostName();
  static std::string getHardwareMachine();
  static std::string getScreenWidth();
  static std::string getScreenHeight();
  static std::uint64_t getPhysicalMemory();
  static std::optional<std::string> getAppIdentifier();
  static std::optional<std::string> getAppBuildVersion();
  static ns::Value getCurrentNetworkInfo();
  static std::optional<ns::Data> getBiometricDomainState();
  static std::optional<std::string> getPreferredLanguage();
  static std::string getTimeZoneDescription();
  static std::optional<std::string> getMobileNetworkCode();
  static std::optional<std::string> getMobileCountryCode();
  static std::string getBootTime();
  static std::string getSystemUptime();
  static std::string getSensorList();
};

// Network status of a host: 0 not reachable, 1 without a cellular link, 2 cellular of unknown
// generation, 3 LTE, 4 3G, 5 2G.
class PlnSecXReachabilityMXXTIY {
 public:
  // nullptr when no reachability can be made for the name.
  static std::shared_ptr<PlnSecXReachabilityMXXTIY> reachabilityWithHostName(
      const std::string& hostName);

  long currentReachabilityStatus() const;
  static long networkStatusForFlags(std::uint32_t flags);
  static long localWiFiStatusForFlags(std::uint32_t flags);

  std::shared_ptr<sc::NetworkReachability> reachabilityRef;
  // Always false: made for a host name.
  bool localWiFiRef = false;
};
