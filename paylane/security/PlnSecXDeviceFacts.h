// The raw platform answers the security SDK's device data is made of, one query per platform
// call. The Linux implementation asks the host for what belongs to the machine it runs on (the
// size of the home volume) and the configured device profile, main bundle and user defaults for
// the phone's own facts, so the data and its hash stay the same from run to run; tests install
// fixed facts. Queries may throw: the device-info facade turns that into its defaults. Not the
// collector (ASSStaticInfoCollector) and not reachability (sc::NetworkReachability).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

// The kernel's boot-time record: seconds and microseconds since 1970.
struct PlnSecXBootTime {
  std::int64_t seconds = 0;
  std::int32_t microseconds = 0;
};

struct PlnSecXSensors {
  bool accelerometer = false;
  bool gyro = false;
  bool magnetometer = false;
};

class PlnSecXDeviceFacts {
 public:
  virtual ~PlnSecXDeviceFacts() = default;

  // A system control value by name ("hw.machine", "kern.hostname"); nullopt when unknown.
  virtual std::optional<std::string> sysctlString(const std::string& name) const = 0;
  // The hardware control value of a selector (3 processor count, 15 processor frequency);
  // nullopt when the call fails.
  virtual std::optional<std::uint32_t> hardwareSysctl(std::uint32_t selector) const = 0;
  // nullopt when the read fails.
  virtual std::optional<PlnSecXBootTime> bootTime() const = 0;
  virtual double systemUptime() const = 0;
  virtual std::string systemVersion() const = 0;
  virtual std::string systemName() const = 0;
  virtual std::string deviceName() const = 0;
  // Main screen bounds in points.
  virtual double screenWidth() const = 0;
  virtual double screenHeight() const = 0;
  // nullopt without a SIM.
  virtual std::optional<dev::Carrier> cellularProvider() const = 0;
  // The telephony constant's text ("CTRadioAccessTechnologyLTE"); nullopt when none is reported.
  virtual std::optional<std::string> radioAccessTechnology() const = 0;
  virtual std::optional<std::string> vendorIdentifier() const = 0;
  // nullopt in a build without the advertising framework.
  virtual std::optional<std::string> advertisingIdentifier() const = 0;
  // File-system size and free size of the home directory's volume, in bytes.
  virtual std::optional<std::uint64_t> fileSystemSize() const = 0;
  virtual std::optional<std::uint64_t> fileSystemFreeSize() const = 0;
  virtual std::uint64_t physicalMemory() const = 0;
  virtual float batteryLevel() const = 0;
  virtual int batteryState() const = 0;
  // The Wi-Fi capable interfaces ("en0"), and the current network information of one of them
  // (a dictionary with "SSID" and "BSSID"), nil when it is not joined.
  virtual std::vector<std::string> supportedNetworkInterfaces() const = 0;
  virtual ns::Value currentNetworkInfo(const std::string& interfaceName) const = 0;
  virtual std::optional<std::string> bundleIdentifier() const = 0;
  // The main bundle's "CFBundleVersion".
  virtual std::optional<std::string> bundleVersion() const = 0;
  // The user default "AppleLanguages", as stored (nil when missing).
  virtual ns::Value appleLanguages() const = 0;
  virtual std::string timeZoneDescription() const = 0;
  virtual PlnSecXSensors sensors() const = 0;

  // The process-wide facts (the Linux implementation unless one was installed).
  static std::shared_ptr<const PlnSecXDeviceFacts> current();
  // nullptr goes back to the Linux implementation.
  static void setCurrent(std::shared_ptr<const PlnSecXDeviceFacts> facts);
};

class PlnSecXLinuxDeviceFacts : public PlnSecXDeviceFacts {
 public:
  std::optional<std::string> sysctlString(const std::string& name) const override;
  std::optional<std::uint32_t> hardwareSysctl(std::uint32_t selector) const override;
  std::optional<PlnSecXBootTime> bootTime() const override;
  double systemUptime() const override;
  std::string systemVersion() const override;
  std::string systemName() const override;
  std::string deviceName() const override;
  double screenWidth() const override;
  double screenHeight() const override;
  std::optional<dev::Carrier> cellularProvider() const override;
  std::optional<std::string> radioAccessTechnology() const override;
  std::optional<std::string> vendorIdentifier() const override;
  std::optional<std::string> advertisingIdentifier() const override;
  std::optional<std::uint64_t> fileSystemSize() const override;
  std::optional<std::uint64_t> fileSystemFreeSize() const override;
  std::uint64_t physicalMemory() const override;
  float batteryLevel() const override;
  int batteryState() const override;
  std::vector<std::string> supportedNetworkInterfaces() const override;
  ns::Value currentNetworkInfo(const std::string& interfaceName) const override;
  std::optional<std::string> bundleIdentifier() const override;
  std::optional<std::string> bundleVersion() const override;
  ns::Value appleLanguages() const override;
  std::string timeZoneDescription() const override;
  PlnSecXSensors sensors() const override;
};
