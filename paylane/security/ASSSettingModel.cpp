/*
 * Keeps the SDK's switches, app-list values, environment mode and gateway addresses in
 * process-wide state, and copies the first two to and from enciphered JSON records in the
 * keychain. A gateway reply is compared with the live switches, and the record is written again
 * only when a switch flipped. The mode and the addresses live in memory only and are read afresh
 * on each lookup, so a mode set later applies from the next request on. Switches and mode are
 * atomics, while the app-list values and the addresses each have their own mutex.
 */
#include "paylane/security/ASSSettingModel.h"

#include <atomic>
#include <mutex>

#include "paylane/security/ASSCommonUtils.h"
#include "paylane/security/ASSStorageAccesser.h"
#include "paylane/security/PlnSecXLocalStorage.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/Url.h"

namespace {

constexpr const char* kConfigKey = "com.paylane.asssecuresdk.config";
constexpr const char* kListKey = "com.paylane.asssecuresdk.list";

// clearSetting repeats these four defaults, so a change to one belongs in both places.
std::atomic<bool> gTokenMode{true};
std::atomic<bool> gDataMode{false};
std::atomic<bool> gGid{false};
std::atomic<bool> gLogUpload{true};

// Taken inside the accessors below and not recursive, so code that already holds it must not call
// them.
std::mutex gListMutex;
// Read by token runs that may still go on while the process ends: they live for the process.
ns::Value& gSchemeVersion = ns::processWide<ns::Value>(std::string());
ns::Value& gSchemeList = ns::processWide<ns::Value>(std::string());
std::atomic<bool> gInRequest{false};

std::atomic<std::int32_t> gEnvMode{0};
std::mutex gUrlMutex;
std::string& gProductionURL = ns::processWide<std::string>("https://mgw.paylane.com/mgw.htm");
std::string& gTestURL = ns::processWide<std::string>("http://mgw-test.paylane.com/mgw.htm");
std::string& gStableURL = ns::processWide<std::string>("http://mgw-stable.paylane.com/mgw.htm");

// The stored JSON object of `key`, or nil when missing or unreadable.
ns::Value loadObject(const char* key) {
  PlnSecXError error;
  auto text = PlnSecXLocalStorage::loadStringFromKeychain(key, &error);
  if (!text || error) return {};
  ns::Value object = ASSJsonWrapper::convertoDictionaryWithJsonString(
      ASSCommonUtils::decryptStringWithBASE64andAES(text));
  // Callers test only for nil before they look up keys, so a result of another kind is turned into
  // nil here.
  return object.isDictionary() ? object : ns::Value();
}

// Compares texts with runs of digits taken by their numeric value ("8.4.10" > "8.4.9").
int compareNumeric(const std::string& a, const std::string& b) {
  // The two positions advance separately, because equal numbers may differ in length, such as "08"
  // and "8".
  std::size_t i = 0, j = 0;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && isDigit(a[ei])) ++ei;
      while (ej < b.size() && isDigit(b[ej])) ++ej;
      // The views drop leading zeros but keep the last digit, so "00" compares as "0" and not as
      // empty text.
      std::string_view x(a.data() + i, ei - i), y(b.data() + j, ej - j);
      while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
      while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
      // Without leading zeros the longer run is the larger number: "10" beats "9" by two digits to
      // one. Nothing is converted to an integer, so a long run cannot overflow.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      // Between runs of equal length, text order and numeric order are the same.
      if (int c = x.compare(y)) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
      ++i;
      ++j;
    }
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// Accepts the number 1 that saveSetting writes; a JSON true or the text "1" does not count as on.
bool isNumberOne(const ns::Value& value) {
  return value.isNumber() && !value.isBool() && value.doubleValue() == 1.0;
}

}  // namespace

bool ASSSettingModel::getVkeySwitchInTokenMode() { return gTokenMode; }
void ASSSettingModel::setVkeySwitchInTokenMode(bool on) { gTokenMode = on; }
bool ASSSettingModel::getVkeySwitchInDataMode() { return gDataMode; }
void ASSSettingModel::setVkeySwitchInDataMode(bool on) { gDataMode = on; }
bool ASSSettingModel::getGidSwitch() { return gGid; }
void ASSSettingModel::setGidSwitch(bool on) { gGid = on; }
bool ASSSettingModel::getLogUploadSwitch() { return gLogUpload; }
void ASSSettingModel::setLogUploadSwitch(bool on) { gLogUpload = on; }

void ASSSettingModel::initializeSettings() {
  const ns::Value object = loadObject(kConfigKey);
  if (!object) return;
  const std::pair<const char*, std::atomic<bool>*> members[] = {
      {"vkeytokenon", &gTokenMode}, {"vkeydataon", &gDataMode},
      {"loguploadon", &gLogUpload}, {"gidon", &gGid}};
  for (const auto& [name, flag] : members) {
    const ns::Value& value = object[name];
    // A missing key leaves its switch as it was, while a present value other than the number 1
    // turns it off.
    if (!value.isNil()) *flag = isNumberOne(value);
  }
}

void ASSSettingModel::saveSetting() {
  // Written as 1 and 0 because isNumberOne refuses booleans: a stored true would load as off.
  ns::Dictionary object{{"vkeytokenon", gTokenMode ? 1 : 0},
                        {"vkeydataon", gDataMode ? 1 : 0},
                        {"loguploadon", gLogUpload ? 1 : 0},
                        {"gidon", gGid ? 1 : 0}};
  auto json = ASSJsonWrapper::convertToJsonStringWithDictionary(object);
  if (!json) return;
  ASSStorageAccesser::saveEnciphered(kConfigKey, json);
}

// Resets memory only. The keychain record stays, and the next initializeSettings brings its values
// back.
void ASSSettingModel::clearSetting() {
  gTokenMode = true;
  gDataMode = false;
  gGid = false;
  gLogUpload = true;
}

ns::Value ASSApplistModel::getAppSchemeVersion() {
  std::lock_guard lock(gListMutex);
  return gSchemeVersion;
}
void ASSApplistModel::setAppSchemeVersion(ns::Value version) {
  std::lock_guard lock(gListMutex);
  gSchemeVersion = std::move(version);
}
ns::Value ASSApplistModel::getAppSchemeList() {
  std::lock_guard lock(gListMutex);
  return gSchemeList;
}
void ASSApplistModel::setAppSchemeList(ns::Value list) {
  std::lock_guard lock(gListMutex);
  gSchemeList = std::move(list);
}
bool ASSApplistModel::isInRequest() { return gInRequest; }
void ASSApplistModel::setInRequest(bool inRequest) { gInRequest = inRequest; }

void ASSApplistModel::initializeSettings() {
  const ns::Value object = loadObject(kListKey);
  if (!object) return;
  // The setters take the list mutex themselves, so it must not be held here. A nil member keeps
  // the current value.
  if (const ns::Value& v = object["appschemeversion"]; !v.isNil()) setAppSchemeVersion(v);
  if (const ns::Value& v = object["appschemelist"]; !v.isNil()) setAppSchemeList(v);
}

void ASSApplistModel::saveSetting() {
  // An absent value is written as the empty string so the record stays complete.
  ns::Value version = getAppSchemeVersion();
  ns::Value list = getAppSchemeList();
  ns::Dictionary object{{"appschemeversion", version.isNil() ? ns::Value("") : version},
                        {"appschemelist", list.isNil() ? ns::Value("") : list}};
  auto json = ASSJsonWrapper::convertToJsonStringWithDictionary(object);
  if (!json) return;
  ASSStorageAccesser::saveEnciphered(kListKey, json);
}

// Returns to the values of a fresh process without touching the stored record. Dropping the
// request mark also lets verifyVersionUpdated answer true again.
void ASSApplistModel::clearSetting() {
  setAppSchemeVersion(std::string());
  setAppSchemeList(std::string());
  setInRequest(false);
}

void ASSSettingAccesser::updateSettingModel(const ns::Value& reply) {
  if (!reply.isDictionary()) return;
  bool changed = false;
  // Any character other than '1' means off. The comparison with the live value comes first, so
  // that changed records real flips only.
  auto apply = [&changed](char c, bool (*get)(), void (*set)(bool)) {
    const bool on = c == '1';
    if (on != get()) {
      set(on);
      changed = true;
    }
  };
  // Position decides the switch: token mode, data mode, gid. With the defaults, "101" leaves the
  // first two as they are and turns gid on, so the record is saved. Text shorter than three
  // characters is ignored whole, and characters after the third are not read.
  if (const std::string* vkey = reply["vkeyon"].asString(); vkey && vkey->size() >= 3) {
    apply((*vkey)[0], ASSSettingModel::getVkeySwitchInTokenMode,
          ASSSettingModel::setVkeySwitchInTokenMode);
    apply((*vkey)[1], ASSSettingModel::getVkeySwitchInDataMode,
          ASSSettingModel::setVkeySwitchInDataMode);
    apply((*vkey)[2], ASSSettingModel::getGidSwitch, ASSSettingModel::setGidSwitch);
  }
  if (const std::string* log = reply["logon"].asString(); log && log->size() == 1) {
    apply((*log)[0], ASSSettingModel::getLogUploadSwitch, ASSSettingModel::setLogUploadSwitch);
  }
  // One write covers all the flips of a reply, and a reply that repeats the current state costs no
  // keychain write.
  if (changed) ASSSettingModel::saveSetting();
}

bool ASSSettingAccesser::verifyVersionUpdated(const ns::Value& reply) {
  const ns::Value& appver = reply["appver"];
  if (appver.isNil()) return false;
  // Any difference counts, whether the reply's version is newer or older. A running request
  // suppresses the answer, so a second one is not started for the same change.
  return appver.stringValue() != ASSApplistModel::getAppSchemeVersion().stringValue() &&
         !ASSApplistModel::isInRequest();
}

void ASSCommon::setupEnvironmentMode(std::int32_t mode) { gEnvMode = mode; }
std::int32_t ASSCommon::environmentMode() { return gEnvMode; }

std::string ASSCommon::getRPCURL() {
  // The address is copied out under the lock, since setGatewayURLs may replace the strings
  // meanwhile.
  std::lock_guard lock(gUrlMutex);
  switch (gEnvMode.load()) {
    case 2: return gTestURL;
    case 3: return gStableURL;
    default: return gProductionURL;
  }
}

std::string ASSCommon::getServerHost() {
  auto url = ns::Url::URLWithString(getRPCURL());
  return url ? url->host() : std::string();
}

bool ASSCommon::useURLWhitelist() {
  auto profile = dev::DeviceProfile::current();
  // Strictly above 8.4.1: "8.4.10" passes because 10 is greater than 1, "8.4.1" itself does not,
  // and without a device profile the answer is false.
  return profile && compareNumeric(profile->systemVersion, "8.4.1") > 0;
}

void ASSCommon::setGatewayURLs(std::string production, std::string test, std::string stable) {
  std::lock_guard lock(gUrlMutex);
  gProductionURL = std::move(production);
  gTestURL = std::move(test);
  gStableURL = std::move(stable);
}
