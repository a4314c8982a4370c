/*
 * Stores appearance values in one process-wide table of proxies, keyed by class name and container
 * class name. Lookups return nullopt for what was never set, so callers can tell that from a set
 * value.
 */
#include "platform/uikit/Appearance.h"

namespace ui {

namespace {

std::map<std::pair<std::string, std::string>, AppearanceProxy>& proxies() {
  static auto* all = new std::map<std::pair<std::string, std::string>, AppearanceProxy>();
  return *all;
}

}  // namespace

void AppearanceProxy::setColor(const std::string& property, std::optional<Color> color) {
  if (color)
    colors_[property] = *color;
  else
    colors_.erase(property);
}

std::optional<Color> AppearanceProxy::color(const std::string& property) const {
  auto it = colors_.find(property);
  if (it == colors_.end()) return std::nullopt;
  return it->second;
}

// Replaces the whole set for exactly this state; nothing is merged, and lookups don't fall back to
// another state.
void AppearanceProxy::setTitleTextAttributes(const TextAttributes& attributes, ControlState state) {
  titleTextAttributes_[state] = attributes;
}

std::optional<TextAttributes> AppearanceProxy::titleTextAttributes(ControlState state) const {
  auto it = titleTextAttributes_.find(state);
  if (it == titleTextAttributes_.end()) return std::nullopt;
  return it->second;
}

// The empty container name marks the uncontained proxy. The entry is made on first request, and
// map references survive later insertions, until resetAppearancesForTesting() clears the table.
AppearanceProxy& appearance(const std::string& className) { return proxies()[{className, ""}]; }

AppearanceProxy& appearanceWhenContainedIn(const std::string& className,
                                           const std::string& containerClassName) {
  return proxies()[{className, containerClassName}];
}

void resetAppearancesForTesting() { proxies().clear(); }

}  // namespace ui
