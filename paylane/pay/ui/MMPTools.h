// Class-level tools of the payment SDK's screens: the portrait screen rectangle, the window its
// overlays attach to, colours from "#rrggbb" text, JSON in and out, and full URL escaping.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"
#include "platform/uikit/Color.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Window.h"

class MMPTools {
 public:
  // The main screen's bounds turned to portrait: a wider than high screen has its sides exchanged,
  // the new height being the old width truncated to a whole number.
  static cg::Rect screenRect();
  // The front-most shown window of the screen's size below the alert level (where the user looks:
  // above the game's window when another SDK's screen covers it); else the key window.
  static std::shared_ptr<ui::Window> keyWindow();
  // "#rrggbb" (any first character) as an opaque colour; nullopt unless the text is 7 characters.
  static std::optional<ui::Color> colorWithHexStr(const ns::Value& text);
  // The hexadecimal number at the start of the text (0 when none) over 255.
  static double floatWithHexStr(const std::string& text);
  // An image of the size at scale 1 filled with the colour.
  static ui::Image::Ptr imageWithColor(const ui::Color& color, cg::Size size);
  // JSON helpers: nil for the wrong argument kind, empty text or text that is not JSON.
  static ns::Value dictFromStr(const ns::Value& text);
  static ns::Value dictFromData(const ns::Value& data);
  static ns::Value dataFromDict(const ns::Value& dict);
  // UTF-8 percent escaping that keeps only letters, digits and "-._~".
  static std::string urlEncode(const std::string& text);
};
