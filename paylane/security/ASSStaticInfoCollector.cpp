/*
 * Fills dictionaries with system, device, app and caller data, and hashes them so that a change
 * can be noticed. The dictionaries are the shared state: generateStaticInfo refills them, the
 * update methods add to them, and collectAllStaticData merges them into one. The hash covers
 * whatever is present when it is asked for, so it must be taken before updateDynamicInfo adds
 * values that differ from run to run. Collecting after that step gives the fuller set.
 */
#include "paylane/security/ASSStaticInfoCollector.h"

#include <chrono>

#include "paylane/security/ASSCommonUtils.h"
#include "paylane/security/PlnSecXDeviceInfoMXXTIY.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"

namespace {

using Info = PlnSecXDeviceInfoMXXTIY;

std::string argument(const ns::Value& args, const char* key) {
  return ASSCommonUtils::getValueFromDictionary(args, key, ns::Value(std::string())).stringValue();
}

}  // namespace

void ASSStaticInfoCollector::generateStaticInfo(const ns::Value& args) {
  // Emptied first, so that entries from earlier updateIC4, updateDynamicInfo or updateUserID calls
  // do not leak into the next hash.
  environmentInfo = {};
  deviceInfo = {};
  appInfo = {};
  customInfo = {};
  dynamicInfo = {};
  generateEnvironmentInfo();
  generateDeviceInfo(args);
  generateApplicationInfo();
  generateCustomInfo(args);
}

void ASSStaticInfoCollector::generateEnvironmentInfo() {
  environmentInfo.setObject("IE1", "ios");
  environmentInfo.setObject("IE4", verifyStringNotNil(Info::getMachineModel()));
  environmentInfo.setObject("IE5", verifyStringNotNil(Info::getSystemVersion()));
  environmentInfo.setObject("IE6", verifyStringNotNil(Info::getHostName()));
  environmentInfo.setObject("IE7", Info::getHardwareMachine());
  environmentInfo.setObject("IE8", verifyStringNotNil(Info::carrierName()));
  // This constant enters the hash, as do IA3 and IA4, so changing one of them makes the hash
  // differ from one stored earlier.
  environmentInfo.setObject("IE10", "deviceinfo-iossdk-v1001");
}

void ASSStaticInfoCollector::generateDeviceInfo(const ns::Value& args) {
  // Keys without a value are still written: the hash text contains the keys too, so dropping an
  // empty entry would change the hash.
  deviceInfo.setObject("ID1", "");
  deviceInfo.setObject("ID2", "");
  deviceInfo.setObject("ID3", verifyStringNotNil(Info::getAdvertisingIdentifier()));
  deviceInfo.setObject("ID4", argument(args, "dvcid"));
  // The sensor list goes in as a digest, which keeps the entry the same length however long the
  // list is.
  deviceInfo.setObject("ID5", generateHashForSensors());
  deviceInfo.setObject("ID7", verifyStringNotNil(Info::getScreenSize()));
  deviceInfo.setObject("ID8", verifyStringNotNil(Info::getScreenWidth()));
  deviceInfo.setObject("ID9", verifyStringNotNil(Info::getScreenHeight()));
  deviceInfo.setObject("ID10", ns::format("%ld", Info::getCpuCount()));
  deviceInfo.setObject("ID11", ns::format("%ld", Info::getCpuFrequency()));
  // The cast makes the argument match %llu whatever integer type the memory size has.
  deviceInfo.setObject(
      "ID12", ns::format("%llu", static_cast<unsigned long long>(Info::getPhysicalMemory())));
  // "%@" of the size number: "(null)" when the volume gave none.
  const auto disk = Info::getDiskSize();
  deviceInfo.setObject("ID13", disk ? std::to_string(*disk) : std::string("(null)"));
  deviceInfo.setObject("ID15", "");
  deviceInfo.setObject("ID16", "");
  deviceInfo.setObject("ID17", verifyStringNotNil(Info::getVendorIdentifier()));
  deviceInfo.setObject("ID18", verifyStringNotNil(Info::getTimeZoneDescription()));
  deviceInfo.setObject("ID19", verifyStringNotNil(Info::getPreferredLanguage()));
}

void ASSStaticInfoCollector::generateApplicationInfo() {
  appInfo.setObject("IA1", verifyStringNotNil(Info::getAppIdentifier()));
  appInfo.setObject("IA2", verifyStringNotNil(Info::getAppBuildVersion()));
  appInfo.setObject("IA3", "APSecSecuritySDK");
  appInfo.setObject("IA4", "1.3.4.20180409");
}

void ASSStaticInfoCollector::generateCustomInfo(const ns::Value& args) {
  customInfo.setObject("IC1", argument(args, "tid"));
  customInfo.setObject("IC2", argument(args, "dvcid"));
  customInfo.setObject("IC3", "");
}

void ASSStaticInfoCollector::updateIC4(const std::optional<std::string>& ic4) {
  if (ic4) {
    customInfo.setObject("IC4", *ic4);
  } else {
    // Removed instead of emptied, because an empty entry would still put "IC4=" into the hashed
    // text.
    customInfo.removeObjectForKey("IC4");
  }
}

// Sorting makes the hash independent of insertion order: IC1 "a" and IA3 "b" give "IA3=b&IC1=a&"
// either way.
std::string ASSStaticInfoCollector::getCurrentStaticInfoHash() const {
  return ASSCommonUtils::sha1FromString(
      ASSCommonUtils::stringFromSortedDictionary(collectAllStaticData()));
}

void ASSStaticInfoCollector::updateDynamicInfo() {
  // These entries go into environmentInfo, not dynamicInfo, so a hash taken after this point would
  // include them.
  environmentInfo.setObject("IL3", getCurrentBSSID());
  environmentInfo.setObject("IE11", verifyStringNotNil(Info::getBootTime()));
  environmentInfo.setObject("IE12", verifyStringNotNil(Info::getSystemUptime()));
  const double now =
      std::chrono::duration<double>(ns::Clock::current()->wallNow().time_since_epoch()).count();
  // Seconds with six decimals, so 1500000000.5 becomes "1500000000.500000".
  environmentInfo.setObject("IE13", ns::format("%f", now));
}

void ASSStaticInfoCollector::updateUserID(const std::string& userid) {
  // Kept with the device entries despite its IC prefix. The merged dictionary is the same either
  // way, but a hash taken afterwards depends on the user.
  deviceInfo.setObject("IC5", userid);
}

ns::Dictionary ASSStaticInfoCollector::collectAllStaticData() const {
  ns::Dictionary all;
  // The keys this class writes do not overlap between the parts, so the flat merge loses nothing;
  // a new key has to keep that true.
  for (const ns::Dictionary* part :
       {&environmentInfo, &deviceInfo, &appInfo, &customInfo, &dynamicInfo}) {
    all.addEntriesFromDictionary(*part);
  }
  return all;
}

std::string ASSStaticInfoCollector::generateHashForSensors() const {
  return ASSCommonUtils::sha1FromString(Info::getSensorList());
}

std::string ASSStaticInfoCollector::verifyStringNotNil(const std::optional<std::string>& value) {
  return value.value_or(std::string());
}

std::string ASSStaticInfoCollector::getCurrentBSSID() const {
  const ns::Value info = Info::getCurrentNetworkInfo();
  // No current network, or a BSSID that is not text, gives the empty string.
  if (const std::string* bssid = info["BSSID"].asString()) return *bssid;
  return std::string();
}
