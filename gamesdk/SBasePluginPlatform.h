// The working base of the platform plugin: the logged-in user, the role and the current payment,
// and every flow that talks to the game SDK server (login verification, orders, statistics,
// anti-addiction, the account and activity pages). Results reach the game through the platform
// module. It never calls the platform SDK itself: SPlatformWrapper adapts the flows to it.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gamesdk/SAppInfo.h"
#include "gamesdk/SError.h"
#include "gamesdk/SLoginVerifyHandler.h"
#include "gamesdk/SPayInfo.h"
#include "gamesdk/SPayOrderHandler.h"
#include "gamesdk/SPluginPlatform.h"
#include "gamesdk/SRoleInfo.h"
#include "gamesdk/SUser.h"

class SBasePluginPlatform : public SPluginPlatform,
                            public SLoginVerifyHandlerDelegate,
                            public SPayOrderHandlerDelegate {
 public:
  // The game callback types raised by the plugin.
  enum CallbackType : unsigned long {
    kInitSuccess = 0,
    kInitFailure = 1,
    kLoginSuccess = 2,
    kLoginFailure = 3,
    kAccountSwitchSuccess = 4,
    kAccountSwitchFailure = 5,
    kPaySuccess = 6,
    kPayFailure = 7,
    kAntiAddictionSuccess = 8,
    kAntiAddictionFailure = 9,
  };

  std::string className() const override { return "SBasePluginPlatform"; }

  bool debugEnabled() const { return debugEnabled_; }
  unsigned long hoverButtonLocation() const { return hoverButtonLocation_; }
  bool hoverButtonHidden() const { return hoverButtonHidden_; }
  const SUserPtr& user() const { return user_; }
  const SLoginVerifyPtr& loginVerify() const { return loginVerify_; }
  const SRoleInfoPtr& roleInfo() const { return roleInfo_; }
  const SPayInfoPtr& payInfo() const { return payInfo_; }
  const SLoginVerifyHandlerPtr& loginVerifyHandler() const { return loginVerifyHandler_; }
  const SPayOrderHandlerPtr& payOrderHandler() const { return payOrderHandler_; }
  SAppInfoPtr getAppInfo() const;
  ns::Value getPlatformSDKParams() override;

  // Start-up and login.
  void initialize() override;
  virtual void initSDK() {}
  void doInitSDKSuccess();
  void doInitSDKFailure(const SErrorPtr& error);
  void doLoginVerify(const ns::Dictionary& params);
  void doLoginFailure(const SErrorPtr& error);
  void onLoginVerifySuccess(const SLoginVerifyPtr& loginVerify) override;
  void onLoginVerifyFailure(const SErrorPtr& error) override;
  ns::Value getUser() override;
  // Hands a result to the game through the platform module.
  void callback(unsigned long type, const ns::Value& result);

  // Payment. The messages of a web payment the server chose: opened in the browser, and not
  // opened (not asked to, or an address that is not http or https).
  static constexpr const char* kPaidInBrowser = "请在浏览器中完成支付";
  static constexpr const char* kWebPayNotOpened = "无法打开支付页面";
  void doPay(const ns::Value& params) override;
  ns::Dictionary getCreatePayOrderParams() const;
  void onCreatePayOrderSuccess(const SPayOrderPtr& order) override;
  void onCreatePayOrderFailure(const SErrorPtr& error) override;
  // Type 7 with the checkout's unknown text (code 21), once; the cause goes to the log only.
  void onCreatePayOrderUnknown(const SErrorPtr& cause) override;
  virtual void doPayByOrder(const SPayOrderPtr& order);
  void doPaySuccess();
  void doPayFailure(const SErrorPtr& error);

  // Account, role, statistics and pages.
  void sendStatisticsDataWithLabel(const std::string& label, const ns::Value& params);
  void doAccountSwitchLogoutSuccess();
  void doAccountSwitchFailure(const SErrorPtr& error);
  void clearTempData();
  void setRoleInfo(const ns::Value& params) override;
  void onRoleLevelUpgrade(unsigned long newRoleLevel) override;
  void onRoleNameUpdate(const std::string& newRoleName) override;
  void doAntiAddictionQuery() override;
  void doAntiAddictionQuerySuccess(unsigned long result);
  void doAntiAddictionQueryFailure(const SErrorPtr& error);
  virtual void doPlatformAntiAddiction() {}
  void setHoverButtonLocation(unsigned long location) override;
  void setHoverButtonHidden(bool isHidden) override;
  void doEnterPlatform() override {}
  void doShowCloseAccount() override;
  void doShowDiscountGift(unsigned long giftID) override;
  void doShowSuperStore(unsigned long storeID) override;
  void showH5Activity(const std::string& url);
  // Percent-encodes every character but the unreserved ones, so a value can never add or change
  // query parameters ("+" and "=" included); nil stays nil.
  static std::optional<std::string> encodeUrlString(const std::optional<std::string>& text);

 protected:
  bool initSucceed_ = false;
  bool didCallInitSDKMethod_ = false;
  bool didCallLoginMethod_ = false;

 private:
  template <class T>
  std::shared_ptr<T> self() {
    return std::dynamic_pointer_cast<T>(shared_from_this());
  }
  std::string activityURL(const char* kind, unsigned long id) const;

  bool debugEnabled_ = false;
  unsigned long hoverButtonLocation_ = 0;
  bool hoverButtonHidden_ = false;
  SUserPtr user_;
  SLoginVerifyPtr loginVerify_;
  SRoleInfoPtr roleInfo_;
  SPayInfoPtr payInfo_;
  SLoginVerifyHandlerPtr loginVerifyHandler_;
  SPayOrderHandlerPtr payOrderHandler_;
};
