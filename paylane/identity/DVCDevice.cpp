/*
 * Ties the shared device identifier to the install-id fetch and turns standard exceptions into
 * plain results. dvcid() runs a DVCIDMain pass, then reads DVCIDCommonUDID, and on its first call
 * in the process may reset and reread it. aid() and aidAsync() pass that answer to AidManager.
 * bundleSeedID() stands apart and works through a keychain item.
 */
#include "paylane/identity/DVCDevice.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <vector>

#include "paylane/identity/AidManager.h"
#include "paylane/identity/DVCIDCommonUDID.h"
#include "paylane/identity/DVCIDMain.h"
#include "platform/foundation/Base64.h"
#include "platform/security/Keychain.h"

namespace {

// Guards firstCallChecked and stays held through the reset and the reread, so two threads making
// the first call cannot both reset.
std::mutex firstCallMutex;
bool firstCallChecked = false;

constexpr const char* kNoIdentifier = "ffffffffffffffffffffffff";
constexpr const char* kFailed = "eeeeeeeeeeeeeeeeeeeeeeee";

bool looksLikeIdentifier(const std::optional<std::string>& v) {
  return v && v->size() == 24 && ns::base64::decode(*v).has_value();
}

}  // namespace

std::string DVCDevice::dvcid() {
  try {
    {
      DVCIDMain engine;
      engine.testInit();
    }
    std::optional<std::string> v = DVCIDCommonUDID::value();
    {
      std::lock_guard lock(firstCallMutex);
      if (!firstCallChecked) {
        // Set before the reset, so an exception thrown there does not make later calls try the
        // reset again.
        firstCallChecked = true;
        // Once per process: an answer that is not an identifier at all starts the sharing over.
        if (!looksLikeIdentifier(v)) {
          DVCIDCommonUDID::reset();
          v = DVCIDCommonUDID::value();
        }
      }
    }
    return v ? *v : kNoIdentifier;
  } catch (const std::exception&) {
    return kFailed;
  }
}

std::string DVCDevice::aid(const std::string& appName, const std::string& token) {
  try {
    return AidManager::instance()->value(appName, token, dvcid());
  } catch (const std::exception&) {
    return "";
  }
}

void DVCDevice::aidAsync(const std::string& appName, const std::string& token,
                         const std::shared_ptr<AidProtocolDelegate>& delegate) {
  try {
    AidManager::instance()->requestAid(appName, token, dvcid(), delegate);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
}

std::optional<std::string> DVCDevice::bundleSeedID() {
  auto& keychain = sec::Keychain::shared();
  sec::KeychainQuery query;
  query.itemClass = sec::ItemClass::genericPassword;
  query.account = "bundleSeedID";
  query.service = std::string();
  query.returnAttributes = true;
  std::vector<sec::KeychainAttributes> found;
  sec::OSStatus status = keychain.copyMatching(query, &found);
  // Only a missing item leads to an add. The new item names no access group, so the keychain files
  // it under the app's default one, and the second lookup reads that group back.
  if (status == sec::errSecItemNotFound) {
    sec::KeychainAttributes item;
    item.itemClass = sec::ItemClass::genericPassword;
    item.account = "bundleSeedID";
    item.service = std::string();
    status = keychain.add(item);
    if (status == sec::errSecSuccess) status = keychain.copyMatching(query, &found);
  }
  if (status != sec::errSecSuccess || found.empty() || !found.front().accessGroup)
    return std::nullopt;
  const std::string& group = *found.front().accessGroup;
  // "ABCDE12345.shop.app" gives "ABCDE12345". Without a dot, find returns npos and the whole group
  // is kept; a leading dot gives an empty prefix, answered as nil.
  const std::string prefix = group.substr(0, group.find('.'));
  if (prefix.empty()) return std::nullopt;
  return prefix;
}

void DVCDevice::resetForTesting() {
  {
    std::lock_guard lock(firstCallMutex);
    firstCallChecked = false;
  }
  DVCIDCommonUDID::resetCacheForTesting();
  DVCIDMain::resetCacheForTesting();
}
