// Device facts fixed by a test, so collected data and hashes do not depend on the host.
#pragma once

#include <stdexcept>

#include "paylane/security/PlnSecXDeviceFacts.h"

// Answers each platform query from a plain field, so a test changes a fact by assigning to it and
// then calling install(). Resetting an optional field stands for a platform that has no answer,
// while setting raises makes the queries throw; the collector treats these two cases differently.
// The defaults feed the literal values and the hash expected in the collector test, so changing
// one, such as buildVersion, means updating those too.
struct FixedDeviceFacts : PlnSecXDeviceFacts {
  std::string machine = "iPhone10,3";
  std::string hostName = "test-phone";
  std::string version = "13.3";
  double width = 375, height = 667;
  std::optional<dev::Carrier> carrier = dev::Carrier{"中国移动", "460", "00", "cn", true};
  std::optional<std::string> radio = "CTRadioAccessTechnologyLTE";
  std::optional<std::string> vendorId = "VENDOR-UUID";
  std::optional<std::string> advertisingId = "ADV-UUID";
  // In bytes, as is memory. The collector reports both as plain decimal text.
  std::optional<std::uint64_t> disk = 64000000000ull;
  std::uint64_t memory = 3221225472ull;
  std::optional<std::uint32_t> cpuCount = 6;
  // Empty by default, which the collector reports as "0".
  std::optional<std::uint32_t> cpuFrequency;
  // Seconds, then microseconds: 1577836800 and 500000 come out as "1577836800.500000".
  std::optional<PlnSecXBootTime> boot = PlnSecXBootTime{1577836800, 500000};
  double uptime = 1234.5;
  std::optional<std::string> bssid = "aa:bb:cc:dd:ee:ff";
  std::optional<std::string> bundleId = "com.example.game";
  std::optional<std::string> buildVersion = "42";
  // Held as a generic value, so a test can also supply an empty array.
  ns::Value languages = ns::Array{ns::Value("zh-Hans-CN")};
  std::string timeZone = "Asia/Shanghai (GMT+8) offset 28800";
  PlnSecXSensors sensorSet{true, true, true};
  // Every query raises, as a failing platform call would.
  bool raises = false;

  // Each override calls this before it reads its field, so a raising object never hands out a
  // value.
  void check() const {
    if (raises) throw std::runtime_error("platform query failed");
  }
  std::optional<std::string> sysctlString(const std::string& name) const override {
    check();
    // Only these two names are known; others get no value, as an unknown sysctl would.
    if (name == "hw.machine") return machine;
    if (name == "kern.hostname") return hostName;
    return std::nullopt;
  }
  std::optional<std::uint32_t> hardwareSysctl(std::uint32_t selector) const override {
    check();
    // Selector 3 gives the processor count and 15 the frequency. Other selectors give no value.
    return selector == 3 ? cpuCount : selector == 15 ? cpuFrequency : std::nullopt;
  }
  // The comma operator runs check() first and then yields the field, so an exception leaves before
  // anything is returned. The one-line overrides below work the same way.
  std::optional<PlnSecXBootTime> bootTime() const override { return check(), boot; }
  double systemUptime() const override { return check(), uptime; }
  std::string systemVersion() const override { return check(), version; }
  std::string systemName() const override { return check(), "iOS"; }
  std::string deviceName() const override { return check(), "Phone"; }
  double screenWidth() const override { return check(), width; }
  double screenHeight() const override { return check(), height; }
  std::optional<dev::Carrier> cellularProvider() const override { return check(), carrier; }
  std::optional<std::string> radioAccessTechnology() const override { return check(), radio; }
  std::optional<std::string> vendorIdentifier() const override { return check(), vendorId; }
  std::optional<std::string> advertisingIdentifier() const override {
    return check(), advertisingId;
  }
  std::optional<std::uint64_t> fileSystemSize() const override { return check(), disk; }
  std::optional<std::uint64_t> fileSystemFreeSize() const override { return check(), 1000; }
  std::uint64_t physicalMemory() const override { return check(), memory; }
  float batteryLevel() const override { return check(), 0.5f; }
  int batteryState() const override { return check(), 1; }
  std::vector<std::string> supportedNetworkInterfaces() const override {
    return check(), std::vector<std::string>{"en0"};
  }
  ns::Value currentNetworkInfo(const std::string&) const override {
    check();
    // Without a BSSID the result is an empty value, not a dictionary lacking that key. The
    // interface name is ignored.
    if (!bssid) return {};
    return ns::Dictionary{{"SSID", "home"}, {"BSSID", *bssid}};
  }
  std::optional<std::string> bundleIdentifier() const override { return check(), bundleId; }
  std::optional<std::string> bundleVersion() const override { return check(), buildVersion; }
  ns::Value appleLanguages() const override { return check(), languages; }
  std::string timeZoneDescription() const override { return check(), timeZone; }
  PlnSecXSensors sensors() const override { return check(), sensorSet; }

  // Installs a copy of these facts for the process.
  void install() const {
    // The installed object is separate from this one and may outlive it. Fields changed afterwards
    // have no effect until install() is called again.
    PlnSecXDeviceFacts::setCurrent(std::make_shared<FixedDeviceFacts>(*this));
  }
};
