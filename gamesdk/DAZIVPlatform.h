// The platform module (tag 0): the game's door to every account, payment and role call. Each call
// finds the platform plugin afresh and forwards to it on the caller's thread; without the plugin
// it raises "getPlugin". Results come back through the module's game callback. One per process.
#pragma once

#include <memory>
#include <string>

#include "gamesdk/SModule.h"

class SPluginPlatform;

class DAZIVPlatform : public SModule {
 public:
  static std::shared_ptr<DAZIVPlatform> getInstance();
  std::string className() const override { return "DAZIVPlatform"; }

  std::shared_ptr<SPluginPlatform> getPlugin() const;

  void doLogin();
  void doAccountSwitch();
  void doPay(const ns::Value& params);
  void doAntiAddictionQuery();
  void doEnterPlatform();
  void onRoleLevelUpgrade(unsigned long newRoleLevel);
  void onRoleNameUpdate(const std::string& newRoleName);
  void setRoleInfo(const ns::Value& params);
  void setHoverButtonLocation(unsigned long location);
  void setHoverButtonHidden(bool isHidden);
  ns::Value getUser();
  bool hasPlatformUserCenter();
  bool hasPlatformUserEnter() { return hasPlatformUserCenter(); }
  bool isLogined() { return !getUser().isNil(); }
  void doShowCloseAccount();
  void doShowDiscountGift(unsigned long giftID);
  void doShowSuperStore(unsigned long storeID);

 private:
  DAZIVPlatform() : SModule(0) {}
};
