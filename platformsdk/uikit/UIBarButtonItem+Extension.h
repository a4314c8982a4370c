// A bar button item made of a custom button with normal and highlighted background images.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Control.h"

namespace Extension {

// The button takes the given size, or the normal image's size when the width is 0. The target is
// held weakly, as control targets are.
ui::BarButtonItemPtr itemWithTarget(const std::shared_ptr<ns::Object>& target,
                                    ui::Control::Action action, const std::string& image,
                                    const std::string& highImage, cg::Size size);

}  // namespace Extension
