// The label the refresh controls show their state and time in, and the one-line width of its text.
#pragma once

#include <memory>

#include "platform/uikit/Label.h"

namespace TQRefresh {

// Bold system font 14, grey 90/255 text, flexible width, centred, clear background.
std::shared_ptr<ui::Label> TQ_label();
// One-line width of the label's text in its font (0 for no text).
double TQ_textWith(const ui::Label& label);

}  // namespace TQRefresh
