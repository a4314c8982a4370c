// The page-to-native channel of the modern web view: script message handlers under names the
// page posts to (window.webkit.messageHandlers.<name>.postMessage(value)) and user scripts
// injected into every page. Handlers are held strongly, as the platform does; one handler may
// serve several names; a name can be registered once. Messages arrive on the main loop in the
// order the page posted them, their body converted to a dynamic value.
// Not a general IPC: bodies are bounded in size, and nothing is answered back to the page.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/net/UrlRequest.h"

namespace wk {

class WebView;
class UserContentController;

// The frame a message or a panel came from. For script messages a script of ours in every frame
// tells whether the posting frame is the top one and its address; panels (and messages from a page
// loaded before its handler was added) name the view's main frame and its current address.
struct FrameInfo {
  bool mainFrame = true;
  ns::UrlRequest request;
  std::string securityOrigin;  // "scheme://host[:port]", "" for none
};

struct ScriptMessage {
  std::string name;
  ns::Value body;  // nil when the page posted undefined or a value too large to take
  FrameInfo frameInfo;
  std::weak_ptr<WebView> webView;
};

class ScriptMessageHandler {
 public:
  virtual ~ScriptMessageHandler() = default;
  virtual void userContentControllerDidReceiveScriptMessage(
      const std::shared_ptr<UserContentController>& controller, const ScriptMessage& message) = 0;
};

enum class UserScriptInjectionTime { AtDocumentStart = 0, AtDocumentEnd = 1 };

struct UserScript {
  std::string source;
  UserScriptInjectionTime injectionTime = UserScriptInjectionTime::AtDocumentEnd;
  bool forMainFrameOnly = true;
};

class UserContentController : public ns::Object {
 public:
  // A message body whose JSON form is larger than this is delivered as nil.
  static constexpr std::size_t kMaxMessageBytes = 16u << 20;

  UserContentController();
  ~UserContentController() override;
  std::string className() const override { return "WKUserContentController"; }

  // Throws ns::Exception (NSInvalidArgumentException) when the name is taken or the handler null.
  void addScriptMessageHandler(std::shared_ptr<ScriptMessageHandler> handler, const std::string& name);
  // No-op for a name that is not registered.
  void removeScriptMessageHandlerForName(const std::string& name);
  std::vector<std::string> scriptMessageHandlerNames() const;

  // Applies to pages loaded after the call.
  void addUserScript(UserScript script);
  void removeAllUserScripts();
  const std::vector<UserScript>& userScripts() const { return userScripts_; }

  // Hands a message that arrived from the page to the handler now registered under its name.
  void deliver(const ScriptMessage& message);

  // The pages' console output (console.log, info, warn, error, debug, and uncaught errors) for
  // pages loaded after the call, on the main thread: level ("log", "error"...) and the text.
  // A tool for showing a page's own logs; pages can post to it too, so it is never a channel
  // for anything but display. Not listed among the script message handlers. Null stops it.
  using ConsoleMessageHandler =
      std::function<void(const std::string& level, const std::string& text)>;
  void setConsoleMessageHandler(ConsoleMessageHandler handler);
  const ConsoleMessageHandler& consoleMessageHandler() const { return console_; }
  // Longer console texts are cut to this many bytes.
  static constexpr std::size_t kMaxConsoleBytes = 16u << 10;

  struct Impl;  // the engine's content manager and signal connections
  Impl& impl() { return *impl_; }

 private:
  std::map<std::string, std::shared_ptr<ScriptMessageHandler>> handlers_;
  std::vector<UserScript> userScripts_;
  ConsoleMessageHandler console_;
  std::unique_ptr<Impl> impl_;

  friend struct Impl;
};

}  // namespace wk
