// Arranges a button's image and title around each other by edge insets: image above (0), left of
// (1), below (2) or right of (3) the title, with `space` points between them.
#pragma once

#include "platform/uikit/Button.h"

namespace TQImageTitleSpacing {

enum TQButtonEdgeInsetsStyle { Top = 0, Left = 1, Bottom = 2, Right = 3 };

void layoutButtonWithEdgeInsetsStyle(ui::Button& button, int style, double imageTitleSpace);

}  // namespace TQImageTitleSpacing
