/*
 * Holds the process's current app home and builds the paths below it, creating each folder when
 * its path is asked for. The free functions fetch the current home on each call, so they follow
 * the latest setCurrent. currentMutex guards only the shared pointer; callers get their own
 * reference, so a home replaced meanwhile stays valid for them.
 */
#include "platform/foundation/AppHome.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/foundation/ProcessWide.h"

namespace ns {

namespace {

std::mutex currentMutex;
// Lives for the process: threads still read it while the process exits.
std::shared_ptr<AppHome>& currentHome = processWide<std::shared_ptr<AppHome>>();

// A lone "/" is kept, so the file system root does not turn into an empty path; "/a//" becomes
// "/a".
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string systemTemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset.
  if (tmp != nullptr && *tmp != '\0') return withoutTrailingSlash(tmp);
  return "/tmp";
}

std::shared_ptr<AppHome> makeFallbackHome() {
  std::string pattern = systemTemporaryFolder() + "/h5-app-home-XXXXXX";
  // mkdtemp overwrites the X characters in place and creates the folder, so pattern holds the real
  // path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    // Still a usable object; every folder request will try to create the path again.
    pattern = systemTemporaryFolder() + "/h5-app-home";
  }
  return std::make_shared<AppHome>(pattern);
}

}  // namespace

AppHome::AppHome(std::string root) : root_(withoutTrailingSlash(std::move(root))) {}

std::string AppHome::ensure(const char* relative) const {
  std::string path = relative[0] == '\0' ? root_ : root_ + "/" + relative;
  std::error_code ignored;
  // A failure shows up when the caller uses the folder; the path is still the right answer.
  std::filesystem::create_directories(path, ignored);
  return path;
}

std::string AppHome::documents() const { return ensure("Documents"); }
std::string AppHome::library() const { return ensure("Library"); }
std::string AppHome::caches() const { return ensure("Library/Caches"); }
std::string AppHome::preferences() const { return ensure("Library/Preferences"); }
std::string AppHome::applicationSupport() const { return ensure("Library/Application Support"); }
std::string AppHome::tmp() const { return ensure("tmp"); }

std::shared_ptr<AppHome> AppHome::current() {
  // The lock spans both check and creation, so two threads asking at once cannot make two fallback
  // homes.
  std::lock_guard lock(currentMutex);
  if (!currentHome) currentHome = makeFallbackHome();
  return currentHome;
}

void AppHome::setCurrent(std::shared_ptr<AppHome> home) {
  std::lock_guard lock(currentMutex);
  // After nullptr, the next call of current makes a new fallback folder and does not return to an
  // earlier one.
  currentHome = std::move(home);
}

std::vector<std::string> searchPathForDirectoriesInDomains(SearchPathDirectory directory,
                                                           unsigned domainMask, bool expandTilde) {
  // This tests one bit, so AllDomainsMask passes while SystemDomainMask alone gives an empty list.
  if ((domainMask & UserDomainMask) == 0) return {};
  const char* relative = nullptr;
  switch (directory) {
    case SearchPathDirectory::LibraryDirectory:
      relative = "Library";
      break;
    case SearchPathDirectory::DocumentDirectory:
      relative = "Documents";
      break;
    case SearchPathDirectory::CachesDirectory:
      relative = "Library/Caches";
      break;
    case SearchPathDirectory::ApplicationSupportDirectory:
      relative = "Library/Application Support";
      break;
  }
  // Reached with null only by a value outside the enumerators, such as one cast from a number.
  if (relative == nullptr) return {};
  auto home = AppHome::current();
  std::string path = home->root() + "/" + relative;
  std::error_code ignored;
  std::filesystem::create_directories(path, ignored);
  // The folder is created either way; only the returned text differs, for example
  // "~/Library/Caches", which expandTildeInPath turns back into the full path.
  if (!expandTilde) return {std::string("~/") + relative};
  return {path};
}

std::string homeDirectory() { return AppHome::current()->root(); }

std::string temporaryDirectory() { return AppHome::current()->tmp() + "/"; }

std::string expandTildeInPath(const std::string& path) {
  if (path.empty() || path[0] != '~') return path;
  if (path.size() == 1) return homeDirectory();
  if (path[1] != '/') return path;  // "~user" names another user's home: left as it is
  // Dropping just the "~" keeps the slash: with the home "/h", "~/tmp" gives "/h/tmp".
  return homeDirectory() + path.substr(1);
}

}  // namespace ns
