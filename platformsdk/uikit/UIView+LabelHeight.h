// Height of a multi-line label of a given width holding a text, after fitting.
#pragma once

#include <string>

#include "platform/uikit/Font.h"

namespace LabelHeight {

double getLabelHeightByWidth(double width, const std::string& title, const ui::Font& font);

}  // namespace LabelHeight
