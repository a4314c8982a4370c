/*
 * Creates the folders shared by the apps of one device and keeps the process-wide home behind a
 * mutex. The folders are made when asked for, not when a home is constructed. Call setCurrent
 * before the first use: code that already holds the earlier home keeps using it.
 */
#include "platform/device/DeviceHome.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/foundation/ProcessWide.h"

namespace dev {

namespace {

std::mutex currentMutex;
// Lives for the process: threads still read it while the process exits.
std::shared_ptr<DeviceHome>& currentHome = ns::processWide<std::shared_ptr<DeviceHome>>();

// Turns "/data//" into "/data" but leaves "/" alone.
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Folders this class makes are the owner's alone; a root chosen by the caller keeps its mode.
std::string makeFolder(const std::string& path, mode_t mode, bool always) {
  std::error_code ignored;
  bool created = std::filesystem::create_directories(path, ignored);
  if (created || always) ::chmod(path.c_str(), mode);
  return path;
}

}  // namespace

DeviceHome::DeviceHome(std::string root) : root_(withoutTrailingSlash(std::move(root))) {}

std::string DeviceHome::keychainFolder() const {
  // Made in its own step so that a new root also gets mode 0700; creating only the subfolder would
  // leave the root with the default mode.
  makeFolder(root_, 0700, false);
  return makeFolder(root_ + "/Keychains", 0700, true);
}

std::string DeviceHome::pasteboardFolder() const {
  makeFolder(root_, 0700, false);
  return makeFolder(root_ + "/Pasteboards", 0700, true);
}

std::shared_ptr<DeviceHome> DeviceHome::current() {
  std::lock_guard lock(currentMutex);
  if (!currentHome) {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && *tmp != '\0') ? withoutTrailingSlash(tmp) : "/tmp";
    std::string pattern = base + "/h5-device-home-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) pattern = base + "/h5-device-home";
    currentHome = std::make_shared<DeviceHome>(pattern);
  }
  return currentHome;
}

void DeviceHome::setCurrent(std::shared_ptr<DeviceHome> home) {
  std::lock_guard lock(currentMutex);
  // Setting null makes the next current() create a fresh temporary home.
  currentHome = std::move(home);
}

}  // namespace dev
