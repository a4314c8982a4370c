// The game SDK's shared state: the app description, the debug and portrait flags, the agreement
// page addresses, the SDK parameters file of the "SResources" bundle, and the game SDK server of
// each market. One instance per process, used on the main thread. Not a store: nothing persists.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "gamesdk/SAppInfo.h"
#include "platform/foundation/Value.h"

namespace ui {
class ViewController;
}

class SDataCenter : public ns::Object {
 public:
  static std::shared_ptr<SDataCenter> getInstance();
  // A fresh data centre (the shared one is getInstance()).
  SDataCenter();
  std::string className() const override { return "SDataCenter"; }

  const SAppInfoPtr& appInfo() const { return appInfo_; }
  // Stores a copy.
  void setAppInfo(const SAppInfoPtr& appInfo);

  bool debugEnabled() const { return debugEnabled_; }
  void setDebugEnabled(bool enabled) { debugEnabled_ = enabled; }

  // Kept for the game, not retained.
  std::shared_ptr<ui::ViewController> appRootViewController() const { return root_.lock(); }
  void setAppRootViewController(const std::shared_ptr<ui::ViewController>& c) { root_ = c; }

  // Forces the portrait answer of the orientation query while set.
  bool isRotatePortrait() const { return isRotatePortrait_; }
  void setIsRotatePortrait(bool portrait) { isRotatePortrait_ = portrait; }

  const std::string& policyUrl() const { return policyUrl_; }
  void setPolicyUrl(std::string url) { policyUrl_ = std::move(url); }
  const std::string& privacyUrl() const { return privacyUrl_; }
  void setPrivacyUrl(std::string url) { privacyUrl_ = std::move(url); }
  const std::string& childPrivacyUrl() const { return childPrivacyUrl_; }
  void setChildPrivacyUrl(std::string url) { childPrivacyUrl_ = std::move(url); }
  const std::string& thirdShareListUrl() const { return thirdShareListUrl_; }
  void setThirdShareListUrl(std::string url) { thirdShareListUrl_ = std::move(url); }

  // The parsed parameters file (a dictionary), or nil; loaded on first use and tried again on the
  // next call while no file parsed.
  const ns::Value& sdkParams() const { return sdkParams_; }
  const ns::Value& getSDKParams();
  // Replaces the parameters (nil: read the file again on next use); for start-up and tests.
  void setSDKParams(ns::Value params) { sdkParams_ = std::move(params); }
  // The "platform" entry, or the whole file when it has none; nil without a file.
  ns::Value getPlatformSDKParams();
  // The "share" entry (channel entries), or nil.
  ns::Value getShareSDKParams();

  // The game SDK server's base address (ending in "/") for the market of appInfo; markets
  // without an address of their own use market 0's.
  std::string getApiURL() const;
  // The server's language code for the language of appInfo ("zh-cn" by default).
  std::string getLanguageString() const;

  // The server addresses are deployment configuration: start-up (or a test) may point markets
  // elsewhere. A missing trailing "/" is added.
  void setApiURL(std::uint64_t marketingArea, std::string baseURL);
  const std::map<std::uint64_t, std::string>& apiURLs() const { return apiURLs_; }

 private:
  SAppInfoPtr appInfo_;
  bool debugEnabled_ = false;
  std::weak_ptr<ui::ViewController> root_;
  bool isRotatePortrait_ = false;
  std::string policyUrl_;
  std::string privacyUrl_;
  std::string childPrivacyUrl_;
  std::string thirdShareListUrl_;
  ns::Value sdkParams_;
  std::map<std::uint64_t, std::string> apiURLs_;
};

using SDataCenterPtr = std::shared_ptr<SDataCenter>;
