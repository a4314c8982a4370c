/*
 * Gathers what a gateway request says about the device and joins it into one Msp user-agent text.
 * Facts about the system, screen, network and hardware come from the current device profile, while
 * the random ids and the terminal id live in the keychain and the client key in the user defaults.
 * Building the text is not a pure read: it can create missing ids, and its call to tid() can erase
 * the stored terminal id and client key. Those two form a pair, so a terminal id is given out only
 * while a long enough client key is stored.
 */
#include <vector>

#include "paylane/pay/APKKeychainBindings.h"
#include "paylane/pay/APPayKeys.h"
#include "paylane/pay/NSString+APEX.h"
#include "paylane/pay/UIDevice+APEX.h"
#include "paylane/security/ASSSecureSdk.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf16.h"

namespace APEX {
namespace {

std::shared_ptr<const dev::DeviceProfile> profile() { return dev::DeviceProfile::current(); }

float systemVersionNumber() { return ns::text::floatValue(profile()->systemVersion); }

// A keychain id of the SDK's alphabet, made and stored when the stored one fails `usable`.
template <class Usable>
std::string keptRandomId(const char* key, int count, Usable usable) {
  auto keychain = APKKeychainBindings::sharedKeychainBindings();
  auto stored = keychain->stringForKey(key);
  if (stored && usable(*stored)) return *stored;
  std::string made = randomNumWithCount(count);
  // Stored before it is returned, so later calls read the same id. The callers rely on this:
  // imei() and imsi() each ask for the udid anew and must cut the same text.
  keychain->setObject(made, key);
  return made;
}

// The current radio access technology, as the telephony interface names it.
std::string radioTechnology() { return profile()->radioAccessTechnology; }

}  // namespace

std::string getSafeString(const ns::Value& object) {
  const std::string* text = object.asString();
  if (!text || text->empty()) return "";
  std::string out;
  out.reserve(text->size());
  for (char c : *text) {
    // These three characters delimit the user agent's item list, so "a;b(c)" becomes "abc" and
    // cannot add or end an item.
    if (c != ';' && c != '(' && c != ')') out += c;
  }
  return out;
}

std::string currentVersion() { return APPayKeys::kSdkVersion; }

std::string osVersion() {
  auto device = profile();
  const char* os = device->userInterfaceIdiom == dev::UserInterfaceIdiom::Pad ? "iPad" : "iOS";
  return ns::format("%@ %@", ns::Value(os), ns::Value(device->systemVersion));
}

std::string kernelName() {
  float version = systemVersionNumber();
  // The bounds are half open: 6.1 gives "Darwin 13.0.0", and 7 or anything above gives "Darwin
  // 14.0.0".
  if (version < 6) return "Darwin 11.0.0";
  if (version < 7) return "Darwin 13.0.0";
  return "Darwin 14.0.0";
}

std::string getPlatform() { return getSafeString(ns::Value(profile()->modelCode)); }

ns::Value wifiInterface() {
  // The device profile stands for the one supported interface ("en0").
  const auto& wifi = profile()->wifi;
  if (!wifi) return ns::Value();
  ns::Dictionary info;
  if (!wifi->ssid.empty()) info.setObject("SSID", wifi->ssid);
  if (!wifi->bssid.empty()) info.setObject("BSSID", wifi->bssid);
  // One of the two names is enough for a dictionary; a network with neither counts as no network.
  if (info.empty()) return ns::Value();
  return ns::Value(std::move(info));
}

std::string networkType(bool wifiPresent) {
  if (wifiPresent) return "wifi";
  if (systemVersionNumber() < 7) return "3g";
  using Names = std::vector<std::pair<std::string, std::string>>;
  static const auto& kNames = ns::processWide<Names>(Names{
      {"CTRadioAccessTechnologyGPRS", "gprs"},
      {"CTRadioAccessTechnologyEdge", "edge"},
      {"CTRadioAccessTechnologyWCDMA", "wcdma"},
      {"CTRadioAccessTechnologyHSDPA", "hsdpa"},
      {"CTRadioAccessTechnologyHSUPA", "hsupa"},
      {"CTRadioAccessTechnologyCDMA1x", "cdma1x"},
      {"CTRadioAccessTechnologyCDMAEVDORev0", "cdmaev0"},
      {"CTRadioAccessTechnologyCDMAEVDORevA", "cdmaeva"},
      {"CTRadioAccessTechnologyCDMAEVDORevB", "cdmaevb"},
      {"CTRadioAccessTechnologyeHRPD", "hrpd"},
      {"CTRadioAccessTechnologyLTE", "lte"},
  });
  std::string radio = radioTechnology();
  if (radio.empty()) return "unknown";
  for (const auto& [constant, name] : kNames) {
    if (radio == constant) return name;
  }
  // A technology the table doesn't list goes out under its full constant name, while an empty one
  // has already become "unknown".
  return radio;
}

std::string networkType() {
  ns::Value wifi = wifiInterface();
  // Only the SSID decides: a network known by its BSSID alone is reported by its radio technology
  // instead of "wifi".
  const std::string* ssid = wifi["SSID"].asString();
  return networkType(ssid && !ssid->empty());
}

std::string udid() {
  // A stored id with a hyphen, such as a 36-character UUID, is replaced for good. One longer than
  // 30 without hyphens is kept, so callers can't assume exactly 30.
  return keptRandomId(APPayKeys::kUdid, 30, [](const std::string& text) {
    return ns::utf16::length(text) >= 30 && text.find('-') == std::string::npos;
  });
}

std::string imei() {
  std::string id = udid();
  std::size_t length = ns::utf16::length(id);
  // The last 15 characters: a 30-character id is cut from index 15, so this and imsi() are its two
  // halves. The length test keeps the unsigned subtraction from wrapping on a shorter id.
  return ns::utf16::substring(id, length > 15 ? length - 15 : 0, 15);
}

std::string imsi() { return ns::utf16::prefix(udid(), 15); }

std::string virtualImei() {
  // Any stored text is accepted, whatever its length. The id has its own keychain key and doesn't
  // follow changes of the udid.
  return keptRandomId(APPayKeys::kVimei, 15, [](const std::string&) { return true; });
}

std::string virtualImsi() {
  return keptRandomId(APPayKeys::kVimsi, 15, [](const std::string&) { return true; });
}

std::string clientKey() {
  auto stored = ns::UserDefaults::standardUserDefaults()->stringForKey(APPayKeys::kClientKey);
  if (stored) return *stored;
  // Not stored here, so each call without a saved key gives a different text until saveTid()
  // stores one.
  return randomNumWithCount(10);
}

std::optional<std::string> tid() {
  ns::Value key = ns::UserDefaults::standardUserDefaults()->objectForKey(APPayKeys::kClientKey);
  const std::string* text = key.asString();
  // Nine characters or fewer fail and ten pass, which is the length clientKey() makes. Clearing
  // comes before the keychain read, so a terminal id without a usable key is never returned.
  if (!text || ns::utf16::length(*text) <= 9) clearTid();
  return APKKeychainBindings::sharedKeychainBindings()->stringForKey(APPayKeys::kTid);
}

void clearTid() {
  APKKeychainBindings::sharedKeychainBindings()->removeObjectForKey(APPayKeys::kTid);
  auto defaults = ns::UserDefaults::standardUserDefaults();
  defaults->removeObjectForKey(APPayKeys::kClientKey);
  defaults->synchronize();
}

void saveTid(const ns::Value& tid, const ns::Value& clientKey) {
  const std::string* tidText = tid.asString();
  // Each value is saved on its own, and an empty or non-text one leaves the stored value as it
  // was. A terminal id saved while no client key is stored is dropped by the next tid() call.
  if (tidText && !tidText->empty()) {
    APKKeychainBindings::sharedKeychainBindings()->setObject(
        *tidText, APPayKeys::kTid, sec::Accessibility::whenUnlockedThisDeviceOnly);
  }
  const std::string* keyText = clientKey.asString();
  if (keyText && !keyText->empty()) {
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->setObject(ns::Value(*keyText), APPayKeys::kClientKey);
    defaults->synchronize();
  }
}

std::string userAgent() {
  auto device = profile();
  // Read in the order the request has always read them.
  std::string locale = device->localeIdentifier;
  std::string screen = ns::format("%.0f*%.0f", device->screenWidth, device->screenHeight);
  std::string id = udid();
  std::size_t idLength = ns::utf16::length(id);
  // Same cuts as imsi() and imei(), taken from one read of the udid.
  std::string idFirst = ns::utf16::prefix(id, 15);
  std::string idLast = ns::utf16::substring(id, idLength > 15 ? idLength - 15 : 0, 15);
  std::string sdkType = "sdk-ios-lite";
  ns::Value paymentType =
      ns::UserDefaults::standardUserDefaults()->objectForKey(APPayKeys::kPaymentType);
  if (const std::string* type = paymentType.asString(); type && !type->empty()) {
    sdkType = ns::format("sdk-ios-lite_%@", paymentType);
  }
  // The key comes from the gateway: a ";" or ")" in it would shift or end the item list.
  std::string key = getSafeString(ns::Value(clientKey()));
  std::string os = osVersion();
  ns::Value wifi = wifiInterface();
  std::string ssid = getSafeString(wifi["SSID"]);
  std::string bssid = getSafeString(wifi["BSSID"]);
  std::string network = networkType();
  std::string kernel = kernelName();
  std::string vimsi = virtualImsi();
  std::string vimei = virtualImei();
  std::string platform = getPlatform();

  // Each build queues one token run; the token id read next is whatever the last finished run
  // left, so this request never waits for the security SDK.
  ASSSecureSdk::initToken(0,
                          ns::Value(ns::Dictionary{{"tid", tid().value_or("")}, {"userid", ""}}));
  // Stays empty when there is no finished token or it has no vkeyid; the item still keeps its
  // place in the list.
  std::string tokenId;
  if (auto token = ASSSecureSdk::getTokenResult(); token && token->vkeyid) {
    tokenId = getSafeString(ns::Value(*token->vkeyid));
  }

  // Items are known by position, so an empty one must stay: without Wi-Fi and token the list ends
  // in the vimei followed by ";;;".
  const std::vector<std::string> items = {
      os,   kernel, locale,  "http", screen, "16.0",  network,  "-1",
      "-1", "1",    idFirst, idLast, key,    "APPLE", platform, "00:00:00:00:00:00",
      "-1", "-1",   sdkType, vimsi,  vimei,  ssid,    bssid,    tokenId,
  };
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) joined += ';';
    joined += items[i];
  }
  return "Msp/" + currentVersion() + " (" + joined + ")";
}

}  // namespace APEX
