// The device queries behind the security SDK's device data: `internal_DeviceInfoMXXTIY` asks the
// platform (through PlnSecXDeviceFacts) without a guard, and the facade `PlnSecXDeviceInfoMXXTIY`
// answers the same operations with each failure turned into its default. Also the network status
// of a host. Not the collector that names and formats the values (ASSStaticInfoCollector).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ns {
class RunLoop;
}
namespace sc {
class NetworkReachability;
}
class PlnSecXLocalAuthContext;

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
  // Sends `selector` with the policy 1 and no error out-parameter; false for any selector the
  // lookup does not use.
  static bool checkPolicy(PlnSecXLocalAuthContext& object, std::string_view selector);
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

// The telephony network information object: the SIM's cellular provider and the current radio
// access technology, read from the device each time they are asked for.
class PlnSecXTelephonyNetworkInfo {
 public:
  std::optional<dev::Carrier> subscriberCellularProvider() const;
  std::optional<std::string> currentRadioAccessTechnology() const;
};

// Holds the one telephony information object of the process (created on first use).
class PlnSecXPhoneInfoHolderMXXTIY {
 public:
  static std::shared_ptr<PlnSecXTelephonyNetworkInfo> sharedInstance();
};

// What the biometric lookup expects of the platform's local-authentication context class, which
// it finds by the name "LAContext" at run time. No such class is part of this system; a build
// that has one registers it under that name.
class PlnSecXLocalAuthContext : public ns::Object {
 public:
  // Whether the object answers "canEvaluatePolicy:error:" or "evaluatedPolicyDomainState".
  virtual bool respondsToSelector(std::string_view selector) const = 0;
  virtual bool canEvaluatePolicy(long policy, ns::ErrorPtr* error) = 0;
  virtual std::optional<ns::Data> evaluatedPolicyDomainState() = 0;
};

// Network status of a host: 0 not reachable, 1 without a cellular link, 2 cellular of unknown
// generation, 3 LTE, 4 3G, 5 2G.
class PlnSecXReachabilityMXXTIY : public std::enable_shared_from_this<PlnSecXReachabilityMXXTIY> {
 public:
  // Stops the notifier: nothing reaches the object once it is gone.
  ~PlnSecXReachabilityMXXTIY();

  // nullptr when no reachability can be made for the name.
  static std::shared_ptr<PlnSecXReachabilityMXXTIY> reachabilityWithHostName(
      const std::string& hostName);

  long currentReachabilityStatus() const;
  static long networkStatusForFlags(std::uint32_t flags);
  static long localWiFiStatusForFlags(std::uint32_t flags);

  // Reports changes on the current run loop to a callback that only checks the object is still
  // there (it posts nothing). True when both the callback and the scheduling took.
  bool startNotifier();
  // Unschedules from the current run loop.
  void stopNotifier();

  std::shared_ptr<sc::NetworkReachability> reachabilityRef;
  // Always false: made for a host name.
  bool localWiFiRef = false;

 private:
  std::weak_ptr<ns::RunLoop> notifierLoop_;
};
