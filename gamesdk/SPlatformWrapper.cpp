/*
 * Connects the plugin's login, account switch, payment and role flows to TavikSDK, whose results
 * come back through callbacks. Login depends on init: doLogin opens the login window only once
 * initSucceed_ is set, and otherwise just starts initSDK. A login result goes on to doLoginVerify,
 * while a checkout result ends in doPaySuccess or doPayFailure. The login and payment callbacks
 * hold a shared pointer to the plugin, so it stays alive while they are pending.
 */
#include "gamesdk/SPlatformWrapper.h"

#include "gamesdk/SErrorPlatform.h"
#include "gamesdk/SLog.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Format.h"
#include "platformsdk/core/TavikSDK.h"

// Makes the class available to ClassRegistry under the name that SPluginManager::pluginClassNames
// lists; loadAllPlugins skips a name it can't create.
H5_REGISTER_CLASS(SPlatformWrapper);

std::optional<std::string> SPlatformWrapper::getPlatformKey() {
  // Kept in a local because flag below is a reference that may point into it.
  ns::Value params = getPlatformSDKParams();
  const ns::Value& flag = params.objectForKey("isHuTong");
  if (flag.isString() || flag.isNumber()) {
    // Turning the value into text lets one comparison serve both the number 1 and the string "1".
    const std::string text = ns::describe(flag);
    if (text == "0") return std::string("lumorai");
    if (text == "1") return std::string("lumora");
  }
  // Other values, such as "2", and other types end here: the optional holds an empty text, so
  // callers testing only for nullopt will not notice the missing key.
  return std::string();
}

void SPlatformWrapper::initSDK() {
  if (didCallInitSDKMethod_) return;
  // Set before success is reported, so a call to initSDK made from within doInitSDKSuccess returns
  // at the guard instead of reporting again.
  didCallInitSDKMethod_ = true;
  doInitSDKSuccess();
}

void SPlatformWrapper::doLogin() {
  // Names SPluginPlatform directly, which only writes the debug line; SBasePluginPlatform's own
  // doLogin, if it has one, is bypassed.
  SPluginPlatform::doLogin();
  didCallLoginMethod_ = true;
  // This call ends without a login window. If initSDK already ran, its guard makes this branch do
  // nothing more.
  if (!initSucceed_) {
    initSDK();
    return;
  }
  // shared_from_this needs the plugin to be owned by a shared_ptr already, as it is when created
  // through the registry.
  auto self = std::static_pointer_cast<SPlatformWrapper>(shared_from_this());
  TavikSDK::loadLoginViewResultSuccess(
      [self](const std::string& loginTime, const std::string& userName, const std::string& sign,
             const std::string&) {
        ns::Dictionary params;
        params.setObject("username", userName);
        params.setObject("sign", sign);
        params.setObject("logintime", loginTime);
        self->doLoginVerify(params);
      },
      // The platform's own code and message stay inside the platform SDK.
      [self](int64_t, const std::string&) {
        self->doLoginFailure(SErrorPlatform::getLoginFailure());
      });
}

void SPlatformWrapper::doAccountSwitch() {
  SPluginPlatform::doAccountSwitch();
  // The order matters: the SDK session is ended first, then the logout is reported, and only then
  // does a new login start. That login follows the same init check as a direct doLogin.
  TavikSDK::LoginOut();
  doAccountSwitchLogoutSuccess();
  doLogin();
}

void SPlatformWrapper::doPayByOrder(const SPayOrderPtr& order) {
  SBasePluginPlatform::doPayByOrder(order);
  // The base call above still runs for a free or null order; only the checkout is skipped.
  if (!order || order->isFreePay()) return;
  const auto& role = roleInfo();
  // The payment this order was asked for: the game may have asked for another one since.
  const auto& pay = order->payInfo() ? order->payInfo() : payInfo();
  auto self = std::static_pointer_cast<SPlatformWrapper>(shared_from_this());
  // Absent role and payment texts are sent as empty strings. The price goes as text with two
  // decimals, so 12.5 becomes "12.50".
  TavikSDK::loadToPayVCWithroleid(
      role && role->roleId ? *role->roleId : "",
      ns::format("%.2f", static_cast<double>(pay ? pay->productPrice : 0.0f)),
      role && role->zoneId ? *role->zoneId : "", pay && pay->productName ? *pay->productName : "",
      pay && pay->productDesc ? *pay->productDesc : "", order->orderId().value_or(""),
      [self](const std::string&, const std::string&) { self->doPaySuccess(); },
      // An order the player left unpaid is the game's pay cancel; one whose outcome is unknown
      // keeps the checkout's message (where to check), so the game does not offer it again as
      // failed; any other failure is one.
      [self](const std::string& message, int64_t code, const std::string&) {
        if (code == TavikSDK::kPayUnknownCode)
          self->doPayFailure(SErrorPlatform::getPayError(message));
        else
          self->doPayFailure(code == TavikSDK::kPayCancelCode ? SErrorPlatform::getPayCancel()
                                                              : SErrorPlatform::getPayFailure());
      });
}

void SPlatformWrapper::setRoleInfo(const ns::Value& params) {
  SBasePluginPlatform::setRoleInfo(params);
  // Read after the base call, so the report uses the role as it stands once that call has
  // returned, not params directly.
  const auto& role = roleInfo();
  TavikSDK::SetUserInfoDataWithRoleId(
      role && role->roleId ? *role->roleId : "", role && role->roleName ? *role->roleName : "",
      ns::format("%lu", static_cast<unsigned long>(role ? role->roleLevel : 0)),
      role && role->zoneId ? *role->zoneId : "", role && role->zoneName ? *role->zoneName : "", "",
      [](unsigned long result) {
        // The result is only logged and changes no plugin state, which is why this callback
        // captures nothing. A code without its own text is logged as a number, for example 7 as
        // "7".
        std::string text;
        switch (result) {
          case 1:
            text = "提交成功";
            break;
          case 2:
            text = "信息不全";
            break;
          case 0:
            text = "服务连接失败";
            break;
          default:
            text = ns::format("%d", static_cast<int>(result));
            break;
        }
        SLog(ns::format("LumoraSDK设置角色信息：%@", text));
      });
}

void SPlatformWrapper::applicationDidFinishLaunchingWithOptions(ui::Application&,
                                                                const ui::ApplicationOptions&) {
  // Neither the application nor the options are passed on, and no base version is called, unlike
  // in the URL handlers below.
  TavikSDK::didFinishLaunching();
}

void SPlatformWrapper::applicationOpenURL(ui::Application& app, const std::string& url,
                                          const std::string& sourceApplication,
                                          const ns::Value& annotation) {
  SBasePluginPlatform::applicationOpenURL(app, url, sourceApplication, annotation);
  TavikSDK::application(app, url, sourceApplication, annotation);
}

void SPlatformWrapper::applicationOpenURL(ui::Application& app, const std::string& url,
                                          const ui::ApplicationOptions& options) {
  SBasePluginPlatform::applicationOpenURL(app, url, options);
  TavikSDK::application(app, url, options);
}

std::optional<unsigned long> SPlatformWrapper::applicationSupportedInterfaceOrientationsForWindow(
    ui::Application& app, const std::shared_ptr<ui::Window>& window) {
  // The argument types pick the overload: with a window, application answers the orientation
  // question instead of opening a URL.
  return TavikSDK::application(app, window);
}
