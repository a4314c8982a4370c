#include "platform/graphics/Color.h"

#include <cstdio>

namespace cg {

std::string toString(const Color& c) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "rgba(%g, %g, %g, %g)", c.red, c.green, c.blue, c.alpha);
  return buf;
}

}  // namespace cg
