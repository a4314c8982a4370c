// ".strings" tables from bundles: any bytes give a table or a reason, never a crash.
#include <cstdint>
#include <string>

#include "platform/foundation/StringsTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto table = ns::StringsTable::parse(ns::Data(data, data + size), &error);
  if (table) {
    for (const auto& [key, value] : table->entries()) (void)table->find(key);
  }
  return 0;
}
