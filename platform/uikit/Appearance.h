// Appearance proxies: process-wide values for every view or bar item of a class (`appearance`), or
// for those inside a view of a container class (`appearanceWhenContainedIn`). A value set on a
// proxy is what such an object takes when it has none of its own; code that styles its parts asks
// the proxy first and leaves a proxied value alone. Main thread only.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/uikit/AttributedString.h"
#include "platform/uikit/Color.h"
#include "platform/uikit/Control.h"

namespace ui {

class AppearanceProxy {
 public:
  // Colour properties by their names ("color", "progressTintColor", ...). nullopt clears.
  void setColor(const std::string& property, std::optional<Color> color);
  std::optional<Color> color(const std::string& property) const;
  // Title text attributes per control state (bar button items).
  void setTitleTextAttributes(const TextAttributes& attributes, ControlState state);
  std::optional<TextAttributes> titleTextAttributes(ControlState state) const;

 private:
  std::map<std::string, Color> colors_;
  std::map<unsigned, TextAttributes> titleTextAttributes_;
};

// The proxy of a class (by its platform class name), optionally when contained in a container
// class.
AppearanceProxy& appearance(const std::string& className);
AppearanceProxy& appearanceWhenContainedIn(const std::string& className,
                                           const std::string& containerClassName);
// Forgets every proxy value (tests start from the platform's defaults).
void resetAppearancesForTesting();

}  // namespace ui
