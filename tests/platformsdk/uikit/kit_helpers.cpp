/*
 * Points the process-wide main bundle path at a folder for a scope, and creates a uniquely named
 * folder under the system's temporary directory.
 */
#include "kit_helpers.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/foundation/Bundle.h"

namespace kittest {

ScopedMainBundle::ScopedMainBundle(const std::string& path) { ns::Bundle::setMainBundlePath(path); }
ScopedMainBundle::~ScopedMainBundle() { ns::Bundle::setMainBundlePath(""); }

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kit_test.XXXXXX").string();
  path_ = mkdtemp(pattern.data());
}
TempFolder::~TempFolder() {
  // With an error_code, a failed removal is reported here instead of thrown from a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace kittest
