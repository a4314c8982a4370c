/*
 * Formats a colour's four components with %g, so 1/3 prints as 0.333333.
 */
#include "platform/graphics/Color.h"

#include "platform/foundation/Format.h"

namespace cg {

std::string toString(const Color& c) {
  return ns::format("rgba(%g, %g, %g, %g)", c.red, c.green, c.blue, c.alpha);
}

}  // namespace cg
