// A fresh temporary folder for one test, removed with its contents afterwards; optionally set up
// as the main bundle with the given Info.plist values.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "httpclient-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    if (isBundle_) ns::Bundle::setMainBundlePath("");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // Makes a bundle folder of its own the main bundle, with `info` as its Info.plist.
  void useAsMainBundle(const ns::Dictionary& info) {
    const std::string bundle = file("bundle-" + std::to_string(++bundles_));
    std::filesystem::create_directories(bundle);
    ns::PropertyList::writeToFile(ns::Value(info), bundle + "/Info.plist", true);
    ns::Bundle::setMainBundlePath(bundle);
    isBundle_ = true;
  }

 private:
  std::string path_;
  int bundles_ = 0;
  bool isBundle_ = false;
};
