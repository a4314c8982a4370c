// The fixed facts of the phone this process pretends to be: model, system, screen, identifiers,
// carrier, languages, time zone, memory, boot time, battery, sensors. Values are configured, never
// read from the host, so every machine gives the same outputs; tests replace the process-wide
// profile and reset it. Not for network interfaces (real, see NetworkInterfaces) or storage
// locations (see DeviceHome).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dev {

// The SIM's operator, as the telephony interface reports it.
struct Carrier {
  std::string carrierName;
  std::string mobileCountryCode;
  std::string mobileNetworkCode;
  std::string isoCountryCode;
  bool allowsVOIP = true;
};

// The Wi-Fi network the device is joined to.
struct WifiNetwork {
  std::string ssid;
  std::string bssid;
};

enum class UserInterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };
enum class BatteryState { Unknown = 0, Unplugged = 1, Charging = 2, Full = 3 };

struct DeviceProfile {
  // The hardware model code ("hw.machine").
  std::string modelCode = "iPhone10,3";
  // The generic model name and the user-given device name.
  std::string model = "iPhone";
  std::string name = "iPhone";
  // The network host name ("kern.hostname").
  std::string hostName = "iPhone";
  std::string systemName = "iOS";
  std::string systemVersion = "13.3";
  UserInterfaceIdiom userInterfaceIdiom = UserInterfaceIdiom::Phone;

  // Main screen, in points, and its scale; the safe-area insets of a full-screen window.
  double screenWidth = 375;
  double screenHeight = 812;
  double screenScale = 3;
  double safeAreaTop = 44;
  double safeAreaBottom = 34;

  // Upper-case UUID texts. An absent advertising id stands for a build without the framework;
  // the all-zero id is what a device with tracking limited reports.
  std::optional<std::string> advertisingIdentifier = "5E0A6F4C-3B9D-4E21-8C7A-1D2F3B4C5D6E";
  bool advertisingTrackingEnabled = true;
  std::optional<std::string> identifierForVendor = "8F14E45F-CEEA-4E7A-9B2C-6D1E0F3A7B58";

  // No SIM: no carrier. The radio technology is the telephony constant's text, e.g.
  // "CTRadioAccessTechnologyLTE"; empty when there is no cellular connection.
  std::optional<Carrier> carrier = Carrier{"中国移动", "460", "00", "cn", true};
  std::string radioAccessTechnology = "CTRadioAccessTechnologyLTE";
  std::optional<WifiNetwork> wifi;

  std::vector<std::string> preferredLanguages = {"zh-Hans-CN"};
  std::string localeIdentifier = "zh_CN";
  std::string timeZoneName = "Asia/Shanghai";
  int timeZoneOffsetSeconds = 8 * 3600;

  std::uint64_t physicalMemory = 3ull * 1024 * 1024 * 1024;
  int processorCount = 6;
  std::uint64_t cpuFrequency = 0;  // modern devices do not report it
  // Seconds since 1970 at which the device booted; 0 means unknown.
  double bootTime = 1577836800;
  // Seconds since boot. Empty: the host's monotonic clock (it only moves forward, as on a device).
  std::function<double()> systemUptime;

  // -1 while battery monitoring is off, as the platform reports by default.
  float batteryLevel = -1.0f;
  BatteryState batteryState = BatteryState::Unknown;

  bool accelerometerAvailable = true;
  bool gyroAvailable = true;
  bool magnetometerAvailable = true;

  // Which host interface stands for a device interface name (e.g. "en0" -> "eth0"). A name without
  // an entry is looked up as it is, so "en0" finds nothing on a usual Linux host.
  std::map<std::string, std::string> interfaceNames;

  // The time-zone text: "Asia/Shanghai (GMT+8) offset 28800".
  std::string timeZoneDescription() const;
  // The uptime from `systemUptime`, or the monotonic clock.
  double uptime() const;

  // The process-wide profile. Reads are cheap and safe from any thread.
  static std::shared_ptr<const DeviceProfile> current();
  static void setCurrent(DeviceProfile profile);
  // Back to the built-in values.
  static void resetCurrent();
};

}  // namespace dev
