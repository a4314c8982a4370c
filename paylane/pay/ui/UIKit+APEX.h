// The payment SDK's view helpers: its bundle images, the window and top controller its screens
// use, and a second loading overlay kept per window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/Image.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace APEX {

// The resource folder inside the app bundle that holds the SDK's images and scripts.
inline constexpr const char* kBundleFolder = "PaylaneSDK.bundle";

// UIImage: the image found at "PaylaneSDK.bundle/<name>", or nullptr.
ui::Image::Ptr apex_imageFromBundleWithName(const std::string& name);

// UIViewController: the host's target window for the SDK's screens when one is set (the facade
// installs the lookup), otherwise the window rule of MMPTools::keyWindow.
void setTargetWindowLookup(std::function<std::shared_ptr<ui::Window>()> lookup);
std::shared_ptr<ui::Window> apCurrentWindow();
// From the current window's root: a tab bar controller's selected controller, then the chain of
// presented controllers to its end.
ui::ViewController::Ptr apCurrentTopViewController();

// UIView: the second loading overlay. The box and mask stay attached to their window after a
// dismissal so the next show reuses them. Callable from any thread; the work runs on main.
void showLoading();
void dismissLoading();
// The box kept on a window (nullptr when none was made there).
ui::View::Ptr loadingBoxOfWindow(const std::shared_ptr<ui::Window>& window);

}  // namespace APEX
