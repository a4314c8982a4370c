// Shared fixtures of the UI kit suites: the main bundle pointed at a folder for a scope, and an
// empty temporary folder.
#pragma once

#include <string>

namespace kittest {

// Points the main bundle at `path` while it lives (the shipped resources by default).
class ScopedMainBundle {
 public:
  explicit ScopedMainBundle(const std::string& path = H5_RESOURCES_DIR);
  ~ScopedMainBundle();
  ScopedMainBundle(const ScopedMainBundle&) = delete;
  ScopedMainBundle& operator=(const ScopedMainBundle&) = delete;
};

// A new empty folder, removed with its contents afterwards.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kittest
