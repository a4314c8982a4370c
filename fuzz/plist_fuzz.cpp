// Property lists from files and servers, XML and binary: corrupt bytes give nil with an error,
// and what is read writes back, as XML and as binary, to bytes that read again.
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ns::Data bytes(data, data + size);
  ns::PropertyListFormat format{};
  ns::Error error;
  ns::Value value = ns::PropertyList::propertyListWithData(bytes, &format, &error);
  if (value.isNil()) return 0;
  // Values the forms cannot carry (unsigned above the signed range, far dates) are refused by
  // the writer with an error; anything it writes must read back, in the form it was written.
  for (auto form : {ns::PropertyListFormat::XML, ns::PropertyListFormat::Binary}) {
    auto written = ns::PropertyList::dataWithPropertyList(value, form, nullptr);
    if (!written) continue;
    ns::PropertyListFormat readForm{};
    ns::Value again = ns::PropertyList::propertyListWithData(*written, &readForm, nullptr);
    if (again.isNil() || readForm != form) std::abort();
  }
  return 0;
}
