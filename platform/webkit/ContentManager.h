// The engine side of a user content controller: the content manager with one signal connection
// per registered name. Internal to platform/webkit.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "platform/webkit/UserContentController.h"

namespace wk {

struct UserContentController::Impl {
  UserContentController* owner = nullptr;
  WebKitUserContentManager* manager = nullptr;
  std::map<std::string, gulong> connections;
  // The view that last used this controller: named as the sender of its messages.
  std::weak_ptr<WebView> lastView;

  // Made on first use, so a configuration can exist before the engine starts.
  WebKitUserContentManager* ensure();
  void connect(const std::string& name);
  void disconnect(const std::string& name);
  void addScript(const UserScript& script);
  // The console channel: its own message name and a page script that forwards to it.
  gulong consoleSignal = 0;
  void connectConsole();
  void disconnectConsole();
};

}  // namespace wk
