// A bundle: a folder of read-only resources with an Info.plist, localized folders ("<lang>.lproj")
// holding strings tables, and nested bundles ("TQSDK.bundle"). The main bundle's folder is chosen
// at start-up (by default "resources" next to the executable); tests point it at a fixture folder.
// Resource names never leave the bundle: absolute names and ".." parts find nothing.
// Not for writable files (see AppHome) and not an image decoder: image lookup gives a path.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ns {

class StringsTable;

class Bundle : public Object {
 public:
  // The application's bundle. Safe from any thread.
  static std::shared_ptr<Bundle> mainBundle();
  // Start-up and tests choose the main bundle's folder; an empty path goes back to the default.
  // Bundles handed out before keep working on their own folder.
  static void setMainBundlePath(const std::string& path);

  // The bundle at a folder, or nullptr when there is no folder there. The same path gives the
  // same object.
  static std::shared_ptr<Bundle> bundleWithPath(const std::string& path);

  // The user's preferred languages, most wanted first ("zh-Hans-CN", "en-GB"). Start-up connects
  // them to the device's settings; without a provider the list is {"en"}.
  static std::vector<std::string> preferredLanguages();
  static void setPreferredLanguagesProvider(std::function<std::vector<std::string>()> provider);

  const std::string& bundlePath() const { return path_; }
  // An app extension's bundle (its folder ends in ".appex"): it has no application object.
  bool isAppExtension() const { return path_.ends_with(".appex"); }
  const std::string& resourcePath() const { return path_; }

  // Info.plist as a dictionary; empty when the file is missing or unreadable (logged). A look-up
  // made while this thread reads the file (the reading error's own text) sees it empty.
  const Value& infoDictionary() const;
  // nil when the key is missing.
  Value objectForInfoDictionaryKey(const std::string& key) const;
  // CFBundleIdentifier, CFBundleShortVersionString, CFBundleVersion, and CFBundleDisplayName
  // (else CFBundleName), each only when it is a string.
  std::optional<std::string> bundleIdentifier() const;
  std::optional<std::string> shortVersionString() const;
  std::optional<std::string> bundleVersion() const;
  std::optional<std::string> displayName() const;
  // CFBundleDevelopmentRegion when it is a non-empty string, else "en".
  std::string developmentRegion() const;

  // The path of "<name>.<type>" (or of `name` alone when `type` is empty): first at the top of the
  // bundle (or of `subdirectory`), then in the localized folders in the order of
  // preferredLocalizations(). Files and folders alike (a nested bundle is a folder).
  std::optional<std::string> pathForResource(const std::string& name,
                                             const std::string& type) const;
  std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                             const std::string& subdirectory) const;
  // Every file with the extension `type` in `subdirectory` ("" or "." for the top), sorted.
  std::vector<std::string> pathsForResourcesOfType(const std::string& type,
                                                   const std::string& subdirectory) const;

  // An image file found by name for a screen of `screenScale`: "name@3x", "name@2x" and "name"
  // are tried in the order that suits the screen (3x screens: 3, 2, 1; 2x: 2, 3, 1; else 1, 2, 3)
  // with the name's own extension, or with each of `extensions` when it has none. The scale is
  // the one the file's name carries ("arrow@2x.png" is 2 even when asked for by that name).
  struct ImageResource {
    std::string path;
    double scale = 1;
  };
  std::optional<ImageResource> pathForImageResource(const std::string& name, double screenScale,
                                                    const std::vector<std::string>& extensions = {
                                                        "png"}) const;

  // The "<lang>.lproj" folders the bundle has, without the suffix, sorted (listed once: bundles
  // are read-only).
  std::vector<std::string> localizations() const;
  // The bundle's localizations in the order they are searched: the best match for each preferred
  // language, then the development region, then "Base".
  std::vector<std::string> preferredLocalizations() const;

  // The text for `key` in the strings table `table` ("Localizable" when empty), taken from the
  // first localization in preferredLocalizations() that has the table, else from the table at the
  // top of the bundle. A missing key gives `value` when it is not empty, else the key itself.
  std::string localizedStringForKey(const std::string& key, const std::string& value,
                                    const std::string& table = "") const;

  std::string className() const override { return "NSBundle"; }

  explicit Bundle(std::string path);

 private:
  std::optional<std::string> stringInfo(const char* key) const;
  std::shared_ptr<const StringsTable> table(const std::string& relativePath) const;

  std::string path_;
  // Recursive, so that a look-up from inside the read finds `infoLoading_` instead of a deadlock.
  mutable std::recursive_mutex infoMutex_;
  mutable std::atomic<bool> infoLoaded_{false};
  mutable bool infoLoading_ = false;
  mutable Value info_;
  mutable std::once_flag localizationsOnce_;
  mutable std::vector<std::string> localizations_;
  mutable std::mutex tablesMutex_;
  // Loaded tables by path inside the bundle; nullptr remembers a missing or broken table.
  mutable std::map<std::string, std::shared_ptr<const StringsTable>> tables_;
};

}  // namespace ns
