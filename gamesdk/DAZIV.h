// The game SDK's entry: starts the modules and plugins, takes the app description at launch,
// switches the debug flag and shows the consent dialog. One instance per process, main thread.
// Not the place for account or payment calls (see DAZIVPlatform) or sharing (see DAZIVShare).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ui {
class ViewController;
}

class DAZIV : public ns::Object {
 public:
  static constexpr const char* kSDKVersion = "2.9";

  // Creates the platform and share modules, loads every plugin and sets up the HUD, once.
  static std::shared_ptr<DAZIV> getInstance();
  std::string className() const override { return "DAZIV"; }

  // Raises "init" ("初始化参数为空") for a missing or empty description; otherwise starts the
  // persisted retry queue, stores the app description and starts every plugin.
  void initWithParams(const ns::Value& params);
  void setDebug(bool debug);
  void setAppRootViewController(const std::shared_ptr<ui::ViewController>& controller);
  std::string getSDKVersion() const { return kSDKVersion; }
  // The consent dialog: agree runs `agree`; refuse ends the application.
  void doShowProtocolDialogAgreeCallback(std::function<void()> agree);

 private:
  DAZIV();
};
