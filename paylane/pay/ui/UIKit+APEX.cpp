/*
 * Resolves the window and controller that the SDK's screens use, and keeps a loading box and a
 * clear mask per window. Showing and dismissing each queue a block on the main thread that asks
 * apCurrentWindow when it runs, so a host lookup also decides where the overlay goes. Box and mask
 * are associated objects of the window under two keys, which is how later calls find them.
 */
#include "paylane/pay/ui/UIKit+APEX.h"

#include "paylane/pay/ui/APayLoadView.h"
#include "paylane/pay/ui/MMPTools.h"
#include "platform/foundation/Dispatch.h"
#include "platform/uikit/TabBarController.h"

namespace APEX {

namespace {

std::function<std::shared_ptr<ui::Window>()>& targetWindowLookup() {
  static auto* lookup = new std::function<std::shared_ptr<ui::Window>()>();
  return *lookup;
}

constexpr const char* kBoxKey = "apex.loadingBox";
constexpr const char* kMaskKey = "apex.loadingMask";

ui::View::Ptr associated(const ui::View& view, const char* key) {
  return std::dynamic_pointer_cast<ui::View>(view.associatedObject(key));
}

}  // namespace

ui::Image::Ptr apex_imageFromBundleWithName(const std::string& name) {
  return ui::Image::imageNamed(std::string(kBundleFolder) + "/" + name);
}

void setTargetWindowLookup(std::function<std::shared_ptr<ui::Window>()> lookup) {
  targetWindowLookup() = std::move(lookup);
}

std::shared_ptr<ui::Window> apCurrentWindow() {
  if (const auto& lookup = targetWindowLookup()) {
    // A lookup that returns nullptr falls through to the default rule, as if none were set.
    if (auto w = lookup()) return w;
  }
  return MMPTools::keyWindow();
}

ui::ViewController::Ptr apCurrentTopViewController() {
  auto window = apCurrentWindow();
  if (!window) return nullptr;
  ui::ViewController::Ptr top = window->rootViewController();
  // If no controller is selected here, the loop below is skipped and the result is nullptr.
  if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(top)) top = tabs->selectedViewController();
  while (top && top->presentedViewController()) top = top->presentedViewController();
  return top;
}

ui::View::Ptr loadingBoxOfWindow(const std::shared_ptr<ui::Window>& window) {
  return window ? associated(*window, kBoxKey) : nullptr;
}

void showLoading() {
  ns::dispatchMain([] {
    auto window = apCurrentWindow();
    if (!window) return;
    auto box = associated(*window, kBoxKey);
    // Being attached is not being shown: a box left from a dismissal has no superview and is added
    // again below.
    if (box && box->superview()) return;
    if (!box) {
      box = ui::make<APayLoadView>();
      box->setCenter(window->center());
      window->setAssociatedObject(kBoxKey, box);
    }
    auto mask = associated(*window, kMaskKey);
    if (!mask) {
      mask = ui::make<ui::View>(window->bounds());
      mask->setBackgroundColor(ui::Color::clearColor());
      window->setAssociatedObject(kMaskKey, mask);
    }
    // The mask goes in first so that the box, added last, lies above it.
    window->addSubview(mask);
    window->addSubview(box);
  });
}

void dismissLoading() {
  ns::dispatchMain([] {
    auto window = apCurrentWindow();
    if (!window) return;
    if (auto box = associated(*window, kBoxKey)) box->removeFromSuperview();
    if (auto mask = associated(*window, kMaskKey)) mask->removeFromSuperview();
  });
}

}  // namespace APEX
