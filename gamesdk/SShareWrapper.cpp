#include "gamesdk/SShareWrapper.h"

#include "gamesdk/SDataCenter.h"
#include "gamesdk/SLog.h"
#include "gamesdk/SModuleManager.h"
#include "gamesdk/SPluginManager.h"
#include "gamesdk/SPluginPlatform.h"
#include "gamesdk/SShareError.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Format.h"

H5_REGISTER_CLASS(SShareWrapper);

void SShareWrapper::initialize() {
  ns::Value config = SDataCenter::getInstance()->getShareSDKParams();
  const ns::Array* entries = config.asArray();
  if (entries && !entries->empty()) {
    const ns::Array table = getSupportedSocials();
    for (const ns::Value& entry : *entries)
      for (const ns::Value& social : table)
        if (social["socialId"].integerValue() == entry["socialId"].integerValue())
          addShareInstanceWithSocial(social, entry);
  } else if (isDemo()) {
    for (const ns::Value& social : getSupportedSocials())
      addShareInstanceWithSocial(social, ns::Value());
  } else {
    SLog("未配置分享参数(未使用分享模块请忽略此警告)");
  }
}

void SShareWrapper::doShareWithContents(const ns::Value& contents) {
  SPluginShare::doShareWithContents(contents);
  isValid();
}

void SShareWrapper::doShareWithContents(const ns::Value& contents, unsigned long social) {
  SPluginShare::doShareWithContents(contents, social);
  if (!isValid()) return;
  if (auto channel = getShareInstance(social)) channel->doShareWithContents(contents, social);
}

void SShareWrapper::doShareWithContents(const ns::Value& contents, const ns::Array& socials) {
  SPluginShare::doShareWithContents(contents, socials);
  isValid();
}

void SShareWrapper::applicationOpenURL(ui::Application& app, const std::string& url,
                                       const std::string& sourceApplication,
                                       const ns::Value& annotation) {
  const auto channels = shareInstances_;
  for (const auto& channel : channels)
    channel->applicationOpenURL(app, url, sourceApplication, annotation);
}

void SShareWrapper::applicationOpenURL(ui::Application& app, const std::string& url,
                                       const ui::ApplicationOptions& options) {
  const auto channels = shareInstances_;
  for (const auto& channel : channels) channel->applicationOpenURL(app, url, options);
}

ns::Array SShareWrapper::getSupportedSocials() {
  ns::Array table;
  const char* const names[] = {"SShareWechat", "SShareQQ", "SShareSina", "SShareFacebook"};
  for (int id = 0; id < 4; ++id)
    table.push_back(ns::Dictionary{{"socialId", id}, {"className", names[id]}});
  return table;
}

bool SShareWrapper::addShareInstanceWithSocial(const ns::Value& social, const ns::Value& params) {
  const std::string className = social["className"].stringValue();
  for (const auto& channel : shareInstances_)
    if (channel->className() == className) return true;
  if (!ns::ClassRegistry::isRegistered(className)) {
    SLog(ns::format("不支持id=%i的分享", social["socialId"].intValue()));
    return false;
  }
  auto channel = ns::ClassRegistry::create<SBaseShare>(className);
  if (channel && channel->initWithSocial(
                     static_cast<unsigned long>(social["socialId"].integerValue()), params)) {
    shareInstances_.push_back(channel);
    return true;
  }
  SLog(ns::format("分享平台%@初始化失败，未导入对应的Framework或初始化参数有误", className));
  return false;
}

SBaseSharePtr SShareWrapper::getShareInstance(unsigned long toSocial) const {
  static constexpr unsigned long kChannelOfTarget[] = {0, 0, 1, 1, 2, 3};
  if (toSocial >= std::size(kChannelOfTarget)) return nullptr;
  const unsigned long id = kChannelOfTarget[toSocial];
  for (const auto& channel : shareInstances_)
    if (channel->social() == id) return channel;
  return nullptr;
}

bool SShareWrapper::isValid() {
  if (!shareInstances_.empty()) return true;
  // The game's callback reads every result as a dictionary, so the error goes as one too.
  if (auto module = SModuleManager::getInstance()->getModule(1))
    module->callbackWithAction(ns::Value(1),
                               SShareError::getShareFailure("未配置分享参数")->getPropertys());
  return false;
}

bool SShareWrapper::isDemo() {
  auto plugin =
      std::dynamic_pointer_cast<SPluginPlatform>(SPluginManager::getInstance()->getPlugin(0));
  return plugin && plugin->getPlatformKey() == std::optional<std::string>("demo");
}
