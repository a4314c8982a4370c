// The device's home folder, chosen at start-up and shared by every app home of one device: the
// keychain and the named pasteboards live here, so they outlive a reinstall (a new app home) and
// are seen by a second app on the same device. Not for per-app files: see ns::AppHome.
#pragma once

#include <memory>
#include <string>

namespace dev {

class DeviceHome {
 public:
  // `root` is created (with intermediate folders) on first use.
  explicit DeviceHome(std::string root);

  const std::string& root() const { return root_; }

  // Folder of the keychain's files, created when missing, readable by the owner only.
  std::string keychainFolder() const;
  // Folder of the named pasteboards' files, created when missing.
  std::string pasteboardFolder() const;

  // The process-wide device home. Without one set, a fresh folder under the system's temporary
  // folder is made once.
  static std::shared_ptr<DeviceHome> current();
  static void setCurrent(std::shared_ptr<DeviceHome> home);

 private:
  std::string root_;
};

}  // namespace dev
