/*
 * Supplies the logging defaults for the platform operations and the by-name route into them.
 * respondsToSelector checks a name against kSelectors, and performSelector maps the same names to
 * virtual methods, so a call by name reaches the override of the working plugin. Both hand unknown
 * names to SPlugin, which adds "initialize".
 */
#include "gamesdk/SPluginPlatform.h"

#include <array>

#include "gamesdk/SLog.h"
#include "platform/foundation/Format.h"

// Overrides may call these defaults for the trace alone, as SPlatformWrapper does for login and
// account switch; no state changes here.
void SPluginPlatform::doLogin() { SDebugLog("-[SPluginPlatform doLogin]"); }
void SPluginPlatform::doAccountSwitch() { SDebugLog("-[SPluginPlatform doAccountSwitch]"); }
void SPluginPlatform::doPay(const ns::Value& params) {
  SDebugLog(ns::format("%s params=%@", "-[SPluginPlatform doPay:]", params));
}
void SPluginPlatform::doAntiAddictionQuery() {
  SDebugLog("-[SPluginPlatform doAntiAddictionQuery]");
}
void SPluginPlatform::doEnterPlatform() { SDebugLog("-[SPluginPlatform doEnterPlatform]"); }
// Takes a plain number rather than an object, so it is absent from kSelectors and can't be called
// by name; the same holds for the hover button, gift and store operations.
void SPluginPlatform::onRoleLevelUpgrade(unsigned long newRoleLevel) {
  SDebugLog(
      ns::format("%s newRoleLevel=%lu", "-[SPluginPlatform onRoleLevelUpgrade:]", newRoleLevel));
}
void SPluginPlatform::onRoleNameUpdate(const std::string& newRoleName) {
  SDebugLog(ns::format("%s newRoleName=%@", "-[SPluginPlatform onRoleNameUpdate:]", newRoleName));
}
void SPluginPlatform::setRoleInfo(const ns::Value& params) {
  SDebugLog(ns::format("%s params=%@", "-[SPluginPlatform setRoleInfo:]", params));
}
void SPluginPlatform::setHoverButtonLocation(unsigned long location) {
  SDebugLog(ns::format("%s location=%lu", "-[SPluginPlatform setHoverButtonLocation:]", location));
}
void SPluginPlatform::setHoverButtonHidden(bool isHidden) {
  SDebugLog(ns::format("%s isHidden=%d", "-[SPluginPlatform setHoverButtonHidden:]", isHidden));
}
void SPluginPlatform::doShowCloseAccount() { SDebugLog("-[SPluginPlatform doShowCloseAccount]"); }
void SPluginPlatform::doShowDiscountGift(unsigned long giftID) {
  SDebugLog(ns::format("%s giftID=%lu", "-[SPluginPlatform doShowDiscountGift:]", giftID));
}
void SPluginPlatform::doShowSuperStore(unsigned long storeID) {
  SDebugLog(ns::format("%s storeID=%lu", "-[SPluginPlatform doShowSuperStore:]", storeID));
}

namespace {
// Operations a module may call by name: those without an argument or with one object.
constexpr std::array<std::string_view, 8> kSelectors = {
    "doLogin",         "doAccountSwitch",   "doPay:",       "doAntiAddictionQuery",
    "doEnterPlatform", "onRoleNameUpdate:", "setRoleInfo:", "doShowCloseAccount"};
}  // namespace

// The names must match exactly, including the trailing colon for methods with an argument:
// "doPay:" is found, "doPay" is not.
bool SPluginPlatform::respondsToSelector(std::string_view name) const {
  for (auto s : kSelectors)
    if (s == name) return true;
  return SPlugin::respondsToSelector(name);
}

void SPluginPlatform::performSelector(std::string_view name, const ns::Value& argument) {
  // Keep this chain in step with kSelectors. A name present only there would be reported as
  // supported and then do nothing, and one present only here would look unsupported to a caller
  // that asks first.
  if (name == "doLogin") return doLogin();
  if (name == "doAccountSwitch") return doAccountSwitch();
  if (name == "doPay:") return doPay(argument);
  if (name == "doAntiAddictionQuery") return doAntiAddictionQuery();
  if (name == "doEnterPlatform") return doEnterPlatform();
  // The only case that converts its argument, because the method takes text; the others pass the
  // value on unchanged or ignore it.
  if (name == "onRoleNameUpdate:") return onRoleNameUpdate(argument.stringValue());
  if (name == "setRoleInfo:") return setRoleInfo(argument);
  if (name == "doShowCloseAccount") return doShowCloseAccount();
  SPlugin::performSelector(name, argument);
}
