/*
 * Answers the device queries from three sources: the configured profile for the phone's own facts,
 * statvfs for the home volume, and the main bundle and user defaults for app settings. The
 * installed facts object is shared by the whole process behind a mutex and is made at first use.
 * The Linux implementation keeps no fields, so each query reads its source again and a changed
 * profile shows up in the next answer.
 */
#include "paylane/security/PlnSecXDeviceFacts.h"

#include <sys/statvfs.h>

#include <cmath>
#include <mutex>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/UserDefaults.h"

namespace {

std::mutex gFactsMutex;
// Lives for the process: threads still read it while the process exits.
std::shared_ptr<const PlnSecXDeviceFacts>& gFacts =
    ns::processWide<std::shared_ptr<const PlnSecXDeviceFacts>>();

std::shared_ptr<const dev::DeviceProfile> profile() { return dev::DeviceProfile::current(); }

// Gives nullopt both when there is no app home and when statvfs fails, so the two size queries
// report an absent size rather than zero.
std::optional<struct statvfs> homeVolume() {
  auto home = ns::AppHome::current();
  if (!home) return std::nullopt;
  struct statvfs info {};
  if (::statvfs(home->root().c_str(), &info) != 0) return std::nullopt;
  return info;
}

}  // namespace

std::shared_ptr<const PlnSecXDeviceFacts> PlnSecXDeviceFacts::current() {
  // The lock covers both the test and the creation, so threads that race on the first call get the
  // same object. The returned pointer keeps that object alive for its caller even if setCurrent
  // replaces it meanwhile.
  std::lock_guard lock(gFactsMutex);
  if (!gFacts) gFacts = std::make_shared<const PlnSecXLinuxDeviceFacts>();
  return gFacts;
}

void PlnSecXDeviceFacts::setCurrent(std::shared_ptr<const PlnSecXDeviceFacts> facts) {
  std::lock_guard lock(gFactsMutex);
  gFacts = std::move(facts);
}

// The phone's model code and host name are the configured device's, never the Linux host's:
// the device identifier's platform hash reads the same model code.
std::optional<std::string> PlnSecXLinuxDeviceFacts::sysctlString(const std::string& name) const {
  if (name == "hw.machine") return profile()->modelCode;
  if (name == "kern.hostname") return profile()->hostName;
  return std::nullopt;
}

std::optional<std::uint32_t> PlnSecXLinuxDeviceFacts::hardwareSysctl(std::uint32_t selector) const {
  auto p = profile();
  switch (selector) {
    case 3:
      return static_cast<std::uint32_t>(p->processorCount);
    case 15:
      // Like current phones, a profile without a frequency fails the read.
      if (p->cpuFrequency == 0) return std::nullopt;
      return static_cast<std::uint32_t>(p->cpuFrequency);
    default:
      return std::nullopt;
  }
}

std::optional<PlnSecXBootTime> PlnSecXLinuxDeviceFacts::bootTime() const {
  const double boot = profile()->bootTime;
  // Written as a negated comparison so that NaN is refused together with zero and negative times.
  // The upper bound also refuses infinity and keeps the cast to a 64-bit integer in range.
  if (!(boot > 0) || boot > 9.0e15) return std::nullopt;
  PlnSecXBootTime time;
  // Splits whole seconds from the fraction: 1700000000.25 gives 1700000000 seconds and 250000
  // microseconds.
  time.seconds = static_cast<std::int64_t>(std::floor(boot));
  time.microseconds = static_cast<std::int32_t>((boot - std::floor(boot)) * 1e6);
  return time;
}

double PlnSecXLinuxDeviceFacts::systemUptime() const { return profile()->uptime(); }
std::string PlnSecXLinuxDeviceFacts::systemVersion() const { return profile()->systemVersion; }
std::string PlnSecXLinuxDeviceFacts::systemName() const { return profile()->systemName; }
std::string PlnSecXLinuxDeviceFacts::deviceName() const { return profile()->name; }
double PlnSecXLinuxDeviceFacts::screenWidth() const { return profile()->screenWidth; }
double PlnSecXLinuxDeviceFacts::screenHeight() const { return profile()->screenHeight; }

std::optional<dev::Carrier> PlnSecXLinuxDeviceFacts::cellularProvider() const {
  return profile()->carrier;
}

std::optional<std::string> PlnSecXLinuxDeviceFacts::radioAccessTechnology() const {
  const std::string& technology = profile()->radioAccessTechnology;
  if (technology.empty()) return std::nullopt;
  return technology;
}

std::optional<std::string> PlnSecXLinuxDeviceFacts::vendorIdentifier() const {
  return profile()->identifierForVendor;
}

std::optional<std::string> PlnSecXLinuxDeviceFacts::advertisingIdentifier() const {
  return profile()->advertisingIdentifier;
}

std::optional<std::uint64_t> PlnSecXLinuxDeviceFacts::fileSystemSize() const {
  auto volume = homeVolume();
  if (!volume) return std::nullopt;
  // statvfs counts f_blocks in units of f_frsize, not f_bsize, so this is the right factor: 1000
  // blocks of 4096 give 4096000 bytes. The cast comes first so that the product is computed in 64
  // bits.
  return static_cast<std::uint64_t>(volume->f_blocks) * volume->f_frsize;
}

std::optional<std::uint64_t> PlnSecXLinuxDeviceFacts::fileSystemFreeSize() const {
  auto volume = homeVolume();
  if (!volume) return std::nullopt;
  // f_bavail counts the blocks open to unprivileged processes, so space reserved for root is left
  // out and the result can be lower than the volume's total free space.
  return static_cast<std::uint64_t>(volume->f_bavail) * volume->f_frsize;
}

std::uint64_t PlnSecXLinuxDeviceFacts::physicalMemory() const { return profile()->physicalMemory; }
float PlnSecXLinuxDeviceFacts::batteryLevel() const { return profile()->batteryLevel; }
int PlnSecXLinuxDeviceFacts::batteryState() const {
  return static_cast<int>(profile()->batteryState);
}

std::vector<std::string> PlnSecXLinuxDeviceFacts::supportedNetworkInterfaces() const {
  // This name has to match the one currentNetworkInfo tests; callers loop over this list and pass
  // each name back to it.
  return {"en0"};
}

ns::Value PlnSecXLinuxDeviceFacts::currentNetworkInfo(const std::string& interfaceName) const {
  auto p = profile();
  // Another interface name and a profile without Wi-Fi both give nil, not an empty dictionary.
  if (interfaceName != "en0" || !p->wifi) return {};
  return ns::Dictionary{{"SSID", p->wifi->ssid}, {"BSSID", p->wifi->bssid}};
}

std::optional<std::string> PlnSecXLinuxDeviceFacts::bundleIdentifier() const {
  auto bundle = ns::Bundle::mainBundle();
  return bundle ? bundle->bundleIdentifier() : std::nullopt;
}

std::optional<std::string> PlnSecXLinuxDeviceFacts::bundleVersion() const {
  auto bundle = ns::Bundle::mainBundle();
  return bundle ? bundle->bundleVersion() : std::nullopt;
}

ns::Value PlnSecXLinuxDeviceFacts::appleLanguages() const {
  auto defaults = ns::UserDefaults::standardUserDefaults();
  return defaults ? defaults->objectForKey("AppleLanguages") : ns::Value();
}

std::string PlnSecXLinuxDeviceFacts::timeZoneDescription() const {
  return profile()->timeZoneDescription();
}

PlnSecXSensors PlnSecXLinuxDeviceFacts::sensors() const {
  auto p = profile();
  // The braces fill PlnSecXSensors by position, so the order must follow its fields:
  // accelerometer, gyro, magnetometer.
  return {p->accelerometerAvailable, p->gyroAvailable, p->magnetometerAvailable};
}
