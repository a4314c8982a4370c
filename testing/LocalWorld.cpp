#include "testing/LocalWorld.h"

#include <fstream>
#include <sstream>

namespace testkit {

LocalWorld::LocalWorld(std::string pageHtml, std::string pagePath, std::string shortName,
                       std::string platformKey)
    : pagePath_(std::move(pagePath)),
      gameServer_(std::move(shortName), std::move(platformKey)),
      platformServer_(platformKeyTable()) {
  // Up to date: no update address, so logins are not blocked.
  platformServer_.answer("Service/getkefu",
                         FakePlatformServer::codeMsgData(1, ns::Value(std::string("ok")),
                                                         ns::Value(ns::Dictionary{})));
  pageServer_.route("GET", pagePath_, Reply::text(std::move(pageHtml), "text/html; charset=utf-8"));
  pageServer_.route("POST", "/done", [this](const RecordedRequest& request) {
    std::function<void(const std::string&)> callback;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!reported_) callback = finished_;
      reported_ = true;
    }
    if (callback) callback(request.body);
    return Reply::text("ok");
  });
}

LocalWorld::~LocalWorld() {
  pageServer_.stop();
  gameServer_.server().stop();
  platformServer_.server().stop();
}

std::string LocalWorld::platformApiBase() const { return platformServer_.apiBase(); }

std::vector<std::string> LocalWorld::platformKeyTable() {
  // Any table does, as long as both sides use the same one.
  std::vector<std::string> keys;
  for (int i = 0; i < 64; ++i) keys.push_back(std::string(1, static_cast<char>('0' + i)) + "world");
  return keys;
}

std::optional<std::string> LocalWorld::readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::string LocalWorld::gamePageUrl() const { return pageServer_.url(pagePath_); }

std::string LocalWorld::apiBase() const { return gameServer_.apiBase(); }

void LocalWorld::onFinished(std::function<void(const std::string& summary)> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = std::move(callback);
}

}  // namespace testkit
