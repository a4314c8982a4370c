/*
 * Connects the facade to the login screen, the checkout, the role report and the handling of
 * return URLs. install() first hands the helper button's actions to the login, checkout and logout
 * code, then publishes the instance. What must outlast a call lives in shared objects or in the
 * helper slot, not in the instance, so a new instance can take over from an old one.
 */
#include "platformsdk/core/TavikPlatformSDK.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TextUtils.h"
#include "platform/foundation/Url.h"
#include "platformsdk/core/KPTHelperBtn.h"
#include "platformsdk/core/NSObject+TQLoginAPI.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQLoginVC.h"
#include "platformsdk/core/TQPayVC.h"
#include "platformsdk/core/TQPayPlug.h"
#include "platformsdk/core/TQSdkInitUtil.h"
#include "platformsdk/core/TQSuWebVC.h"
#include "platformsdk/core/TQValueText.h"

namespace {

// Allocated once and never deleted, so the slot stays valid even while other statics are destroyed
// at exit.
TavikPlatformSDK::HelperButton& helperSlot() {
  static auto* slot = new TavikPlatformSDK::HelperButton;
  return *slot;
}

// Keeps empty parts and returns at least one: "a&&b" gives "a", "" and "b", and an empty text
// gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    auto at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

}  // namespace

void TavikPlatformSDK::install() {
  // The floating helper button and the web page screen the login road and the logout use.
  TQLoginVC::Companions companions;
  companions.hideHelper = [] { KPTHelperBtn::hide(); };
  companions.showHelper = [] { KPTHelperBtn::show(); };
  // The failure block and login data are set before startTimer, so the button already holds this
  // login's values when the timer begins. The block's two strings are wrapped as values, message
  // first and code second.
  companions.armHelper = [](const TQLoginVC::FailedBlock& failed,
                            const std::shared_ptr<LoginResult>& data) {
    auto button = KPTHelperBtn::shared();
    button->FailedBlock = [failed](const std::string& message, const std::string& code) {
      if (failed) failed(ns::Value(message), ns::Value(code));
    };
    button->loginData = data;
    button->startTimer();
  };
  companions.makeWebPage = [](const std::string& title,
                              const std::string& url) -> ui::ViewControllerPtr {
    auto page = TQSuWebVC::instantiate();
    if (!page) return nullptr;
    page->name = title;
    page->url = url;
    page->isShowSuperVc = true;
    return page;
  };
  TQLoginVC::setCompanions(std::move(companions));
  TQPayVC::registerScene();
  TQPayVC::setCompanions({[] { KPTHelperBtn::hide(); }, [] { KPTHelperBtn::show(); }});
  setHelperButton({[] { KPTHelperBtn::hide(); }, [] { KPTHelperBtn::shared()->cancelTimer(); }});
  // Published last, so a facade call cannot reach this instance before the screens have their
  // companions.
  TavikSDK::setImplementation(std::make_shared<TavikPlatformSDK>());
}

bool TavikPlatformSDK::installIfNone() {
  // The offline implementation counts as installed too; once it is in place, only install()
  // replaces it.
  if (TavikSDK::implementation()) return false;
  install();
  return true;
}

void TavikPlatformSDK::setHelperButton(HelperButton helper) { helperSlot() = std::move(helper); }

void TavikPlatformSDK::didFinishLaunching() {
  TQSdkInitUtil::sharedInstance()->initDidFinishLaunchingWithOptions();
}

void TavikPlatformSDK::loadLoginView(TavikSDK::LoginSuccess success,
                                     TavikSDK::LoginFailure failed) {
  auto init = TQSdkInitUtil::sharedInstance();
  // When an update is needed the caller gets its failure first, then the popup is shown, and the
  // login screen is not opened.
  if (init->needsUpdate()) {
    if (failed) failed(kUpdateRequiredCode, kUpdateRequiredMessage);
    init->showAlterView();
    return;
  }
  TQLoginVC::loadAlterLoginVCResultSuccess(
      std::move(success), [failed](const ns::Value& message, const ns::Value& code) {
        // The login screen reports message then code, while the facade's callback takes code then
        // message, so the two are swapped here. A message that is not text or a number becomes an
        // empty string.
        if (failed) failed(code.integerValue(), TQValueText::textOrEmpty(message));
      });
}

void TavikPlatformSDK::LoginOut() {
  // Each entry is tested on its own because calling an empty std::function throws, and the slot is
  // empty until setHelperButton runs.
  if (helperSlot().hide) helperSlot().hide();
  if (helperSlot().cancelTimer) helperSlot().cancelTimer();
  TQLoginAPI::LonginOutSendToService();
  ShareVale::sharedInstance()->setLoginStyle(2);
}

void TavikPlatformSDK::loadToPayVC(const std::string& roleid, const std::string& money,
                                   const std::string& serverid, const std::string& productName,
                                   const std::string& productDesc, const std::string& attach,
                                   TavikSDK::PaySuccess success, TavikSDK::PayFailure faild) {
  TQPayVC::loadFromFacade(roleid, money, serverid, productName, productDesc, attach,
                          std::move(success), std::move(faild));
}

void TavikPlatformSDK::SetUserInfoData(const std::string& roleId, const std::string& roleName,
                                       const std::string& roleLevel, const std::string& zoneId,
                                       const std::string& zoneName, const std::string& attach,
                                       TavikSDK::RoleReport block) {
  // The attachment is not checked and may be empty. A missing text is answered with 2 inside this
  // call, and no request is made.
  if (roleId.empty() || roleName.empty() || roleLevel.empty() || zoneId.empty() ||
      zoneName.empty()) {
    if (block) block(2);
    return;
  }
  ns::Value info(ns::Dictionary{{"roleId", roleId},
                                {"roleName", roleName},
                                {"roleLevel", roleLevel},
                                {"zoneId", zoneId},
                                {"zoneName", zoneName},
                                {"ext", attach}});
  // Success is reported as 1 and failure as 0, with the error value dropped.
  TQLoginAPI::SetRoleInfoWithInfoDic(
      info,
      [block] {
        if (block) block(1);
      },
      [block](const ns::Value&) {
        if (block) block(0);
      });
}

void TavikPlatformSDK::openURL(const std::string& text) {
  auto url = ns::Url::URLWithString(text);
  if (!url) return;
  if (url->scheme() != TQPayPlug::returnScheme()) return;
  const std::string host = url->host();
  if (host == "safepay") {
    // The provider gets the whole URL text, not just the host. Its result is left in the shared
    // TQPayPlug; without a service the URL is dropped.
    if (auto service = TQPayPlug::paylaneService())
      service->processOrderWithPaymentResult(text, [](const ns::Value& result) {
        TQPayPlug::sharedInstance()->setPaylaneResultDic(result);
      });
    return;
  }
  // The quick-login data travels in the host, split at "&": the second part is the account and the
  // last one the password. "TAV_QUICK&ann&x&pw" stores "ann" and "pw" and ignores "x".
  if (host.find("TAV_QUICK") == std::string::npos) return;
  auto parts = split(host, '&');
  // A return without an account in it carries nothing to store.
  if (parts.size() < 2) return;
  auto share = ShareVale::sharedInstance();
  share->setUserName(ns::Value(parts[1]));
  share->setPassWord(ns::Value(parts.back()));
  // Posted after both values are stored, so an observer that reads ShareVale finds the new ones.
  ns::NotificationCenter::defaultCenter()->post(kQuickLoginNotification);
}
