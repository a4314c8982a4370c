// Small geometry helpers of the emoji keyboard and the input bar: the width of one device pixel
// and a rectangle inset by edge insets that never goes negative.
#pragma once

#include "platform/graphics/Geometry.h"

// 1 / the main screen's scale, worked out once.
double PPOnePixelWidth();
cg::Rect PPEdgeInsetsInsetRect(cg::Rect rect, cg::EdgeInsets insets);

// Whether the device's system version is 11 or later (safe-area insets exist from then on).
bool PPSystemIsAtLeast11();
