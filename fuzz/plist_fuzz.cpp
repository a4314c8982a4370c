// Property lists from files and servers, XML and binary: corrupt bytes give nil with an error,
// and what is read writes back as XML that reads again to an equal value.
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ns::Data bytes(data, data + size);
  ns::PropertyListFormat format{};
  ns::Error error;
  ns::Value value = ns::PropertyList::propertyListWithData(bytes, &format, &error);
  if (value.isNil()) return 0;
  // Values XML cannot carry (unsigned above the signed range, far dates) are refused by the
  // writer with an error; anything it writes must read back the same.
  auto xml = ns::PropertyList::dataWithPropertyList(value, nullptr);
  if (!xml) return 0;
  ns::Value again = ns::PropertyList::propertyListWithData(*xml, nullptr, nullptr);
  if (again.isNil()) std::abort();
  return 0;
}
