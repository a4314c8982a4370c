/*
 * Reads the app's addresses from a JSON file in the bundle, checks them and hands them to the
 * parts that use them. fromBundle stops at the first thing wrong, so a result holds three checked
 * addresses, and apply passes each one to its owner. unreachable stands apart: it asks a server
 * directly and blocks its caller meanwhile.
 */
#include "app/AppDeployment.h"

#include "app/ZUGameWebViewController.h"
#include "gamesdk/SDataCenter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/TextUtils.h"
#include "platform/foundation/Url.h"
#include "platform/net/UrlConnection.h"
#include "platformsdk/core/TQApi.h"

namespace {

// The text of `key` when it is an http or https address with a host; else nullopt with *problem.
std::optional<std::string> webAddressAt(const ns::Value& file, const char* key,
                                        const std::string& path, std::string* problem) {
  // A missing key and a value that is not a text both give a null pointer, so they share one
  // message.
  const std::string* text = file[key].asString();
  if (!text) {
    *problem = path + ": no \"" + key + "\" address";
    return std::nullopt;
  }
  auto url = ns::Url::URLWithString(*text);
  // A text that does not parse leaves the scheme empty, which fails the test below before url is
  // dereferenced.
  const std::string scheme = url ? ns::text::asciiLowercase(url->scheme()) : std::string();
  if ((scheme != "http" && scheme != "https") || url->host().empty()) {
    *problem =
        path + ": \"" + key + "\" is not an http or https address with a host: \"" + *text + "\"";
    return std::nullopt;
  }
  return *text;
}

// Paths are appended to a base as they stand.
std::string asBase(std::string address) {
  // back() needs a non-empty text, which webAddressAt has ensured. A base ending in "/api" becomes
  // "/api/".
  if (address.back() != '/') address += '/';
  return address;
}

}  // namespace

std::optional<AppDeployment> AppDeployment::fromBundle(const ns::Bundle& bundle,
                                                       std::string* problem) {
  const std::string path = bundle.bundlePath() + "/" + kFileName;
  auto bytes = ns::FileManager::defaultManager().contentsAtPath(path);
  if (!bytes) {
    *problem = "the app's bundle " + bundle.bundlePath() + " has no readable " + kFileName +
               " (the addresses of the game page and the servers)";
    return std::nullopt;
  }
  const ns::Value file = ns::JSONSerialization::JSONObjectWithData(*bytes);
  if (!file.isDictionary()) {
    *problem = path + ": not a JSON object";
    return std::nullopt;
  }
  auto page = webAddressAt(file, "gamePage", path, problem);
  if (!page) return std::nullopt;
  auto game = webAddressAt(file, "gameServer", path, problem);
  if (!game) return std::nullopt;
  auto platform = webAddressAt(file, "platformServer", path, problem);
  if (!platform) return std::nullopt;
  // The page address stays as written; just the two server bases get a closing slash.
  return AppDeployment{*page, asBase(*game), asBase(*platform)};
}

void AppDeployment::apply() const {
  ZUGameWebViewController::setGamePageAddress(gamePage);
  // The app's description names no market, so it is market 0's server.
  SDataCenter::getInstance()->setApiURL(0, gameServer);
  TQApi::setApiBase(platformServer);
}

std::optional<std::string> AppDeployment::unreachable(const std::string& address) {
  auto request = ns::UrlRequest::requestWithURL(address);
  request.setTimeoutInterval(10);
  ns::UrlResponsePtr response;
  ns::ErrorPtr error;
  ns::UrlConnection::sendSynchronousRequest(request, &response, &error);
  // The response is tested before the error, so an answer that comes with an error still counts as
  // reached.
  if (response) return std::nullopt;
  return error ? error->localizedDescription() : std::string("no answer");
}
