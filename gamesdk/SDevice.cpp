/*
 * Gathers device facts from the platform's profile, network interface and reachability objects and
 * turns them into plain text for request parameters. The device id is the one value meant to last:
 * getIDFA looks in the keychain first, works an id out only when that finds none, and then writes
 * it back for later calls. The other getters keep nothing and ask the platform again. snapshot
 * runs most of the getters one after another, so on first use it can write to the keychain too.
 */
#include "gamesdk/SDevice.h"

#include <netinet/in.h>

#include <cstdlib>
#include <cstring>

#include "gamesdk/SDataCenter.h"
#include "gamesdk/SLog.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/Uuid.h"
#include "platform/net/NetworkReachability.h"
#include "platform/security/Keychain.h"

namespace {

// The platform gives this id in place of an advertising id when tracking is not allowed; it is the
// same on every such device, so it cannot tell devices apart.
constexpr const char* kZeroId = "00000000-0000-0000-0000-000000000000";

std::string shortName() {
  auto info = SDataCenter::getInstance()->appInfo();
  return info && info->shortName() ? *info->shortName() : std::string("(null)");
}

}  // namespace

// Lookup and save both take the name from here and so meet at the same item. Without a short name
// it is "com.mtarnel.(null)", so the app info has to be set before the first id is asked for.
std::string SDevice::keychainService() { return ns::format("com.mtarnel.%@", shortName()); }

std::string SDevice::getIDFA() {
  if (auto stored = retrieveDeviceIDFromKeychain()) {
    SDebugLog(ns::format("获取到之前保存的设备=%@", *stored));
    return *stored;
  }
  SDebugLog("首次安装或之前的设备ID丢失，重新获取设备ID");
  auto profile = dev::DeviceProfile::current();
  std::string id;
  if (profile->advertisingTrackingEnabled && profile->advertisingIdentifier)
    id = *profile->advertisingIdentifier;
  if (id.empty() || id == kZeroId) {
    SDebugLog("IDFA为空或用户禁止广告跟踪, 准备使用IDFV");
    id = getIDFV();
  }
  // Whatever its source, the id is stored, so a later change of the tracking permission or of the
  // vendor id does not change it.
  saveDeviceIDToKeychain(id);
  return id;
}

std::string SDevice::getIDFV() {
  auto profile = dev::DeviceProfile::current();
  if (!profile->identifierForVendor || profile->identifierForVendor->empty()) {
    std::string id = generateRandomDeviceID();
    SDebugLog(ns::format("IDFV为空或获取不到时，使用随机的NSUUID作为备选方案:%@", id));
    return id;
  }
  SDebugLog(ns::format("IDFV:%@", *profile->identifierForVendor));
  return *profile->identifierForVendor;
}

std::string SDevice::generateRandomDeviceID() { return ns::uuidString(); }

std::optional<std::string> SDevice::retrieveDeviceIDFromKeychain() {
  std::string service = keychainService();
  SDebugLog(ns::format("钥匙串标识:%@", service));
  sec::KeychainQuery query;
  query.itemClass = sec::ItemClass::genericPassword;
  query.service = service;
  query.returnData = true;
  std::vector<sec::KeychainAttributes> results;
  if (sec::Keychain::shared().copyMatching(query, &results) != sec::errSecSuccess) return std::nullopt;
  if (results.empty() || !results.front().valueData) return std::nullopt;
  const auto& data = *results.front().valueData;
  std::string text(data.begin(), data.end());
  // An unreadable or empty item counts as none: the id is worked out and stored again.
  if (text.empty()) return std::nullopt;
  return text;
}

void SDevice::saveDeviceIDToKeychain(const std::string& deviceID) {
  SLog(ns::format("DAZIV Save Device ID : %@", deviceID));
  std::string service = keychainService();
  SDebugLog(ns::format("钥匙串标识:%@", service));
  auto& keychain = sec::Keychain::shared();
  sec::KeychainQuery query;
  query.itemClass = sec::ItemClass::genericPassword;
  // No account is given: class and service alone pick the item, the same pair the lookup uses, so
  // the new id takes the old one's place.
  query.service = service;
  sec::KeychainAttributes item;
  item.itemClass = sec::ItemClass::genericPassword;
  item.service = service;
  item.valueData = ns::Data(deviceID.begin(), deviceID.end());
  // The old item goes and the new one comes in one write: a kill between never loses both.
  keychain.replace(query, item);
}

std::string SDevice::getMacAddress() {
  auto interface = dev::NetworkInterfaces::named("en0");
  if (!interface) {
    SLog("if_nametoindex failure");
    SLog(ns::format("Error: %@", ""));
    return "";
  }
  return interface->macAddress();
}

std::string SDevice::getIPAddress() {
  auto interface = dev::NetworkInterfaces::named("en0");
  if (!interface || interface->ipv4Addresses.empty()) return "";
  return interface->ipv4Addresses.back();
}

std::string SDevice::getNetWorkType() {
  // The zero address names no host; its reachability stands for the default route, so the flags
  // describe the network in general.
  sockaddr_in zero{};
  zero.sin_family = AF_INET;
  auto target = sc::NetworkReachability::createWithAddress(reinterpret_cast<const sockaddr*>(&zero));
  std::uint32_t flags = 0;
  if (!target || !target->getFlags(&flags)) return "";
  std::string kind;
  const bool required = flags & sc::kReachabilityFlagsConnectionRequired;
  const bool onDemandOrTraffic =
      flags & (sc::kReachabilityFlagsConnectionOnDemand | sc::kReachabilityFlagsConnectionOnTraffic);
  // The checks run from general to specific and a later one overwrites an earlier one: a link that
  // needs no connection step starts as "wifi", and the cellular block replaces that once it knows
  // the generation.
  if (!required) kind = "wifi";
  if (onDemandOrTraffic && !(flags & sc::kReachabilityFlagsInterventionRequired)) kind = "wifi";
  if (flags & sc::kReachabilityFlagsIsWWAN) {
    auto profile = dev::DeviceProfile::current();
    // Compared as a number, since "10.2" as text would sort before "7.0".
    if (ns::text::doubleValue(profile->systemVersion) >= 7.0) {
      const std::string& radio = profile->radioAccessTechnology;
      if (!radio.empty()) {
        if (radio == "CTRadioAccessTechnologyLTE")
          kind = "4g";
        else if (radio == "CTRadioAccessTechnologyEdge" || radio == "CTRadioAccessTechnologyGPRS")
          kind = "2g";
        else
          kind = "3g";
      }
    } else if ((flags & sc::kReachabilityFlagsReachable) &&
               (flags & sc::kReachabilityFlagsTransientConnection)) {
      // Below 7.0 the flags decide instead of a radio name: reachable and transient gives "2g" if
      // a connection is required, else "3g".
      kind = required ? "2g" : "3g";
    }
  }
  if (kind.empty()) kind = "WWAN";
  return kind;
}

std::string SDevice::getDeviceCode() { return dev::DeviceProfile::current()->modelCode; }

std::optional<std::string> SDevice::getCarrierName() {
  auto profile = dev::DeviceProfile::current();
  if (!profile->carrier) return std::nullopt;
  return profile->carrier->carrierName;
}

std::string SDevice::getDevice() {
  switch (static_cast<int>(dev::DeviceProfile::current()->userInterfaceIdiom)) {
    case 0: return "iPhone";
    case 1: return "iPad";
    case 2: return "TV";
    default: return "unknow";
  }
}

SDevice::Values SDevice::snapshot() {
  Values v;
  v.idfa = getIDFA();
  // Asked separately from the id above: without a vendor id this is a fresh random text each time,
  // while idfa stays the stored one.
  v.idfv = getIDFV();
  v.mac = getMacAddress();
  v.ip = getIPAddress();
  v.deviceCode = getDeviceCode();
  v.systemVersion = dev::DeviceProfile::current()->systemVersion;
  v.netWorkType = getNetWorkType();
  v.carrierName = getCarrierName();
  return v;
}
