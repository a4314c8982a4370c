// Shared fixtures of the game SDK suites: temporary bundle folders, the main bundle pointed at a
// folder for a scope, and a class registered under a name for a scope.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/ClassRegistry.h"

namespace gamesdktest {

// A new empty folder under the system's temporary folder, removed with its contents afterwards.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  // Writes `contents` to `relative` (folders made as needed) and returns the full path.
  std::string write(const std::string& relative, const std::string& contents) const;

 private:
  std::string path_;
};

// Points the main bundle at `path` while it lives.
class ScopedMainBundle {
 public:
  explicit ScopedMainBundle(const std::string& path);
  ~ScopedMainBundle();
  ScopedMainBundle(const ScopedMainBundle&) = delete;
  ScopedMainBundle& operator=(const ScopedMainBundle&) = delete;
};

// Registers `factory` under `name` while it lives, then puts back what was there.
class ScopedClass {
 public:
  ScopedClass(std::string name, ns::ClassRegistry::Factory factory);
  ~ScopedClass();
  ScopedClass(const ScopedClass&) = delete;
  ScopedClass& operator=(const ScopedClass&) = delete;

 private:
  std::string name_;
  std::optional<ns::ClassRegistry::Factory> previous_;
};

// The shipped resources folder.
std::string resourcesFolder();

}  // namespace gamesdktest
