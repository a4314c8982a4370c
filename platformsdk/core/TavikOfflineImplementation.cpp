/*
 * Gives fixed answers in place of a platform server. Login and a complete role report are answered
 * through the main queue, while launch and logout act on shared objects. It keeps no state of its
 * own, so replacing it through the facade loses nothing.
 */
#include "platformsdk/core/TavikOfflineImplementation.h"

#include <memory>

#include "platform/foundation/Dispatch.h"
#include "platformsdk/core/KPTHelperBtn.h"
#include "platformsdk/core/TQSdkInitUtil.h"

bool TavikOfflineImplementation::installIfNone() {
  if (TavikSDK::implementation()) return false;
  TavikSDK::setImplementation(std::make_shared<TavikOfflineImplementation>());
  return true;
}

void TavikOfflineImplementation::didFinishLaunching() {
  TQSdkInitUtil::sharedInstance()->initDidFinishLaunchingWithOptions();
}

void TavikOfflineImplementation::LoginOut() {
  KPTHelperBtn::hide();
  KPTHelperBtn::shared()->cancelTimer();
}

void TavikOfflineImplementation::loadLoginView(TavikSDK::LoginSuccess,
                                               TavikSDK::LoginFailure failed) {
  // Checked before queueing, because calling an empty std::function throws. The success block is
  // unnamed since no path here runs it.
  if (!failed) return;
  ns::dispatchMain([failed = std::move(failed)] { failed(kUnreachableCode, kUnreachableMessage); });
}

void TavikOfflineImplementation::loadToPayVC(const std::string&, const std::string&,
                                             const std::string&, const std::string&,
                                             const std::string&, const std::string&,
                                             TavikSDK::PaySuccess, TavikSDK::PayFailure) {
  // The checkout cannot open without its server; closing it unpaid calls neither callback.
}

void TavikOfflineImplementation::SetUserInfoData(const std::string& roleId,
                                                 const std::string& roleName,
                                                 const std::string& roleLevel,
                                                 const std::string& zoneId,
                                                 const std::string& zoneName, const std::string&,
                                                 TavikSDK::RoleReport block) {
  if (!block) return;
  // The unnamed parameter is the attachment, which may be empty. An empty zoneId, for example,
  // runs block(2) inside this call and returns, so the queued 0 below is not sent as well.
  for (const std::string* text : {&roleId, &roleName, &roleLevel, &zoneId, &zoneName}) {
    if (text->empty()) {
      block(2);
      return;
    }
  }
  ns::dispatchMain([block = std::move(block)] { block(0); });
}
