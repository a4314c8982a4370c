/*
 * Implements the scoped test helpers: each constructor changes the file system or process-wide
 * state, and the matching destructor undoes it, so a test cleans up even when it stops early.
 */
#include "tests/gamesdk/gamesdk_helpers.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/foundation/Bundle.h"

namespace gamesdktest {

TempFolder::TempFolder() {
  // mkdtemp replaces the X characters in place, so it needs this writable string, which afterwards
  // holds the real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "gamesdk-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The error_code overload reports failure without throwing, which matters inside a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::write(const std::string& relative, const std::string& contents) const {
  std::filesystem::path full = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(full.parent_path());
  // The temporary stream is closed at the end of the statement, so the contents are written before
  // the path is returned.
  std::ofstream(full, std::ios::binary) << contents;
  return full.string();
}

ScopedMainBundle::ScopedMainBundle(const std::string& path) { ns::Bundle::setMainBundlePath(path); }
ScopedMainBundle::~ScopedMainBundle() { ns::Bundle::setMainBundlePath(""); }

// name_ is declared before previous_ and so is ready when unregisterClass uses it.
ScopedClass::ScopedClass(std::string name, ns::ClassRegistry::Factory factory)
    : name_(std::move(name)), previous_(ns::ClassRegistry::unregisterClass(name_)) {
  ns::ClassRegistry::registerClass(name_, std::move(factory));
}

ScopedClass::~ScopedClass() {
  // The own factory goes first; if the name was free before, it stays unregistered.
  ns::ClassRegistry::unregisterClass(name_);
  if (previous_) ns::ClassRegistry::registerClass(name_, *previous_);
}

std::string resourcesFolder() { return H5_RESOURCES_DIR; }

}  // namespace gamesdktest
