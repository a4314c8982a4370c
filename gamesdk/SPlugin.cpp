/*
 * Ends the chain of by-name calls: subclasses pass on names they don't handle, and only
 * "initialize" has an effect here.
 */
#include "gamesdk/SPlugin.h"

void SPlugin::performSelector(std::string_view name, const ns::Value& argument) {
  (void)argument;
  if (name == "initialize") initialize();
}
