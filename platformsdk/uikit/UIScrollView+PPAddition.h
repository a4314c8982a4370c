// The largest content offset a scroll view's content and insets allow.
#pragma once

#include "platform/uikit/ScrollView.h"

namespace PPAddition {
cg::Point pp_maximumContentOffset(const ui::ScrollView& scrollView);
}  // namespace PPAddition
