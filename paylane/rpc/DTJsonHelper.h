// The two lookups the JSON decoder makes on class records: a property's type text and the
// element class of a container property.
#pragma once

#include <string>
#include <string_view>

#include "paylane/rpc/DTClass.h"

class DTJsonHelper {
 public:
  // What the object's class answers for "<name>ElementClass" (nullptr: no class). Raises when
  // no class of its chain answers it.
  static const DTClass* elementClassForContainer(std::string_view name, const ns::Object& object);
  // The type encoding from the property's attributes: after "T", up to the first ",", at most
  // 63 characters.
  static std::string typeStringForProperty(const DTProperty& property);
};
