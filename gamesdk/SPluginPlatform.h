// Base of the platform plugin (tag 0): account, payment and role operations. The base answers
// nothing and only writes debug log lines; the working platform plugin overrides it.
#pragma once

#include <optional>
#include <string>

#include "gamesdk/SPlugin.h"

namespace ui {
class Window;
}

class SPluginPlatform : public SPlugin {
 public:
  SPluginPlatform() : SPlugin(0) {}
  std::string className() const override { return "SPluginPlatform"; }

  virtual std::optional<std::string> getPlatformKey() { return std::nullopt; }
  virtual std::optional<std::string> getPlatformSDKVersion() { return std::nullopt; }
  virtual ns::Value getPlatformSDKParams() { return ns::Value(); }
  // The logged-in user's dictionary, or nil.
  virtual ns::Value getUser() { return ns::Value(); }
  virtual bool hasPlatformUserCenter() { return false; }
  virtual ns::Value getCustomRequestParams() { return ns::Value(); }
  // An orientation mask, or nullopt for no answer.
  virtual std::optional<unsigned long> applicationSupportedInterfaceOrientationsForWindow(
      ui::Application&, const std::shared_ptr<ui::Window>&) {
    return std::nullopt;
  }
  virtual std::optional<bool> shouldAutorotate() { return std::nullopt; }

  virtual void doLogin();
  virtual void doAccountSwitch();
  virtual void doPay(const ns::Value& params);
  virtual void doAntiAddictionQuery();
  virtual void doEnterPlatform();
  virtual void onRoleLevelUpgrade(unsigned long newRoleLevel);
  virtual void onRoleNameUpdate(const std::string& newRoleName);
  virtual void setRoleInfo(const ns::Value& params);
  virtual void setHoverButtonLocation(unsigned long location);
  virtual void setHoverButtonHidden(bool isHidden);
  virtual void doShowCloseAccount();
  virtual void doShowDiscountGift(unsigned long giftID);
  virtual void doShowSuperStore(unsigned long storeID);

  bool respondsToSelector(std::string_view name) const override;
  void performSelector(std::string_view name, const ns::Value& argument) override;
};

using SPluginPlatformPtr = std::shared_ptr<SPluginPlatform>;
