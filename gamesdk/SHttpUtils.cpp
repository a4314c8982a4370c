/*
 * Turns a path or address and the caller's parameters into a started SRequest. The path variants
 * build the address and hand over to requestWithHttpMethodURL, where all routes meet: it copies
 * the parameters, adds the public ones if asked, creates the request and starts it. Each route
 * fetches the platform plugin, and raises without one, before anything is sent. The public
 * parameters are laid over the caller's in steps, and a later step replaces an earlier value under
 * the same key.
 */
#include "gamesdk/SHttpUtils.h"

#include <chrono>

#include "gamesdk/DAZIV.h"
#include "gamesdk/SDataCenter.h"
#include "gamesdk/SPluginManager.h"
#include "gamesdk/SPluginPlatform.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/uikit/Screen.h"

namespace {

// A nil or non-text value sets nothing, so whatever the caller put under that name stays.
void setIfText(ns::Dictionary& params, const char* name, const ns::Value& value) {
  if (value.isString()) params.setObject(name, value);
}

void setIfText(ns::Dictionary& params, const char* name, const std::optional<std::string>& value) {
  if (value) params.setObject(name, *value);
}

}  // namespace

std::shared_ptr<SPluginPlatform> SHttpUtils::platformPlugin() {
  // The cast gives null both for an empty slot and for a plugin of another type, so both cases
  // raise.
  auto plugin = std::dynamic_pointer_cast<SPluginPlatform>(SPluginManager::getInstance()->getPlugin(0));
  if (!plugin) ns::Exception::raise("request", "SPluginPlatform instance is nil");
  return plugin;
}

SRequestPtr SHttpUtils::requestWithPath(const std::string& path, const ns::Dictionary& params,
                                        SRequestSuccess success, SRequestFailure failure) {
  return requestWithHttpMethodPath(SRequest::POST, path, params, std::move(success),
                                   std::move(failure), true);
}

SRequestPtr SHttpUtils::requestWithURL(const std::string& url, const ns::Dictionary& params,
                                       SRequestSuccess success, SRequestFailure failure) {
  return requestWithHttpMethodURL(SRequest::POST, url, params, std::move(success),
                                  std::move(failure), true);
}

// No slash is put between base and short name, so the base has to end with one: base "B/", short
// name "game", key "k" and path "login" give "B/game/k/login".
std::string SHttpUtils::urlForPath(const std::string& path, SPluginPlatform& plugin) {
  auto center = SDataCenter::getInstance();
  auto info = center->appInfo();
  std::optional<std::string> shortName = info ? info->shortName() : std::nullopt;
  // A plugin without a key reads as the empty key rather than putting "(null)" into the address.
  return ns::format("%@%@/%@/%@", center->getApiURL(), shortName ? ns::Value(*shortName) : ns::Value(),
                    plugin.getPlatformKey().value_or(""), path);
}

SRequestPtr SHttpUtils::requestWithHttpMethodPath(unsigned long method, const std::string& path,
                                                  const ns::Dictionary& params,
                                                  SRequestSuccess success, SRequestFailure failure,
                                                  bool addPublicParams) {
  auto plugin = platformPlugin();
  return requestWithHttpMethodURL(method, urlForPath(path, *plugin), params, std::move(success),
                                  std::move(failure), addPublicParams);
}

SRequestPtr SHttpUtils::requestWithHttpMethodURL(unsigned long method, const std::string& url,
                                                 const ns::Dictionary& params,
                                                 SRequestSuccess success, SRequestFailure failure,
                                                 bool addPublicParams) {
  auto plugin = platformPlugin();
  // A copy, so the caller's dictionary does not pick up the public parameters.
  ns::Dictionary all = params;
  // The qualified name is needed because the bool parameter hides the method of the same name.
  if (addPublicParams) SHttpUtils::addPublicParams(all, *plugin);
  auto request = std::make_shared<SRequest>(method, url, std::move(all), std::move(success),
                                            std::move(failure));
  request->asyncExecute();
  return request;
}

void SHttpUtils::addPublicParams(ns::Dictionary& params, SPluginPlatform& plugin) {
  addPublicParams(params, plugin, SDevice::snapshot());
}

void SHttpUtils::addPublicParams(ns::Dictionary& params, SPluginPlatform& plugin,
                                 const SDevice::Values& device) {
  auto bundle = ns::Bundle::mainBundle();
  auto info = [&](const char* key) {
    return bundle ? bundle->objectForInfoDictionaryKey(key) : ns::Value();
  };
  setIfText(params, "vname", info("CFBundleShortVersionString"));
  setIfText(params, "vcode", info("CFBundleVersion"));
  setIfText(params, "vcc", plugin.getPlatformSDKVersion());
  params.setObject("vhc", DAZIV::kSDKVersion);
  params.setObject("os_platform", "ios");
  setIfText(params, "app_identifier", info("CFBundleIdentifier"));
  setIfText(params, "app_name", info("CFBundleDisplayName"));
  params.setObject("udid", device.idfa);
  params.setObject("idfa", device.idfa);
  params.setObject("idfv", device.idfv);
  params.setObject("mac", device.mac);
  params.setObject("cip", device.ip);
  params.setObject("device", device.deviceCode);
  params.setObject("os_vname", device.systemVersion);
  params.setObject("os_vcode", device.systemVersion);
  cg::Rect screen = ui::Screen::mainScreen()->bounds();
  // In points, not pixels: a 375 by 667 screen gives "375.0*667.0".
  params.setObject("resolution", ns::format("%.1f*%.1f", screen.size.width, screen.size.height));
  params.setObject("net_env", device.netWorkType);
  setIfText(params, "net_market", device.carrierName);
  params.setObject("os_brand", "Apple");
  params.setObject("lang", SDataCenter::getInstance()->getLanguageString());
  // Comes after the fixed values so that the plugin can replace them, for example "lang". custom
  // has to stay alive through the loop, since entries points into it.
  ns::Value custom = plugin.getCustomRequestParams();
  if (const ns::Dictionary* entries = custom.asDictionary())
    for (const auto& [key, value] : *entries) params.setObject(key, value);
  // Checked after the plugin's entries, so a time set by the caller or the plugin is kept;
  // otherwise whole seconds since the epoch, with any fraction cut off, go in as text.
  if (!params.contains("timestamp")) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        ns::Clock::current()->wallNow().time_since_epoch());
    params.setObject("timestamp", ns::format("%ld", static_cast<long>(seconds.count())));
  }
  // Applied last, so the channel values below replace even the plugin's custom entries.
  ns::Value sdk = plugin.getPlatformSDKParams();
  if (sdk.isDictionary()) {
    const ns::Value& custom = sdk["customChannelId"];
    // customChannelId wins when present; without it, an s_channel_id of "7" is sent as a chid of
    // "7".
    const ns::Value& channel = custom.isNil() ? sdk["s_channel_id"] : custom;
    if (!channel.isNil()) params.setObject("chid", channel);
    if (!sdk["apple_id"].isNil()) params.setObject("appleid", sdk["apple_id"]);
    if (!sdk["qn_app_key"].isNil()) params.setObject("appkey", sdk["qn_app_key"]);
  }
}
