// Fresh app and device homes for a fuzz target whose parser stores what it reads (keychain,
// defaults, caches, files): one temporary folder per process, removed when the process ends, so
// runs leave nothing behind and never touch another run's state.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/device/DeviceHome.h"
#include "platform/foundation/AppHome.h"

namespace fuzzhomes {

inline std::filesystem::path& root() {
  static std::filesystem::path path;
  return path;
}

// The process's temporary folder (made by the first call); app and device homes live inside it.
inline const std::filesystem::path& useTemporaryHomes() {
  if (root().empty()) {
    root() = std::filesystem::temp_directory_path() / ("h5-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root());
    ns::AppHome::setCurrent(std::make_shared<ns::AppHome>((root() / "app").string()));
    dev::DeviceHome::setCurrent(std::make_shared<dev::DeviceHome>((root() / "device").string()));
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(root(), ignored);
    });
  }
  return root();
}

}  // namespace fuzzhomes
