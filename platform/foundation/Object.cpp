#include "platform/foundation/Object.h"

#include <cstdio>

namespace ns {

std::string Object::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  // Built by appending: the chained operator+ form trips a false -Wrestrict in GCC 12.
  std::string text = "<";
  text += className();
  text += ": ";
  text += address;
  text += '>';
  return text;
}

}  // namespace ns
