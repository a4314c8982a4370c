/*
 * Wraps a custom button, with its tap action and two state images, in a bar button item.
 */
#include "platform/uikit/Button.h"
#include "platformsdk/uikit/UIBarButtonItem+Extension.h"

namespace Extension {

ui::BarButtonItemPtr itemWithTarget(const std::shared_ptr<ns::Object>& target,
                                    ui::Control::Action action, const std::string& image,
                                    const std::string& highImage, cg::Size size) {
  auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
  button->addTarget(target, std::move(action), ui::ControlEventTouchUpInside);
  auto normal = ui::Image::imageNamed(image);
  button->setBackgroundImage(normal, ui::ControlStateNormal);
  button->setBackgroundImage(ui::Image::imageNamed(highImage), ui::ControlStateHighlighted);
  // Only the width decides: {0, 44} with a 20 x 20 image gives 20 x 20, height included. If the
  // normal image was not found, the given size is used even when its width is 0.
  cg::Size s = size.width == 0 && normal ? normal->size() : size;
  button->setFrame({{0, 0}, s});
  return std::make_shared<ui::BarButtonItem>(button);
}

}  // namespace Extension
