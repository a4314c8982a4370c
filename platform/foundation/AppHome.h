// The app's home folder: the sandbox root with Documents, Library, Library/Caches,
// Library/Preferences and tmp, chosen at start-up (tests make a fresh one each). Sub-folders are
// created when first asked for. Also the search-path lookup, the home and temporary folders.
// Not for device-wide state (keychain, named pasteboards): that lives in dev::DeviceHome.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ns {

class AppHome {
 public:
  // `root` is the home folder itself; it is created (with intermediate folders) on first use.
  explicit AppHome(std::string root);

  const std::string& root() const { return root_; }

  // Absolute paths without a trailing "/", each created when missing.
  std::string documents() const;
  std::string library() const;
  std::string caches() const;
  std::string preferences() const;
  std::string applicationSupport() const;
  std::string tmp() const;

  // The process-wide app home. Without one set, a fresh folder under the system's temporary
  // folder is made once, so nothing writes into the host's real home by accident.
  static std::shared_ptr<AppHome> current();
  // Start-up (and tests) choose the app home; nullptr drops it.
  static void setCurrent(std::shared_ptr<AppHome> home);

 private:
  std::string ensure(const char* relative) const;

  std::string root_;
};

enum class SearchPathDirectory {
  LibraryDirectory = 5,
  DocumentDirectory = 9,
  CachesDirectory = 13,
  ApplicationSupportDirectory = 14,
};

enum SearchPathDomainMask : unsigned {
  UserDomainMask = 1,
  LocalDomainMask = 2,
  NetworkDomainMask = 4,
  SystemDomainMask = 8,
  AllDomainsMask = 0x0ffff,
};

// The folders of the current app home for the user domain; other domains have none here.
// Without `expandTilde` the paths start with "~" standing for the home folder.
std::vector<std::string> searchPathForDirectoriesInDomains(SearchPathDirectory directory,
                                                           unsigned domainMask, bool expandTilde);

// The current app home's root.
std::string homeDirectory();
// The current app home's tmp folder, with a trailing "/" as the platform gives it.
std::string temporaryDirectory();
// A leading "~" (alone or followed by "/") becomes the current app home's root.
std::string expandTildeInPath(const std::string& path);

}  // namespace ns
