/*
 * Answers where the game SDK server is, which language code it gets and what the bundled
 * parameters say. Server and language are worked out from appInfo_ on each call, so a new app
 * description takes effect at once and should be set before either is asked for. The parameters
 * are read from disk on demand and then kept, and the platform and share getters both go through
 * that one load.
 */
#include "gamesdk/SDataCenter.h"

#include <fstream>
#include <iterator>

#include "gamesdk/SLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessWide.h"

namespace {

// Deployment defaults; only the schemes, the paths and the trailing "/" are fixed.
const char* const kWebsite = "http://www.game-maker.example";

// The keys are marketing areas. Entry 0 must stay, since getApiURL falls back to it.
std::map<std::uint64_t, std::string> defaultApiURLs() {
  return {
      {0, "http://api.platform-brand.example/"},
      {1, "http://tw-api.platform-brand.example/"},
      {2, "https://kr-api.game-maker-global.example/"},
      {3, "https://api.game-maker-global.example/"},
      {4, "https://sg-api.platform-brand.example/"},
      {100, "http://api.second-product.example/"},
      {101, "http://api.third-product.example/"},
  };
}

std::optional<std::string> readFile(const std::string& path) {
  // Binary mode keeps the bytes as stored. An empty file gives an empty string, not nullopt, so it
  // still reaches the parser.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::shared_ptr<SDataCenter> SDataCenter::getInstance() {
  // The static keeps the reference from the first call, so later calls build nothing and return
  // the same object.
  static const auto& instance =
      ns::processWide<std::shared_ptr<SDataCenter>>(std::make_shared<SDataCenter>());
  return instance;
}

SDataCenter::SDataCenter()
    : policyUrl_(std::string(kWebsite) + "/about/user"),
      privacyUrl_(std::string(kWebsite) + "/about/privacy"),
      childPrivacyUrl_(std::string(kWebsite) + "/about/child"),
      thirdShareListUrl_(std::string(kWebsite) + "/about/share"),
      apiURLs_(defaultApiURLs()) {}

void SDataCenter::setAppInfo(const SAppInfoPtr& appInfo) {
  // The cast is unchecked and relies on copy() giving an SAppInfo. Null clears the description,
  // which brings back market 0 and "zh-cn".
  appInfo_ = appInfo ? std::static_pointer_cast<SAppInfo>(appInfo->copy()) : nullptr;
}

const ns::Value& SDataCenter::getSDKParams() {
  if (!sdkParams_.isNil()) return sdkParams_;
  auto main = ns::Bundle::mainBundle();
  auto resourcesPath = main ? main->pathForResource("SResources", "bundle") : std::nullopt;
  auto resources = resourcesPath ? ns::Bundle::bundleWithPath(*resourcesPath) : nullptr;
  if (!resources) return sdkParams_;
  // Tried in this order, and the first file that parses to a dictionary wins; the two are not
  // merged. A missing, unreadable or malformed one passes the turn to the next.
  for (const char* name : {"sdkParams", "SSdkParams"}) {
    auto path = resources->pathForResource(name, "json");
    if (!path) continue;
    auto bytes = readFile(*path);
    if (!bytes) continue;
    ns::Error error;
    ns::Value parsed =
        ns::JSONSerialization::JSONObjectWithData(*bytes, ns::JSONReadingMutableLeaves, &error);
    if (!parsed.isNil() && !parsed.isDictionary()) {
      // Everything downstream reads the file as a dictionary: another top level is unusable.
      error = ns::Error("CocoaErrorDomain", ns::JSONSerialization::kErrorCode,
                        ns::Dictionary{{"NSDebugDescription", "top level is not an object"}});
      parsed = ns::Value();
    }
    if (parsed.isNil()) {
      ns::log(ns::format("%s error is %@", "-[SDataCenter getSDKParams]", error));
      continue;
    }
    sdkParams_ = std::move(parsed);
    break;
  }
  return sdkParams_;
}

ns::Value SDataCenter::getPlatformSDKParams() {
  const ns::Value& params = getSDKParams();
  const ns::Value& platform = params.objectForKey("platform");
  // A file like {"platform": {...}, "share": {...}} gives the inner dictionary, while a flat one
  // is returned whole.
  return platform.isNil() ? params : platform;
}

ns::Value SDataCenter::getShareSDKParams() { return getSDKParams().objectForKey("share"); }

std::string SDataCenter::getApiURL() const {
  std::uint64_t market = appInfo_ ? appInfo_->marketingArea() : 0;
  auto found = apiURLs_.find(market);
  // Market 7, for instance, has no default entry and gets the address of market 0.
  if (found == apiURLs_.end()) found = apiURLs_.find(0);
  return found == apiURLs_.end() ? std::string() : found->second;
}

std::string SDataCenter::getLanguageString() const {
  // A missing appInfo counts as language 0, which lands in the default like other unlisted values.
  switch (appInfo_ ? appInfo_->language() : 0) {
    case 1:
      return "zh-tw";
    case 2:
      return "en";
    case 3:
      return "th";
    case 4:
      return "kr";
    default:
      return "zh-cn";
  }
}

void SDataCenter::setApiURL(std::uint64_t marketingArea, std::string baseURL) {
  // The empty test comes first because back() on an empty string is undefined. "host/api" is
  // stored as "host/api/".
  if (baseURL.empty() || baseURL.back() != '/') baseURL += '/';
  apiURLs_[marketingArea] = std::move(baseURL);
}
