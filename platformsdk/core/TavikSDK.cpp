/*
 * Holds the one installed implementation behind a mutex and forwards the facade's calls to it.
 * Each call takes its own shared pointer and runs with the lock released; with nothing installed
 * it does nothing, so no callback arrives. The open-URL forms all meet in openURL, and the
 * orientation answer is worked out here from the bundle.
 */
#include "platformsdk/core/TavikSDK.h"

#include <mutex>

#include "platform/foundation/Bundle.h"

namespace {

// Function-local statics are created on first use, so the mutex and the slot also work when called
// during another file's static initialisation.
std::mutex& implementationMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<TavikSDK::Implementation>& implementationSlot() {
  static std::shared_ptr<TavikSDK::Implementation> slot;
  return slot;
}

}  // namespace

void TavikSDK::setImplementation(std::shared_ptr<Implementation> implementation) {
  std::lock_guard<std::mutex> lock(implementationMutex());
  // If this drops the last reference, the old implementation is destroyed while the mutex is held,
  // so its destructor must not call the facade.
  implementationSlot() = std::move(implementation);
}

std::shared_ptr<TavikSDK::Implementation> TavikSDK::implementation() {
  std::lock_guard<std::mutex> lock(implementationMutex());
  // Returns a copy made under the lock. The caller's copy keeps the object alive through its call,
  // even if that call installs another implementation.
  return implementationSlot();
}

void TavikSDK::didFinishLaunching() {
  if (auto impl = implementation()) impl->didFinishLaunching();
}

void TavikSDK::loadLoginViewResultSuccess(LoginSuccess success, LoginFailure failed) {
  if (auto impl = implementation()) impl->loadLoginView(std::move(success), std::move(failed));
}

void TavikSDK::LoginOut() {
  if (auto impl = implementation()) impl->LoginOut();
}

void TavikSDK::loadToPayVCWithroleid(const std::string& roleid, const std::string& money,
                                     const std::string& serverid, const std::string& productName,
                                     const std::string& productDesc, const std::string& attach,
                                     PaySuccess success, PayFailure faild) {
  if (auto impl = implementation()) {
    impl->loadToPayVC(roleid, money, serverid, productName, productDesc, attach,
                      std::move(success), std::move(faild));
  }
}

void TavikSDK::SetUserInfoDataWithRoleId(const std::string& roleId, const std::string& roleName,
                                         const std::string& roleLevel, const std::string& zoneId,
                                         const std::string& zoneName, const std::string& attach,
                                         RoleReport block) {
  if (auto impl = implementation()) {
    impl->SetUserInfoData(roleId, roleName, roleLevel, zoneId, zoneName, attach,
                          std::move(block));
  }
}

void TavikSDK::application(ui::Application&, const std::string& url, const std::string&,
                           const ns::Value&) {
  if (auto impl = implementation()) impl->openURL(url);
}

void TavikSDK::application(ui::Application&, const std::string& url,
                           const ui::ApplicationOptions&) {
  if (auto impl = implementation()) impl->openURL(url);
}

void TavikSDK::application(ui::Application&, const std::string& url) {
  if (auto impl = implementation()) impl->openURL(url);
}

unsigned long TavikSDK::application(ui::Application&, const std::shared_ptr<ui::Window>&) {
  auto bundle = ns::Bundle::mainBundle();
  return orientationMask(bundle ? bundle->objectForInfoDictionaryKey(
                                      "UISupportedInterfaceOrientations")
                                : ns::Value());
}

// The results are UIKit orientation masks: 2 is portrait, 8 and 16 are the two landscape sides, so
// 24 is both sides and 26 adds portrait.
unsigned long TavikSDK::orientationMask(const ns::Value& orientations) {
  bool portrait = false;
  bool landscape = false;
  if (const ns::Array* entries = orientations.asArray()) {
    for (const ns::Value& entry : *entries) {
      const std::string* text = entry.asString();
      if (!text) continue;
      // Matching by substring means an upside-down portrait entry also counts as portrait, though
      // the result carries only the upright bit.
      if (text->find("Portrait") != std::string::npos) portrait = true;
      // One side is enough for both: portrait with landscape left gives 26.
      if (text->find("Left") != std::string::npos || text->find("Right") != std::string::npos)
        landscape = true;
    }
  }
  if (portrait && landscape) return 26;
  if (portrait) return 2;
  // Also the answer for an empty list or one with no known names.
  return 24;
}
