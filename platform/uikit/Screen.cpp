#include "platform/uikit/Screen.h"

namespace ui {

std::shared_ptr<Screen> Screen::mainScreen() {
  static std::shared_ptr<Screen> screen = std::make_shared<Screen>();
  return screen;
}

}  // namespace ui
