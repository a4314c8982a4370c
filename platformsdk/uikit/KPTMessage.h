// The toast of every platform screen: a black rounded box with bold white text, two thirds of the
// way down its parent, fading out over 2 s after 0.3 s and then removed. A message wider than the
// parent's safe width less 40 wraps onto up to six lines; a longer one ends in an ellipsis. Each
// toast is a fresh view tree that nothing else holds; a new one takes the place of any still
// showing in the same window, so two never overlap. Class operations only; main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/uikit/View.h"

class KPTMessage {
 public:
  // A nil or empty message shows nothing; a nil parent shows nothing either.
  static void showMessage(const std::optional<std::string>& message, const ui::ViewPtr& superView);
  // The same on the top window (no toast when there is no window at all).
  static void showMessage(const std::optional<std::string>& message);
  // Width of the text on one line in the system font of the size (13 when not above 0); an empty
  // text measures as "无". Unrounded.
  static double getWidthWithText(const std::string& text, double height, double fontSize);
};
