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

struct Channel {
  UserContentController::Impl* impl;
  std::string name;
};

void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  auto weak = channel->impl->owner->weak_from_this();
  bool tooLarge = false;
  ns::Value body = engine::valueFromJs(webkit_javascript_result_get_js_value(result),
                                       UserContentController::kMaxMessageBytes, &tooLarge);
  if (tooLarge) ns::log("web view: a script message over the size bound arrives without its body");
  ns::RunLoop::main()->post([weak, name = channel->name, body = std::move(body)]() mutable {
    auto object = weak.lock();
    if (!object) return;
    auto controller = std::static_pointer_cast<UserContentController>(object);
    auto view = controller->impl().lastView.lock();
    ScriptMessage message{name, std::move(body), engine::mainFrameInfo(view ? view->URL() : std::nullopt), view};
    controller->deliver(message);
  });
}

}  // namespace

WebKitUserContentManager* UserContentController::Impl::ensure() {
  if (!manager) {
    MainContext::install();
    manager = webkit_user_content_manager_new();
  }
  return manager;
}

void UserContentController::Impl::connect(const std::string& name) {
  ensure();
  if (!webkit_user_content_manager_register_script_message_handler(manager, name.c_str())) {
    std::string reason = "the engine refused the script message handler name ";
    reason += name;
    ns::Exception::raise("NSInvalidArgumentException", reason);
  }
  std::string signal = "script-message-received::";
  signal += name;
  gulong id = g_signal_connect_data(
      manager, signal.c_str(), G_CALLBACK(onMessage), new Channel{this, name},
      [](gpointer data, GClosure*) { delete static_cast<Channel*>(data); }, GConnectFlags(0));
  connections[name] = id;
}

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
  webkit_user_script_unref(user);
}

UserContentController::UserContentController() : impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
}

UserContentController::~UserContentController() {
  if (!impl_->manager) return;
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
  impl_->connect(name);
  handlers_.emplace(name, std::move(handler));
}

void UserContentController::removeScriptMessageHandlerForName(const std::string& name) {
  if (handlers_.erase(name)) impl_->disconnect(name);
}

std::vector<std::string> UserContentController::scriptMessageHandlerNames() const {
  std::vector<std::string> names;
  for (auto& entry : handlers_) names.push_back(entry.first);
  return names;
}

void UserContentController::addUserScript(UserScript script) {
  impl_->addScript(script);
  userScripts_.push_back(std::move(script));
}

void UserContentController::removeAllUserScripts() {
  userScripts_.clear();
  if (impl_->manager) webkit_user_content_manager_remove_all_scripts(impl_->manager);
}

void UserContentController::deliver(const ScriptMessage& message) {
  auto it = handlers_.find(message.name);
  if (it == handlers_.end()) return;  // removed since the page posted
  auto handler = it->second;           // kept alive through the call
  auto self = std::static_pointer_cast<UserContentController>(shared_from_this());
  handler->userContentControllerDidReceiveScriptMessage(self, message);
}

}  // namespace wk
