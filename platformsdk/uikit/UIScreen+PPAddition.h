// The phone size class of a screen, from the shorter and longer sides of its bounds.
#pragma once

#include "platform/uikit/Screen.h"

namespace PPAddition {
// 320 x 480: 0, 320 x 568: 1, 375 x 667: 2, 414 x 736: 3, 375 x 812: 4, anything else -1.
int zui_physicalSize(const ui::Screen& screen);
// Whether the main screen is of class 4, worked out once.
bool pp_isIPhoneX();
}  // namespace PPAddition
