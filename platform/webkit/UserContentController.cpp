/*
 * Connects script message handlers, user scripts and the console to the engine's content manager,
 * which is created on first need. A post from a page raises a signal; its callback converts the
 * body at once and posts the rest to the main run loop, where the controller is looked up again
 * and the handler called. For named handlers an injected script wraps each post with its frame,
 * and onMessage unwraps it before deliver(). handlers_ says who receives, while Impl's connections
 * and consoleSignal hold the signal ids needed to disconnect, so the two sides must change
 * together.
 */
#include "platform/webkit/UserContentController.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Url.h"
#include "platform/webkit/ContentManager.h"
#include "platform/webkit/Engine.h"
#include "platform/webkit/MainContext.h"
#include "platform/webkit/WebView.h"

namespace wk {

namespace {

// Signal data for one handler name. The raw impl pointer holds because the controller's destructor
// disconnects the signals before Impl goes.
struct Channel {
  UserContentController::Impl* impl;
  std::string name;
};

// Written by frameTagScript and read by onMessage: both sides must use the same key.
constexpr const char* kFrameKey = "__h5frame";

void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  auto weak = channel->impl->owner->weak_from_this();
  bool tooLarge = false;
  // Converted inside the signal, so the posted step needs nothing of the engine's result.
  ns::Value body = engine::valueFromJs(webkit_javascript_result_get_js_value(result),
                                       UserContentController::kMaxMessageBytes, &tooLarge);
  if (tooLarge) ns::log("web view: a script message over the size bound arrives without its body");
  // The name is copied because the Channel is freed if the handler is removed before this runs.
  ns::RunLoop::main()->post([weak, name = channel->name, body = std::move(body)]() mutable {
    auto object = weak.lock();
    if (!object) return;
    auto controller = std::static_pointer_cast<UserContentController>(object);
    auto view = controller->impl().lastView.lock();
    FrameInfo frame = engine::mainFrameInfo(view ? view->URL() : std::nullopt);
    // The frame script's envelope names the posting frame; a message without one (a page loaded
    // before its handler was added) is the main frame's.
    const ns::Value& tag = body[kFrameKey];
    // An envelope has at most the tag and the body. A dictionary with three keys, or a tag of
    // other types, is passed on whole as the page's own message.
    if (body.isDictionary() && body.count() <= 2 && tag.isDictionary() && tag["main"].isBool() &&
        tag["url"].isString()) {
      frame = engine::mainFrameInfo(ns::Url::URLWithString(*tag["url"].asString()));
      frame.mainFrame = tag["main"].boolValue();
      // Taken out first, since the value lives inside the body it replaces. The assignment also
      // ends the use of tag, which refers into the old body, so the frame is filled in before it.
      ns::Value inner = body["body"];
      body = std::move(inner);
    }
    ScriptMessage message{name, std::move(body), std::move(frame), view};
    controller->deliver(message);
  });
}

// Installed in every frame at document start for each handler name: posts go out wrapped with the
// posting frame (whether it is the top one, and its address), which the engine does not tell.
std::string frameTagScript(const std::string& name) {
  // The name goes into a double-quoted script string, so a"b is written as "a\"b".
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += "\"";
  // The __h5frameTagged check matters when a name is removed and added again: the first copy of
  // this script is still installed, and a second wrap would put one envelope inside another.
  return R"js((function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers[)js" +
         quoted + R"js(];
  if (!handler || handler.__h5frameTagged) return;
  var post = handler.postMessage;
  Object.defineProperty(handler, "__h5frameTagged", { value: true });
  Object.defineProperty(handler, "postMessage", { configurable: true, writable: true,
    value: function (body) {
      var top = false;
      try { top = window === window.top; } catch (e) {}
      return post.call(handler, { )js" +
         std::string(kFrameKey) + R"js(: { main: top, url: String(location.href) }, body: body });
    } });
})();)js";
}

// Not a name the system's pages use; the console script forwards to it.
constexpr const char* kConsoleChannel = "h5console";

// Wraps the console methods so each call also posts {level, text}; the page's own console still
// gets the call. Objects are shown as JSON where they can be, errors as their text.
constexpr const char* kConsoleScript = R"js((function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.h5console;
  if (!channel || window.__h5consoleInstalled) return;
  window.__h5consoleInstalled = true;
  var show = function (value) {
    if (typeof value === "string") return value;
    if (value instanceof Error) return String(value);
    try {
      var json = JSON.stringify(value);
      return json === undefined ? String(value) : json;
    } catch (e) {
      return String(value);
    }
  };
  var post = function (level, text) {
    try { channel.postMessage({ level: level, text: text }); } catch (e) {}
  };
  ["log", "info", "warn", "error", "debug"].forEach(function (level) {
    var original = console[level];
    console[level] = function () {
      post(level, Array.prototype.map.call(arguments, show).join(" "));
      if (original) return original.apply(console, arguments);
    };
  });
  window.addEventListener("error", function (event) {
    var where = event.filename ? " (" + event.filename + ":" + event.lineno + ")" : "";
    post("error", "uncaught: " + event.message + where);
  });
  window.addEventListener("unhandledrejection", function (event) {
    post("error", "unhandled rejection: " + show(event.reason));
  });
})();)js";

// Gets Impl itself as its data, as there is a single console channel and no name to carry.
void onConsole(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* impl = static_cast<UserContentController::Impl*>(data);
  auto weak = impl->owner->weak_from_this();
  ns::Value body = engine::valueFromJs(webkit_javascript_result_get_js_value(result),
                                       UserContentController::kMaxMessageBytes, nullptr);
  ns::RunLoop::main()->post([weak, body = std::move(body)] {
    auto object = weak.lock();
    if (!object) return;
    auto controller = std::static_pointer_cast<UserContentController>(object);
    auto handler = controller->consoleMessageHandler();  // a copy: the handler may replace itself
    if (!handler) return;
    const std::string* level = body["level"].asString();
    const std::string* text = body["text"].asString();
    // A post without both strings is dropped.
    if (!level || !text) return;
    std::string shown = *text;
    if (shown.size() > UserContentController::kMaxConsoleBytes) {
      // Steps back while the first byte to be cut off is a UTF-8 continuation byte. If a
      // three-byte character starts one byte before the bound, the cut moves back by one and the
      // whole character goes. The ellipsis is added on top of the bound.
      std::size_t cut = UserContentController::kMaxConsoleBytes;
      while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
        --cut;  // whole characters
      shown.resize(cut);
      shown += "…";
    }
    handler(*level, shown);
  });
}

}  // namespace

void UserContentController::Impl::connectConsole() {
  // A nonzero id means connected, so replacing one console handler with another adds no second
  // script.
  if (consoleSignal) return;
  ensure();
  // A refusal is silent, unlike in connect(); the id stays zero, so a later call tries again.
  if (!webkit_user_content_manager_register_script_message_handler(manager, kConsoleChannel))
    return;
  consoleSignal = g_signal_connect(
      manager, (std::string("script-message-received::") + kConsoleChannel).c_str(),
      G_CALLBACK(onConsole), this);
  UserScript script;
  script.source = kConsoleScript;
  script.injectionTime = UserScriptInjectionTime::AtDocumentStart;
  addScript(script);
}

void UserContentController::Impl::disconnectConsole() {
  if (!consoleSignal || !manager) return;
  g_signal_handler_disconnect(manager, consoleSignal);
  webkit_user_content_manager_unregister_script_message_handler(manager, kConsoleChannel);
  consoleSignal = 0;
  // The page script finds no channel on the next load and stays out of the way.
}

// The toolkit is started before the first manager is made, so anything that comes through here can
// throw what install() throws. The reference made here is released by the controller's destructor.
WebKitUserContentManager* UserContentController::Impl::ensure() {
  if (!manager) {
    MainContext::install();
    manager = webkit_user_content_manager_new();
  }
  return manager;
}

void UserContentController::Impl::connect(const std::string& name) {
  ensure();
  // Raises before anything is recorded, so a refused name leaves no connection and no script
  // behind.
  if (!webkit_user_content_manager_register_script_message_handler(manager, name.c_str())) {
    std::string reason = "the engine refused the script message handler name ";
    reason += name;
    ns::Exception::raise("NSInvalidArgumentException", reason);
  }
  std::string signal = "script-message-received::";
  signal += name;
  // The signal detail after "::" limits this callback to its own name. GLib runs the deleter when
  // the signal is disconnected, which is what frees the Channel.
  gulong id = g_signal_connect_data(
      manager, signal.c_str(), G_CALLBACK(onMessage), new Channel{this, name},
      [](gpointer data, GClosure*) { delete static_cast<Channel*>(data); }, GConnectFlags(0));
  connections[name] = id;
  UserScript tag;
  tag.source = frameTagScript(name);
  tag.injectionTime = UserScriptInjectionTime::AtDocumentStart;
  // Subframes need the script too, or their posts would be taken for the main frame's.
  tag.forMainFrameOnly = false;
  addScript(tag);
}

// The frame script stays in the manager; on later loads it finds no handler of this name and
// returns.
void UserContentController::Impl::disconnect(const std::string& name) {
  auto it = connections.find(name);
  if (it == connections.end() || !manager) return;
  g_signal_handler_disconnect(manager, it->second);
  webkit_user_content_manager_unregister_script_message_handler(manager, name.c_str());
  connections.erase(it);
}

void UserContentController::Impl::addScript(const UserScript& script) {
  ensure();
  WebKitUserScript* user = webkit_user_script_new(
      script.source.c_str(),
      script.forMainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                              : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      script.injectionTime == UserScriptInjectionTime::AtDocumentStart
          ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
          : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
      nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, user);
  // The manager keeps its own reference, so ours is given back.
  webkit_user_script_unref(user);
}

UserContentController::UserContentController() : impl_(std::make_unique<Impl>()) {
  // A plain back pointer: Impl is owned by the controller and does not outlive it.
  impl_->owner = this;
}

UserContentController::~UserContentController() {
  // Without a manager nothing was ever connected.
  if (!impl_->manager) return;
  impl_->disconnectConsole();
  // Done by hand, because disconnect() erases from the map being walked. The signals must go
  // before the unref: if something else still holds the manager, a later message would reach a
  // freed Impl.
  for (auto& [name, id] : impl_->connections) {
    g_signal_handler_disconnect(impl_->manager, id);
    webkit_user_content_manager_unregister_script_message_handler(impl_->manager, name.c_str());
  }
  g_object_unref(impl_->manager);
}

void UserContentController::addScriptMessageHandler(std::shared_ptr<ScriptMessageHandler> handler,
                                                    const std::string& name) {
  if (!handler) ns::Exception::raise("NSInvalidArgumentException", "script message handler is nil");
  if (name.empty()) ns::Exception::raise("NSInvalidArgumentException", "script message handler name is empty");
  if (handlers_.count(name)) {
    std::string reason = "Attempt to add script message handler with name '";
    reason += name;
    reason += "' when one already exists.";
    ns::Exception::raise("NSInvalidArgumentException", reason);
  }
  // Connected first: if the engine refuses the name, this throws and handlers_ is left unchanged.
  impl_->connect(name);
  handlers_.emplace(name, std::move(handler));
}

void UserContentController::removeScriptMessageHandlerForName(const std::string& name) {
  // An unknown name is ignored. Messages already posted for a removed one are dropped in
  // deliver().
  if (handlers_.erase(name)) impl_->disconnect(name);
}

std::vector<std::string> UserContentController::scriptMessageHandlerNames() const {
  std::vector<std::string> names;
  for (auto& entry : handlers_) names.push_back(entry.first);
  return names;
}

void UserContentController::addUserScript(UserScript script) {
  // Installed before it is recorded, so a throw on the way leaves the list as it was.
  impl_->addScript(script);
  userScripts_.push_back(std::move(script));
}

void UserContentController::removeAllUserScripts() {
  userScripts_.clear();
  if (!impl_->manager) return;
  // This takes out the scripts of the handlers and the console as well, hence the steps that
  // follow.
  webkit_user_content_manager_remove_all_scripts(impl_->manager);
  // The frame scripts of the handlers are ours, not user scripts: they stay.
  for (const auto& [name, id] : impl_->connections) {
    UserScript tag;
    tag.source = frameTagScript(name);
    tag.injectionTime = UserScriptInjectionTime::AtDocumentStart;
    tag.forMainFrameOnly = false;
    impl_->addScript(tag);
  }
  // connectConsole() returns early while the id is set, so the channel is disconnected first to
  // get its script added again.
  if (impl_->consoleSignal) {
    // The console script is ours, not one of the user scripts: it stays.
    impl_->disconnectConsole();
    impl_->connectConsole();
  }
}

void UserContentController::setConsoleMessageHandler(ConsoleMessageHandler handler) {
  // Stored either way; an empty handler turns the console channel off.
  console_ = std::move(handler);
  if (console_)
    impl_->connectConsole();
  else
    impl_->disconnectConsole();
}

void UserContentController::deliver(const ScriptMessage& message) {
  auto it = handlers_.find(message.name);
  if (it == handlers_.end()) return;  // removed since the page posted
  auto handler = it->second;           // kept alive through the call
  // The controller must be owned by a shared_ptr, and this copy keeps it alive if the handler lets
  // go of it.
  auto self = std::static_pointer_cast<UserContentController>(shared_from_this());
  handler->userContentControllerDidReceiveScriptMessage(self, message);
}

}  // namespace wk
