// A toolbar as a record: its bar tint and translucency. Nothing is drawn.
#pragma once

#include <optional>

#include "platform/uikit/View.h"

namespace ui {

class Toolbar : public View {
 public:
  using View::View;
  std::string className() const override { return "UIToolbar"; }
  std::optional<Color> barTintColor;
  bool translucent = true;
};

}  // namespace ui
