// A main bundle of its own for a test: an Info.plist that names a development region, or none.
// The platform's own texts follow that region.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

namespace regiontest {

class ScopedRegion {
 public:
  explicit ScopedRegion(std::optional<std::string> region) {
    std::string pattern = (std::filesystem::temp_directory_path() / "region_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    ns::Dictionary info{{"CFBundleIdentifier", "com.h5shell.game"}};
    if (region) info.setObject("CFBundleDevelopmentRegion", *region);
    std::ofstream(root_ + "/Info.plist")
        << ns::stringFromData(*ns::PropertyList::dataWithPropertyList(ns::Value(info)));
    ns::Bundle::setMainBundlePath(root_);
  }
  ~ScopedRegion() {
    ns::Bundle::setMainBundlePath("");
    std::filesystem::remove_all(root_);
  }
  ScopedRegion(const ScopedRegion&) = delete;
  ScopedRegion& operator=(const ScopedRegion&) = delete;

 private:
  std::string root_;
};

}  // namespace regiontest
