#include "gamesdk/SUtils.h"

#include <cctype>

#include "gamesdk/SLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Image.h"

std::shared_ptr<ns::Bundle> SUtils::resourcesBundle() {
  auto main = ns::Bundle::mainBundle();
  auto path = main ? main->pathForResource("SResources", "bundle") : std::nullopt;
  return path ? ns::Bundle::bundleWithPath(*path) : nullptr;
}

std::shared_ptr<ui::Image> SUtils::imageFromBundle(const std::string& name) {
  auto bundle = resourcesBundle();
  auto path = bundle ? bundle->pathForResource(name, "png") : std::nullopt;
  return path ? ui::Image::imageWithContentsOfFile(*path) : nullptr;
}

bool SUtils::isNilOrEmptyString(const std::optional<std::string>& text) {
  return !text || text->empty();
}

bool SUtils::isNilOrEmptyString(const ns::Value& value) {
  const std::string* text = value.asString();
  return !text || text->empty();
}

void SUtils::showAlert(const std::string& title, const std::string& message) {
  auto alert = std::make_shared<ui::AlertView>(title, message, nullptr, std::string("确定"),
                                               std::vector<std::string>{});
  alert->show();
}

std::string SUtils::getJsonStringFromDictionary(const ns::Value& dictionary) {
  // Compact output has no blanks or line breaks of its own, so none are stripped afterwards:
  // stripping them would also eat the ones inside the values.
  ns::Error error;
  auto text = ns::JSONSerialization::stringWithJSONObject(dictionary, 0, &error);
  if (!text) {
    ns::log(ns::format("%@", error));
    return "{}";
  }
  return *text;
}

void SUtils::runOnMainQueueWithoutDeadlocking(const std::function<void()>& block) {
  if (block) ns::dispatchSyncMain(block);
}

bool SUtils::openWebAddress(const std::string& url) {
  auto parsed = ns::Url::URLWithString(url);
  std::string scheme = parsed ? parsed->scheme() : std::string();
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!parsed || (scheme != "http" && scheme != "https") || parsed->host().empty()) {
    SLog(ns::format("not opened: a server address that is not http or https: %@", url));
    return false;
  }
  ui::Application::sharedApplication()->openURL(url);
  return true;
}
