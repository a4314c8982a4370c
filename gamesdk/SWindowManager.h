// Puts game SDK pages into one extra window above the game's window and takes it away again,
// finds the application's current full-screen window and its top-most controller (where dialogs
// are shown), and ends the application after a short fade. One instance per process, main thread
// only. Not a window stack: at most one extra window exists.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"

namespace ui {
class Window;
class ViewController;
}  // namespace ui

class SWindowManager : public ns::Object {
 public:
  static std::shared_ptr<SWindowManager> getInstance();
  // Tests: a fresh manager (with the current window as keyWindow) replaces the shared one.
  static void resetForTesting();
  std::string className() const override { return "SWindowManager"; }

  const std::shared_ptr<ui::Window>& keyWindow() const { return keyWindow_; }
  const std::shared_ptr<ui::Window>& window() const { return window_; }

  // The controller inside a navigation controller with a "＜" back button, in the extra window.
  void setRootController(const std::shared_ptr<ui::ViewController>& controller);
  // The controller itself as the extra window's root.
  void setH5ActivityWebViewController(const std::shared_ptr<ui::ViewController>& controller);
  void removeTopWindow();
  void back() { removeTopWindow(); }

  // The key window when it is a normal-level full-screen window, else the top-most such window,
  // else the key window (possibly none).
  static std::shared_ptr<ui::Window> getCurrentWindow();
  // The top-most controller of the current window: through presented, navigation and tab-bar
  // controllers.
  std::shared_ptr<ui::ViewController> getCurrentVC() const;
  // Fades the current window out over 0.2 s, then ends the process with status 0.
  void exitApplication();

 private:
  SWindowManager();
  void show(const std::shared_ptr<ui::ViewController>& root);

  std::shared_ptr<ui::Window> keyWindow_;
  std::shared_ptr<ui::Window> window_;
};
