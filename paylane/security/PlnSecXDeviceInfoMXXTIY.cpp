/*
 * Answers device queries in two layers. internal_DeviceInfoMXXTIY fetches a raw answer, in most
 * cases from the current PlnSecXDeviceFacts, and shapes it; PlnSecXDeviceInfoMXXTIY runs the same
 * query through guarded(), which turns an exception into a default. Carrier and radio queries pass
 * through one shared telephony object that asks the same facts. Reachability goes from host name
 * to handle to flags to a status number from 0 to 5, and for cellular flags the last step calls
 * back into the guarded facade for the system version.
 */
#include "paylane/security/PlnSecXDeviceInfoMXXTIY.h"

#include <exception>

#include "paylane/security/PlnSecXDeviceFacts.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/NetworkReachability.h"

namespace {

// Looked up again on each call, so newly installed facts count from the next query on. Methods
// that need two answers keep the pointer, so both come from the same facts.
std::shared_ptr<const PlnSecXDeviceFacts> facts() { return PlnSecXDeviceFacts::current(); }

// Returns the query's own result unless it throws something derived from std::exception; other
// thrown types pass through. The fallback has the query's exact return type, so an absent result
// from a query that did not throw stays absent and is not replaced by the fallback.
template <class F>
auto guarded(F query, decltype(query()) fallback) -> decltype(query()) {
  try {
    return query();
  } catch (const std::exception&) {
    return fallback;
  }
}

}  // namespace

// ---- unguarded queries ----

long internal_DeviceInfoMXXTIY::getReachabilityStatusForHost(const std::string& host) {
  auto reachability = PlnSecXReachabilityMXXTIY::reachabilityWithHostName(host);
  // No handle counts as status 0, the same number as an unreachable host.
  if (!reachability) return 0;
  const long status = reachability->currentReachabilityStatus();
  // Keeps the answer within the known statuses 0 to 5; a number outside them is reported as 0.
  return status >= 0 && status <= 5 ? status : 0;
}

std::string internal_DeviceInfoMXXTIY::getSystemVersion() { return facts()->systemVersion(); }
std::string internal_DeviceInfoMXXTIY::getSystemName() { return facts()->systemName(); }

std::optional<std::string> internal_DeviceInfoMXXTIY::getBundleIdentifier() {
  return facts()->bundleIdentifier();
}

std::string internal_DeviceInfoMXXTIY::getScreenSize() {
  auto f = facts();
  // Width comes first and both are rounded to whole points: 390 by 844 gives "390*844".
  return ns::format("%.0f*%.0f", f->screenWidth(), f->screenHeight());
}

std::string internal_DeviceInfoMXXTIY::carrierName() {
  auto provider = PlnSecXPhoneInfoHolderMXXTIY::sharedInstance()->subscriberCellularProvider();
  // Without a provider the name is the text "WiFi". A query that throws gives an empty string from
  // the facade instead, so the two cases stay apart.
  if (!provider) return "WiFi";
  return provider->carrierName;
}

std::string internal_DeviceInfoMXXTIY::getDeviceName() { return facts()->deviceName(); }

std::optional<std::string> internal_DeviceInfoMXXTIY::getVendorIdentifier() {
  return facts()->vendorIdentifier();
}

std::optional<std::string> internal_DeviceInfoMXXTIY::getAdvertisingIdentifier() {
  return internal_getAdvIdDisabled();
}

std::optional<std::string> internal_DeviceInfoMXXTIY::internal_getAdvIdDisabled() {
  return facts()->advertisingIdentifier();
}

std::string internal_DeviceInfoMXXTIY::getMachineModel() { return getSysctlString("hw.machine"); }
long internal_DeviceInfoMXXTIY::getCpuFrequency() { return getHardwareSysctl(15); }
long internal_DeviceInfoMXXTIY::getCpuCount() { return getHardwareSysctl(3); }

std::optional<std::uint64_t> internal_DeviceInfoMXXTIY::getDiskSize() {
  return facts()->fileSystemSize();
}

std::optional<std::uint64_t> internal_DeviceInfoMXXTIY::getDiskFreeSize() {
  return facts()->fileSystemFreeSize();
}

float internal_DeviceInfoMXXTIY::getBatteryLevel() { return facts()->batteryLevel(); }
long internal_DeviceInfoMXXTIY::getBatteryState() { return facts()->batteryState(); }

std::string internal_DeviceInfoMXXTIY::getWifiBSSID() {
  auto f = facts();
  std::string bssid;
  for (const std::string& name : f->supportedNetworkInterfaces()) {
    // The last interface with a string BSSID wins. One without it leaves the earlier value in
    // place, and with none at all the result is empty.
    if (const std::string* s = f->currentNetworkInfo(name)["BSSID"].asString()) bssid = *s;
  }
  return bssid;
}

std::string internal_DeviceInfoMXXTIY::getHostName() { return getSysctlString("kern.hostname"); }
std::string internal_DeviceInfoMXXTIY::getHardwareMachine() {
  return getSysctlString("hw.machine");
}

std::string internal_DeviceInfoMXXTIY::getScreenWidth() {
  return ns::format("%.0f", facts()->screenWidth());
}

std::string internal_DeviceInfoMXXTIY::getScreenHeight() {
  return ns::format("%.0f", facts()->screenHeight());
}

std::uint64_t internal_DeviceInfoMXXTIY::getPhysicalMemory() { return facts()->physicalMemory(); }

std::optional<std::string> internal_DeviceInfoMXXTIY::getAppIdentifier() {
  return facts()->bundleIdentifier();
}

std::optional<std::string> internal_DeviceInfoMXXTIY::getAppBuildVersion() {
  return facts()->bundleVersion();
}

ns::Value internal_DeviceInfoMXXTIY::getCurrentNetworkInfo() {
  auto f = facts();
  ns::Value info;
  // Each interface overwrites the one before, nil included, so the result is the last interface's
  // answer. This differs from getWifiBSSID, which skips interfaces without a BSSID.
  for (const std::string& name : f->supportedNetworkInterfaces())
    info = f->currentNetworkInfo(name);
  return info;
}

// The context class is found by name at run time, so each step may be missing: no class, a
// selector it does not answer, or a failed policy check all give nullopt.
std::optional<ns::Data> internal_DeviceInfoMXXTIY::getBiometricDomainState() {
  auto context = ns::ClassRegistry::create<PlnSecXLocalAuthContext>("LAContext");
  if (!context) return std::nullopt;
  if (!context->respondsToSelector("canEvaluatePolicy:error:") ||
      !context->respondsToSelector("evaluatedPolicyDomainState")) {
    return std::nullopt;
  }
  // Must come before the state is read: on the platform the domain state is filled in by a
  // successful policy check.
  if (!checkPolicy(*context, "canEvaluatePolicy:error:")) return std::nullopt;
  return context->evaluatedPolicyDomainState();
}

bool internal_DeviceInfoMXXTIY::checkPolicy(PlnSecXLocalAuthContext& object,
                                            std::string_view selector) {
  if (selector != "canEvaluatePolicy:error:") return false;
  // The null error pointer means the reason for a refusal is dropped; callers learn just yes or
  // no.
  return object.canEvaluatePolicy(1, nullptr);
}

std::optional<std::string> internal_DeviceInfoMXXTIY::getPreferredLanguage() {
  const ns::Value languages = facts()->appleLanguages();
  // Takes the first entry of the language list; when that is not a string the language is absent.
  if (const std::string* first = languages[0].asString()) return *first;
  return std::nullopt;
}

std::string internal_DeviceInfoMXXTIY::getTimeZoneDescription() {
  return facts()->timeZoneDescription();
}

std::optional<std::string> internal_DeviceInfoMXXTIY::getMobileNetworkCode() {
  auto provider = PlnSecXPhoneInfoHolderMXXTIY::sharedInstance()->subscriberCellularProvider();
  if (!provider) return std::nullopt;
  return provider->mobileNetworkCode;
}

std::optional<std::string> internal_DeviceInfoMXXTIY::getMobileCountryCode() {
  auto provider = PlnSecXPhoneInfoHolderMXXTIY::sharedInstance()->subscriberCellularProvider();
  if (!provider) return std::nullopt;
  return provider->mobileCountryCode;
}

std::string internal_DeviceInfoMXXTIY::getBootTime() {
  auto boot = facts()->bootTime();
  // Stands for an unknown boot time. A failed read and a record with zero seconds both come out as
  // "-1.000000", while 1700000000 seconds and 250000 microseconds give "1700000000.250000".
  double seconds = -1;
  if (boot && boot->seconds != 0) {
    seconds =
        static_cast<double>(boot->seconds) + static_cast<double>(boot->microseconds) / 1000000;
  }
  return ns::format("%f", seconds);
}

std::string internal_DeviceInfoMXXTIY::getSystemUptime() {
  return ns::format("%f", facts()->systemUptime());
}

std::string internal_DeviceInfoMXXTIY::getSensorList() {
  const PlnSecXSensors sensors = facts()->sensors();
  // Names are joined without separators in this fixed order: accelerometer and gyro give
  // "SensorsAccelerometerGyro", and a device with none gives "Sensors".
  std::string list = "Sensors";
  if (sensors.accelerometer) list += "Accelerometer";
  if (sensors.gyro) list += "Gyro";
  if (sensors.magnetometer) list += "Magnetometer";
  return list;
}

std::string internal_DeviceInfoMXXTIY::getSysctlString(const std::string& name) {
  // An unknown name becomes an empty string, so callers cannot tell it from a value that is empty.
  return facts()->sysctlString(name).value_or(std::string());
}

std::uint32_t internal_DeviceInfoMXXTIY::getHardwareSysctl(std::uint32_t selector) {
  // A failed read becomes 0, which is what getCpuFrequency reports for a profile without a
  // frequency.
  return facts()->hardwareSysctl(selector).value_or(0);
}

// ---- guarded facade ----

using I = internal_DeviceInfoMXXTIY;
using S = std::optional<std::string>;

long PlnSecXDeviceInfoMXXTIY::getReachabilityStatusForHost(const std::string& host) {
  // The host has to be captured, hence the lambda; queries without arguments are passed by name.
  return guarded([&] { return I::getReachabilityStatusForHost(host); }, 0L);
}
std::string PlnSecXDeviceInfoMXXTIY::getSystemVersion() {
  return guarded(I::getSystemVersion, std::string());
}
std::string PlnSecXDeviceInfoMXXTIY::getSystemName() {
  return guarded(I::getSystemName, std::string());
}
// For this and the other optional strings, nullopt means the fact is missing and an empty string
// means the query threw.
S PlnSecXDeviceInfoMXXTIY::getBundleIdentifier() { return guarded(I::getBundleIdentifier, S("")); }
std::string PlnSecXDeviceInfoMXXTIY::getScreenSize() {
  return guarded(I::getScreenSize, std::string());
}
std::string PlnSecXDeviceInfoMXXTIY::carrierName() {
  return guarded(I::carrierName, std::string());
}
std::string PlnSecXDeviceInfoMXXTIY::getDeviceName() {
  return guarded(I::getDeviceName, std::string());
}
S PlnSecXDeviceInfoMXXTIY::getVendorIdentifier() { return guarded(I::getVendorIdentifier, S("")); }
S PlnSecXDeviceInfoMXXTIY::getAdvertisingIdentifier() {
  return guarded(I::getAdvertisingIdentifier, S(""));
}
std::string PlnSecXDeviceInfoMXXTIY::getMachineModel() {
  return guarded(I::getMachineModel, std::string());
}
long PlnSecXDeviceInfoMXXTIY::getCpuFrequency() { return guarded(I::getCpuFrequency, 0L); }
long PlnSecXDeviceInfoMXXTIY::getCpuCount() { return guarded(I::getCpuCount, 0L); }
std::optional<std::uint64_t> PlnSecXDeviceInfoMXXTIY::getDiskSize() {
  // A query that throws gives 0, but a volume that could not be read still gives nullopt; callers
  // have to handle both.
  return guarded(I::getDiskSize, std::optional<std::uint64_t>(0));
}
std::optional<std::uint64_t> PlnSecXDeviceInfoMXXTIY::getDiskFreeSize() {
  return guarded(I::getDiskFreeSize, std::optional<std::uint64_t>(0));
}
float PlnSecXDeviceInfoMXXTIY::getBatteryLevel() { return guarded(I::getBatteryLevel, 0.0f); }
long PlnSecXDeviceInfoMXXTIY::getBatteryState() { return guarded(I::getBatteryState, 0L); }
std::string PlnSecXDeviceInfoMXXTIY::getWifiBSSID() {
  return guarded(I::getWifiBSSID, std::string());
}
std::string PlnSecXDeviceInfoMXXTIY::getHostName() {
  return guarded(I::getHostName, std::string());
}
std::string PlnSecXDeviceInfoMXXTIY::getHardwareMachine() {
  return guarded(I::getHardwareMachine, std::string());
}
std::string PlnSecXDeviceInfoMXXTIY::getScreenWidth() {
  return guarded(I::getScreenWidth, std::string());
}
std::string PlnSecXDeviceInfoMXXTIY::getScreenHeight() {
  return guarded(I::getScreenHeight, std::string());
}
std::uint64_t PlnSecXDeviceInfoMXXTIY::getPhysicalMemory() {
  return guarded(I::getPhysicalMemory, std::uint64_t{0});
}
S PlnSecXDeviceInfoMXXTIY::getAppIdentifier() { return guarded(I::getAppIdentifier, S("")); }
S PlnSecXDeviceInfoMXXTIY::getAppBuildVersion() { return guarded(I::getAppBuildVersion, S("")); }
ns::Value PlnSecXDeviceInfoMXXTIY::getCurrentNetworkInfo() {
  return guarded(I::getCurrentNetworkInfo, ns::Value());
}
std::optional<ns::Data> PlnSecXDeviceInfoMXXTIY::getBiometricDomainState() {
  // Here the fallback is absent rather than empty, so a thrown error looks the same as a device
  // without biometric state.
  return guarded(I::getBiometricDomainState, std::optional<ns::Data>());
}
S PlnSecXDeviceInfoMXXTIY::getPreferredLanguage() {
  return guarded(I::getPreferredLanguage, S(""));
}
std::string PlnSecXDeviceInfoMXXTIY::getTimeZoneDescription() {
  return guarded(I::getTimeZoneDescription, std::string());
}
S PlnSecXDeviceInfoMXXTIY::getMobileNetworkCode() {
  return guarded(I::getMobileNetworkCode, S(""));
}
S PlnSecXDeviceInfoMXXTIY::getMobileCountryCode() {
  return guarded(I::getMobileCountryCode, S(""));
}
std::string PlnSecXDeviceInfoMXXTIY::getBootTime() {
  return guarded(I::getBootTime, std::string());
}
std::string PlnSecXDeviceInfoMXXTIY::getSystemUptime() {
  return guarded(I::getSystemUptime, std::string());
}
std::string PlnSecXDeviceInfoMXXTIY::getSensorList() {
  return guarded(I::getSensorList, std::string());
}

// ---- telephony ----

std::optional<dev::Carrier> PlnSecXTelephonyNetworkInfo::subscriberCellularProvider() const {
  return facts()->cellularProvider();
}

std::optional<std::string> PlnSecXTelephonyNetworkInfo::currentRadioAccessTechnology() const {
  return facts()->radioAccessTechnology();
}

std::shared_ptr<PlnSecXTelephonyNetworkInfo> PlnSecXPhoneInfoHolderMXXTIY::sharedInstance() {
  // Lives for the process, as the platform's telephony object does.
  static auto* info = new std::shared_ptr<PlnSecXTelephonyNetworkInfo>(
      std::make_shared<PlnSecXTelephonyNetworkInfo>());
  // Sharing one object does not pin old facts, since its carrier and radio queries call facts()
  // each time.
  return *info;
}

// ---- reachability ----

PlnSecXReachabilityMXXTIY::~PlnSecXReachabilityMXXTIY() {
  // Undoes startNotifier. The loop is held weakly because it may be gone by now, in which case
  // there is nothing to unschedule; the callback is cleared either way.
  if (!reachabilityRef) return;
  if (auto loop = notifierLoop_.lock()) reachabilityRef->unscheduleFromRunLoop(loop);
  reachabilityRef->setCallback(nullptr);
}

// Registers the callback first and schedules second, giving false as soon as a step fails or when
// there is no handle.
bool PlnSecXReachabilityMXXTIY::startNotifier() {
  if (!reachabilityRef) return false;
  // The callback is stored in the handle this object owns, so a strong pointer here would form a
  // cycle and the object would never be destroyed.
  std::weak_ptr<PlnSecXReachabilityMXXTIY> context = weak_from_this();
  const bool registered =
      reachabilityRef->setCallback([context](sc::NetworkReachability&, std::uint32_t) {
        // Only checks its context; the status is read when someone asks.
        if (auto self = context.lock()) (void)self;
      });
  if (!registered) return false;
  auto loop = ns::RunLoop::current();
  if (!reachabilityRef->scheduleWithRunLoop(loop)) return false;
  // Remembered once scheduling has worked, so that the destructor can unschedule from this loop
  // even when it runs on another thread.
  notifierLoop_ = loop;
  return true;
}

void PlnSecXReachabilityMXXTIY::stopNotifier() {
  if (!reachabilityRef) return;
  // Works on the caller's current loop, not the remembered one, so call it on the loop where
  // startNotifier ran. The callback stays registered until the destructor clears it.
  reachabilityRef->unscheduleFromRunLoop(ns::RunLoop::current());
}

std::shared_ptr<PlnSecXReachabilityMXXTIY> PlnSecXReachabilityMXXTIY::reachabilityWithHostName(
    const std::string& hostName) {
  auto handle = sc::NetworkReachability::createWithName(hostName);
  // A null result means no handle could be made for the name, so callers must test it before
  // asking for a status.
  if (!handle) return nullptr;
  auto reachability = std::make_shared<PlnSecXReachabilityMXXTIY>();
  reachability->reachabilityRef = std::move(handle);
  return reachability;
}

long PlnSecXReachabilityMXXTIY::currentReachabilityStatus() const {
  std::uint32_t flags = 0;
  // A missing handle or a failed flag read gives 0, the same answer as an unreachable network.
  if (!reachabilityRef || !reachabilityRef->getFlags(&flags)) return 0;
  return localWiFiRef ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}

long PlnSecXReachabilityMXXTIY::localWiFiStatusForFlags(std::uint32_t flags) {
  const std::uint32_t both = sc::kReachabilityFlagsReachable | sc::kReachabilityFlagsIsDirect;
  // Both bits have to be set: reachable alone, without the direct flag, still gives 0.
  return (flags & both) == both ? 1 : 0;
}

// Maps flags to a status: 0 for no usable connection, 1 for a usable one that is not cellular, and
// 2 to 5 for cellular, where 3 is LTE, 5 the slow technologies, 4 the other named ones and 2
// cellular with no further detail.
long PlnSecXReachabilityMXXTIY::networkStatusForFlags(std::uint32_t flags) {
  if (!(flags & sc::kReachabilityFlagsReachable)) return 0;
  long status = 0;
  // Usable means that the connection comes up by itself without user action, or that none has to
  // be set up. Reachable with ConnectionRequired gives 0; adding ConnectionOnDemand makes it 1;
  // adding InterventionRequired as well brings it back to 0.
  if (!(flags & sc::kReachabilityFlagsInterventionRequired) &&
      (flags &
       (sc::kReachabilityFlagsConnectionOnTraffic | sc::kReachabilityFlagsConnectionOnDemand))) {
    status = 1;
  } else if (!(flags & sc::kReachabilityFlagsConnectionRequired)) {
    status = 1;
  }
  // For cellular flags the status worked out above is dropped, so a reachable cellular network
  // never ends as 0 or 1, even when a connection is still required.
  if (!(flags & sc::kReachabilityFlagsIsWWAN)) return status;

  // Read through the guarded facade, so a version query that throws a standard exception does not
  // escape from here.
  const float version = ns::Value(PlnSecXDeviceInfoMXXTIY::getSystemVersion()).floatValue();
  std::optional<std::string> technology;
  // A throw leaves the technology absent, which sends the decision to the flag rules at the end.
  try {
    technology = PlnSecXPhoneInfoHolderMXXTIY::sharedInstance()->currentRadioAccessTechnology();
  } catch (const std::exception&) {
  }
  // The platform has offered the radio technology since iOS 7; older versions go by the flags
  // alone.
  if (version >= 7 && technology) {
    if (*technology == "CTRadioAccessTechnologyLTE") return 3;
    if (*technology == "CTRadioAccessTechnologyEdge" ||
        *technology == "CTRadioAccessTechnologyGPRS" ||
        *technology == "CTRadioAccessTechnologyCDMA1x") {
      return 5;
    }
    // Any other reported name lands here, for example "CTRadioAccessTechnologyHSDPA".
    return 4;
  }
  // Without a technology name the flags decide: no TransientConnection gives 2,
  // TransientConnection alone gives 4, and together with ConnectionRequired it gives 5.
  if (!(flags & sc::kReachabilityFlagsTransientConnection)) return 2;
  return (flags & sc::kReachabilityFlagsConnectionRequired) ? 5 : 4;
}
