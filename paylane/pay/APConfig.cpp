/*
 * Copies three settings from a fetched configuration into the user defaults, each with its own
 * rule for a missing value. A failed fetch's error dictionary also passes through: it keeps the
 * return URL, sets the interval to "10" and removes the schemes.
 */
#include "paylane/pay/APConfig.h"

#include "paylane/pay/APPayKeys.h"
#include "platform/foundation/UserDefaults.h"

void APConfig::updateConfig(const ns::Value& config) {
  if (!config.isDictionary()) return;
  auto defaults = ns::UserDefaults::standardUserDefaults();

  const ns::Value& tbreturl = config["tbreturl"];
  if (tbreturl.asString() && !tbreturl.asString()->empty())
    defaults->setObject(tbreturl, APPayKeys::kTbReturnUrl);

  const ns::Value& interval = config["configQueryInterval"];
  // Stored as text. Only a number is accepted, so a text "30" also ends up as "10".
  std::string seconds = interval.isNumber() ? interval.stringValue() : std::string("10");
  defaults->setObject(ns::Value(seconds), APPayKeys::kStopFetchConfigTime);

  const ns::Value& launch = config["launchAppSwitch"];
  if (const ns::Array* items = launch.asArray()) {
    ns::Array schemes;
    for (const ns::Value& item : *items) {
      if (!item.isDictionary()) continue;
      // An element without a scheme text adds nothing.
      const ns::Value& scheme = item["scheme"];
      if (scheme.isString()) schemes.push_back(scheme);
    }
    // An array without usable schemes stores an empty list, unlike a missing array, which removes
    // the key.
    defaults->setObject(ns::Value(std::move(schemes)), APPayKeys::kLaunchScheme);
  } else {
    defaults->removeObjectForKey(APPayKeys::kLaunchScheme);
  }
  // Settings outlive the process, as the platform's defaults do without being asked.
  defaults->synchronize();
}
