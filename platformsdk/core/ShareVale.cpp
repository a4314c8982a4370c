/*
 * Holds the SDK's configuration and login session behind one shared instance. Configuration
 * getters fill a cache in the instance from the bundle, so dropping the instance makes them look
 * again. Session accessors bypass the instance and go straight to the user defaults through
 * readDefault and writeDefault, so the session outlives both the instance and the process. A lock
 * guards the instance slot alone, not the cached values inside the object.
 */
#include "platformsdk/core/ShareVale.h"

#include <mutex>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/NSString+URLEncode.h"

namespace {

// Allocated once and never freed, like the slot below, so code that runs during static destruction
// at exit can still use it.
std::mutex& instanceMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// Returns a reference to the slot itself, so the caller must hold instanceMutex for as long as it
// uses it.
std::shared_ptr<ShareVale>& instanceSlot() {
  static auto* slot = new std::shared_ptr<ShareVale>;
  return *slot;
}

// These strings name values already stored on devices; changing one makes what was saved under the
// old key unreachable.
const char* const kLoginStyle = "TQ_LoginStyle";
const char* const kUserName = "TQ_username";
const char* const kPassWord = "TQ_pwd";
const char* const kIsRz = "TQ_isRz";
const char* const kSid = "TQ_sid";
const char* const kSubUserName = "TQ_subUserName";
const char* const kNoticeId = "TQ_noticeId";
const char* const kLoginToken = "TQ_loginToken";
const char* const kIsNotAutoLogin = "TQ_isNotAutoLogin";

ns::Value readDefault(const char* key) {
  return ns::UserDefaults::standardUserDefaults()->objectForKey(key);
}

// Nil takes the key out instead of storing an empty entry, which is how a setter clears a session
// value.
void writeDefault(const char* key, const ns::Value& value) {
  auto defaults = ns::UserDefaults::standardUserDefaults();
  if (value.isNil())
    defaults->removeObjectForKey(key);
  else
    defaults->setObject(value, key);
  defaults->synchronize();
}

std::optional<std::string> text(const ns::Value& value) {
  if (const std::string* s = value.asString()) return *s;
  return std::nullopt;
}

// Configuration values: a number typed into the property list (an integer game id) is kept as
// its text, since every request sends these as text.
std::optional<std::string> configText(const ns::Value& value) {
  // Booleans are kept off the number road, so a true in the list is not turned into text here.
  if (value.isNumber() && !value.isBool()) return TQValueText::text(value);
  return text(value);
}

}  // namespace

std::shared_ptr<ShareVale> ShareVale::sharedInstance() {
  std::lock_guard lock(instanceMutex());
  auto& slot = instanceSlot();
  if (!slot) slot = std::make_shared<ShareVale>();
  return slot;
}

// Callers that still hold the old pointer keep a live object with its own cached values; the
// session in the defaults is untouched.
void ShareVale::distroyInstance() {
  std::shared_ptr<ShareVale> old;
  {
    std::lock_guard lock(instanceMutex());
    old.swap(instanceSlot());
  }
  // `old` goes out of scope outside the lock, in case its destruction reaches back here.
}

ns::Value ShareVale::getTQPlist() const {
  auto path = ns::Bundle::mainBundle()->pathForResource("TQ.plist", "");
  if (!path) return {};
  return ns::PropertyList::dictionaryWithContentsOfFile(*path);
}

std::optional<std::string> ShareVale::plistString(const char* key) const {
  return configText(getTQPlist()[key]);
}

// The property list is read again at each call until the key is found. Passing nullopt to
// setAppKey empties the cache and so brings the look-up back; the game and app ids work the same
// way.
std::optional<std::string> ShareVale::appKey() {
  if (!appKey_) appKey_ = plistString("TAVIK_APPKEY");
  return appKey_;
}

std::optional<std::string> ShareVale::gameID() {
  if (!gameID_) gameID_ = plistString("TAVIK_GAMEID");
  return gameID_;
}

std::optional<std::string> ShareVale::appID() {
  if (!appID_) appID_ = plistString("TAVIK_APPID");
  return appID_;
}

// An empty text counts as found and is kept, for example when the agent entry holds nothing but
// spaces.
std::optional<std::string> ShareVale::chanelid() {
  if (!chanelid_) chanelid_ = computeChannel();
  return chanelid_;
}

std::optional<std::string> ShareVale::computeChannel() const {
  auto bundle = ns::Bundle::mainBundle();
  std::string path = bundle->bundlePath() + "/TQAppInfo/Channel";
  auto& files = ns::FileManager::defaultManager();
  std::string fromFolder;
  if (files.fileExistsAtPath(path)) {
    // A plain file there lists nothing; the listing is sorted, so the first entry is stable.
    auto entries = files.subpathsOfDirectoryAtPath(path);
    if (entries && !entries->empty()) fromFolder = entries->front();
  }
  if (!fromFolder.empty()) return fromFolder;
  // Only a non-empty string is accepted here; a number under "channel" falls through to the agent
  // entry, where plistString does take numbers.
  if (auto channel = text(bundle->objectForInfoDictionaryKey("channel"));
      channel && !channel->empty())
    return channel;
  auto agent = plistString("TAVIK_AGENT");
  if (!agent) return std::nullopt;
  // Spaces and newlines go wherever they stand, so " ab 12\n" becomes "ab12"; tabs and carriage
  // returns stay.
  std::string cleaned;
  for (char c : *agent)
    if (c != ' ' && c != '\n') cleaned += c;
  return cleaned;
}

std::string ShareVale::version() const { return dev::DeviceProfile::current()->systemVersion; }

std::string ShareVale::idfaStr() {
  // The choice is kept in the instance, so a later change of the tracking permission shows only
  // after distroyInstance.
  if (!idfaStr_) {
    auto profile = dev::DeviceProfile::current();
    if (profile->advertisingTrackingEnabled && profile->advertisingIdentifier)
      idfaStr_ = *profile->advertisingIdentifier;
    else
      idfaStr_ = URLEncode::createUUID();
  }
  return *idfaStr_;
}

unsigned long ShareVale::loginStyle() const {
  return static_cast<unsigned long>(readDefault(kLoginStyle).intValue());
}
void ShareVale::setLoginStyle(unsigned long style) { writeDefault(kLoginStyle, ns::Value(style)); }

ns::Value ShareVale::userName() const { return readDefault(kUserName); }
// Each setter is a separate write; storing a name, password and token takes three, with no
// grouping between them.
void ShareVale::setUserName(const ns::Value& value) { writeDefault(kUserName, value); }
ns::Value ShareVale::passWord() const { return readDefault(kPassWord); }
void ShareVale::setPassWord(const ns::Value& value) { writeDefault(kPassWord, value); }
ns::Value ShareVale::isRz() const { return readDefault(kIsRz); }
void ShareVale::setIsRz(const ns::Value& value) { writeDefault(kIsRz, value); }
ns::Value ShareVale::sid() const { return readDefault(kSid); }
void ShareVale::setSid(const ns::Value& value) { writeDefault(kSid, value); }
ns::Value ShareVale::subUserName() const { return readDefault(kSubUserName); }
void ShareVale::setSubUserName(const ns::Value& value) { writeDefault(kSubUserName, value); }
ns::Value ShareVale::noticeId() const { return readDefault(kNoticeId); }
void ShareVale::setNoticeId(const ns::Value& value) { writeDefault(kNoticeId, value); }
ns::Value ShareVale::loginToken() const { return readDefault(kLoginToken); }
void ShareVale::setLoginToken(const ns::Value& value) { writeDefault(kLoginToken, value); }
bool ShareVale::isNotAutoLogin() const { return readDefault(kIsNotAutoLogin).boolValue(); }
// False is stored as a value too; the key is not removed.
void ShareVale::setIsNotAutoLogin(bool value) { writeDefault(kIsNotAutoLogin, ns::Value(value)); }
