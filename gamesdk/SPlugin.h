// Base of the game SDK's plugins: a worker object with a tag (0 platform, 1 share), created by
// class name at start-up, that receives the SDK's start and every application event. The base
// hooks do nothing. Plugins answer by name for the few operations a module may call dynamically.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/Application.h"

class SPlugin : public ns::Object {
 public:
  // initWithTag:
  explicit SPlugin(long long tag) : tag_(tag) {}
  std::string className() const override { return "SPlugin"; }

  long long tag() const { return tag_; }

  // Once, when the game SDK starts.
  virtual void initialize() {}

  virtual void applicationDidFinishLaunchingWithOptions(ui::Application&,
                                                        const ui::ApplicationOptions&) {}
  virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(ui::Application&,
                                                                           const ns::Data&) {}
  virtual void applicationDidReceiveRemoteNotification(ui::Application&, const ns::Value&) {}
  virtual void applicationDidReceiveRemoteNotification(ui::Application&, const ns::Value&,
                                                       const std::function<void(unsigned long)>&) {}
  virtual void applicationDidReceiveLocalNotification(ui::Application&, const ns::ObjectPtr&) {}
  virtual void applicationWillResignActive(ui::Application&) {}
  virtual void applicationDidEnterBackground(ui::Application&) {}
  virtual void applicationWillEnterForeground(ui::Application&) {}
  virtual void applicationDidBecomeActive(ui::Application&) {}
  virtual void applicationWillTerminate(ui::Application&) {}
  // application:openURL:sourceApplication:annotation:
  virtual void applicationOpenURL(ui::Application&, const std::string& url,
                                  const std::string& sourceApplication,
                                  const ns::Value& annotation) {
    (void)url, (void)sourceApplication, (void)annotation;
  }
  // application:openURL:options:
  virtual void applicationOpenURL(ui::Application&, const std::string& url,
                                  const ui::ApplicationOptions& options) {
    (void)url, (void)options;
  }

  // Dynamic calls by method name ("doLogin", "doPay:"): whether the plugin has the method, and
  // calling it with no argument (nil) or one object. An unknown name does nothing.
  virtual bool respondsToSelector(std::string_view name) const { return name == "initialize"; }
  virtual void performSelector(std::string_view name, const ns::Value& argument);

 private:
  long long tag_;
};

using SPluginPtr = std::shared_ptr<SPlugin>;
