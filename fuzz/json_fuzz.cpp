// JSON text from servers and pages: the reader must refuse bad text with an error (never crash,
// never accept a NUL byte), and what it reads must write back to text that reads again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (unsigned options : {0u, unsigned(ns::JSONReadingFragmentsAllowed)}) {
    ns::Error error;
    ns::Value value = ns::JSONSerialization::JSONObjectWithData(text, options, &error, 64);
    if (value.isNil()) continue;
    if (text.find('\0') != std::string_view::npos) std::abort();  // a NUL byte is never JSON
    for (unsigned writing : {0u, unsigned(ns::JSONWritingPrettyPrinted)}) {
      auto written = ns::JSONSerialization::stringWithJSONObject(
          value, writing | ns::JSONWritingFragmentsAllowed, nullptr);
      if (!written) continue;  // numbers out of JSON's range (1e999 reads as infinity)
      ns::Value again = ns::JSONSerialization::JSONObjectWithData(
          *written, ns::JSONReadingFragmentsAllowed, nullptr, 64);
      if (again.isNil()) std::abort();  // the writer produced text the reader refuses
    }
  }
  return 0;
}
