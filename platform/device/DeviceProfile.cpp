/*
 * Holds one immutable profile for the process and derives the time-zone text and the uptime. A
 * change swaps in a whole new object under the mutex, so readers keep a consistent snapshot of the
 * one they fetched.
 */
#include "platform/device/DeviceProfile.h"

#include <time.h>

#include <cstdlib>
#include <mutex>

namespace dev {

namespace {

std::mutex profileMutex;

// Returns a bare reference to the shared slot, so callers must hold profileMutex while they use
// it.
std::shared_ptr<const DeviceProfile>& slot() {
  // Lives for the process: work still running on queues while the process ends reads it.
  static auto* profile =
      new std::shared_ptr<const DeviceProfile>(std::make_shared<const DeviceProfile>());
  return *profile;
}

}  // namespace

std::string DeviceProfile::timeZoneDescription() const {
  int offset = timeZoneOffsetSeconds;
  std::string gmt = "GMT";
  if (offset != 0) {
    // The sign is added separately, so the division works on the magnitude: -12600 gives 3 hours
    // and 30 minutes, "GMT-3:30", and 300 gives "GMT+0:05".
    int magnitude = std::abs(offset);
    gmt += offset < 0 ? "-" : "+";
    gmt += std::to_string(magnitude / 3600);
    int minutes = magnitude % 3600 / 60;
    if (minutes != 0) gmt += (minutes < 10 ? ":0" : ":") + std::to_string(minutes);
  }
  return timeZoneName + " (" + gmt + ") offset " + std::to_string(offset);
}

double DeviceProfile::uptime() const {
  if (systemUptime) return systemUptime();
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::shared_ptr<const DeviceProfile> DeviceProfile::current() {
  std::lock_guard lock(profileMutex);
  return slot();
}

void DeviceProfile::setCurrent(DeviceProfile profile) {
  auto replacement = std::make_shared<const DeviceProfile>(std::move(profile));
  std::lock_guard lock(profileMutex);
  slot() = std::move(replacement);
}

void DeviceProfile::resetCurrent() { setCurrent(DeviceProfile{}); }

}  // namespace dev
