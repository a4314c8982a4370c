/*
 * Finds resources, Info.plist values and localized strings below a folder. The static methods
 * share one process-wide record of the main bundle, the bundles by path and the language provider,
 * under a single mutex. Each bundle fills its own caches on first need: the info dictionary, the
 * list of localizations and the strings tables, each with its own guard. Resource and string
 * look-ups both follow the order from preferredLocalizations(), which in turn draws on the
 * language provider and on the development region in Info.plist.
 */
#include "platform/foundation/Bundle.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringsTable.h"
#include "platform/foundation/TextUtils.h"

namespace fs = std::filesystem;

namespace ns {
namespace {

// The mutex guards all the other fields. It is not recursive, so code holding it must not call
// another static method that takes it.
struct Globals {
  std::mutex mutex;
  std::string mainPath;  // empty: the default
  std::shared_ptr<Bundle> main;
  std::map<std::string, std::shared_ptr<Bundle>> byPath;
  std::function<std::vector<std::string>()> languages;
};

Globals& globals() {
  static auto& instance = processWide<Globals>();
  return instance;
}

std::string defaultMainPath() {
  // On Linux this link names the running executable. If it cannot be read, the working directory
  // takes its place; if there is no "resources" folder, the folder itself is used.
  std::error_code ec;
  fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  fs::path folder = ec ? fs::current_path(ec) : executable.parent_path();
  fs::path resources = folder / "resources";
  return fs::is_directory(resources, ec) ? resources.string() : folder.string();
}

// A relative name that stays inside the bundle: not absolute, no ".." part, no NUL.
bool isContained(const std::string& relative) {
  // Empty passes because callers use it for "no type" and "no subdirectory"; pathForResource
  // refuses an empty name itself.
  if (relative.empty()) return true;
  if (relative.find('\0') != std::string::npos || relative[0] == '/') return false;
  // Whole parts are compared, so "a..b" passes, while "a/../b" is refused although it would end up
  // inside.
  for (const auto& part : fs::path(relative)) {
    if (part == "..") return false;
  }
  return true;
}

bool pathExists(const fs::path& path) {
  // With an error code the check does not throw on a file system error; a path that cannot be
  // examined counts as absent.
  std::error_code ec;
  return fs::exists(path, ec);
}

// Language tags are ASCII: no locale's case rules (a Turkish "I") apply.
std::string lower(std::string text) {
  // Folding '_' to '-' lets a folder named "pt_BR" match the language "pt-BR".
  text = ns::text::asciiLowercase(text);
  std::replace(text.begin(), text.end(), '_', '-');
  return text;
}

// The names a preferred language may be found under, most specific first:
// "zh-Hans-CN" -> zh-Hans-CN, zh-Hans, zh; "zh-HK" -> zh-HK, zh-Hant, zh.
std::vector<std::string> candidatesFor(const std::string& language) {
  std::vector<std::string> out;
  std::string tag = lower(language);
  while (!tag.empty()) {
    out.push_back(tag);
    auto dash = tag.rfind('-');
    if (dash == std::string::npos) break;
    std::string region = tag.substr(dash + 1);
    tag.erase(dash);
    // This applies only when the region directly follows "zh". For "zh-Hans-HK" the first cut
    // leaves "zh-hans" and the second removes "hans", which is in neither list, so a script that
    // is spelled out is not overruled by the region.
    if (tag == "zh") {
      if (region == "tw" || region == "hk" || region == "mo") out.push_back("zh-hant");
      if (region == "cn" || region == "sg") out.push_back("zh-hans");
    }
  }
  return out;
}

}  // namespace

// Takes the path as it is, without checking that the folder exists; bundleWithPath() makes that
// check first, mainBundle() does not.
Bundle::Bundle(std::string path) : path_(std::move(path)) {}

std::shared_ptr<Bundle> Bundle::mainBundle() {
  Globals& g = globals();
  std::lock_guard lock(g.mutex);
  // Worked out on the first call and again after setMainBundlePath(). Going through byPath lets
  // bundleWithPath() return the same object when its key is the same text.
  if (!g.main) {
    std::string path = g.mainPath.empty() ? defaultMainPath() : g.mainPath;
    auto& cached = g.byPath[path];
    if (!cached) cached = std::make_shared<Bundle>(path);
    g.main = cached;
  }
  return g.main;
}

void Bundle::setMainBundlePath(const std::string& path) {
  Globals& g = globals();
  std::lock_guard lock(g.mutex);
  g.mainPath = path;
  // Without this reset, mainBundle() would go on returning the bundle of the old folder.
  g.main.reset();
  g.byPath.clear();  // files may have changed between tests; later lookups read them afresh
}

std::shared_ptr<Bundle> Bundle::bundleWithPath(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !fs::is_directory(path, ec)) return nullptr;
  // Makes "res", "./res" and "res/" share one key. Normalizing keeps a trailing slash, so it is
  // cut off below, except for the root "/". Symbolic links are not resolved: two links to one
  // folder give two bundles.
  std::string key = fs::absolute(path, ec).lexically_normal().string();
  if (key.size() > 1 && key.back() == '/') key.pop_back();
  Globals& g = globals();
  std::lock_guard lock(g.mutex);
  auto& cached = g.byPath[key];
  if (!cached) cached = std::make_shared<Bundle>(key);
  return cached;
}

std::vector<std::string> Bundle::preferredLanguages() {
  // The provider is copied under the lock but called after it is released, so it may itself use
  // Bundle's static methods without a deadlock.
  std::function<std::vector<std::string>()> provider;
  {
    Globals& g = globals();
    std::lock_guard lock(g.mutex);
    provider = g.languages;
  }
  return provider ? provider() : std::vector<std::string>{"en"};
}

void Bundle::setPreferredLanguagesProvider(std::function<std::vector<std::string>()> provider) {
  Globals& g = globals();
  std::lock_guard lock(g.mutex);
  g.languages = std::move(provider);
}

// ---- Info.plist ----

const Value& Bundle::infoDictionary() const {
  // The acquire load pairs with the release store at the end: a thread that sees true also sees
  // the finished info_, which is not written again. That is why the reference can be returned
  // without the lock.
  if (infoLoaded_.load(std::memory_order_acquire)) return info_;
  std::lock_guard lock(infoMutex_);
  // Another thread may have finished the load while this one waited for the mutex.
  if (infoLoaded_.load(std::memory_order_relaxed)) return info_;
  static const auto& kNone = processWide<Value>(Dictionary{});
  // Other threads wait at the mutex, so only the loading thread can find this flag set. It gets a
  // separate empty dictionary, because info_ is not filled yet.
  if (infoLoading_) return kNone;
  infoLoading_ = true;
  // A missing file leaves this empty dictionary and logs nothing; only a file that exists but
  // gives no dictionary is logged.
  Value loaded{Dictionary{}};
  std::string file = (fs::path(path_) / "Info.plist").string();
  if (pathExists(file)) {
    Error error;
    Value value = PropertyList::propertyListWithContentsOfFile(file, &error);
    if (value.isDictionary())
      loaded = std::move(value);
    else
      log("Info.plist of " + path_ +
          " is not a readable dictionary: " + error.localizedDescription());
  }
  info_ = std::move(loaded);
  infoLoading_ = false;
  infoLoaded_.store(true, std::memory_order_release);
  return info_;
}

Value Bundle::objectForInfoDictionaryKey(const std::string& key) const {
  return infoDictionary()[key];
}

std::optional<std::string> Bundle::stringInfo(const char* key) const {
  const std::string* text = infoDictionary()[key].asString();
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<std::string> Bundle::bundleIdentifier() const {
  return stringInfo("CFBundleIdentifier");
}
std::optional<std::string> Bundle::shortVersionString() const {
  return stringInfo("CFBundleShortVersionString");
}
std::optional<std::string> Bundle::bundleVersion() const { return stringInfo("CFBundleVersion"); }
std::optional<std::string> Bundle::displayName() const {
  auto name = stringInfo("CFBundleDisplayName");
  // Falls back only when the first key is missing or not a string; an empty display name is
  // returned as it is.
  return name ? name : stringInfo("CFBundleName");
}
std::string Bundle::developmentRegion() const {
  auto region = stringInfo("CFBundleDevelopmentRegion");
  return region && !region->empty() ? *region : "en";
}

// ---- resources ----

std::optional<std::string> Bundle::pathForResource(const std::string& name,
                                                   const std::string& type) const {
  return pathForResource(name, type, "");
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                   const std::string& subdirectory) const {
  // The type is only a suffix, so it may hold no slash: "a" with type "b/c" would otherwise reach
  // into a folder "a.b". The name itself may contain folders.
  if (name.empty() || !isContained(name) || !isContained(type) ||
      type.find('/') != std::string::npos || !isContained(subdirectory))
    return std::nullopt;
  std::string file = type.empty() ? name : name + "." + type;
  fs::path inside =
      subdirectory.empty() || subdirectory == "." ? fs::path(file) : fs::path(subdirectory) / file;
  fs::path top = fs::path(path_) / inside;
  if (pathExists(top)) return top.lexically_normal().string();
  for (const auto& localization : preferredLocalizations()) {
    // The subdirectory lies below the localized folder: "index" of type "html" in "help" is looked
    // for at "en.lproj/help/index.html".
    fs::path localized = fs::path(path_) / (localization + ".lproj") / inside;
    if (pathExists(localized)) return localized.lexically_normal().string();
  }
  return std::nullopt;
}

std::vector<std::string> Bundle::pathsForResourcesOfType(const std::string& type,
                                                         const std::string& subdirectory) const {
  std::vector<std::string> out;
  if (!isContained(subdirectory)) return out;
  fs::path folder = subdirectory.empty() || subdirectory == "." ? fs::path(path_)
                                                                : fs::path(path_) / subdirectory;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list, and an error on the way ends the loop with
  // the entries found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    // extension() includes the dot and covers only the last suffix: "a.tar.gz" is found as "gz",
    // not as "tar.gz".
    if (type.empty() || entry.extension() == "." + type)
      out.push_back(entry.lexically_normal().string());
  }
  // Directory iteration has no defined order, so sorting is what makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<Bundle::ImageResource> Bundle::pathForImageResource(
    const std::string& name, double screenScale, const std::vector<std::string>& extensions) const {
  if (name.empty() || name.back() == '/') return std::nullopt;
  fs::path asked(name);
  // Whatever follows the last dot of the file name counts as its extension, and then `extensions`
  // is not consulted.
  std::string extension = asked.extension().string();
  std::string base = extension.empty() ? name : (asked.parent_path() / asked.stem()).string();
  if (!extension.empty()) extension.erase(0, 1);
  std::vector<std::string> types =
      extension.empty() ? extensions : std::vector<std::string>{extension};

  // Scales in between round up: a 1.5 screen uses the 2x order.
  std::vector<int> scales = screenScale <= 1   ? std::vector<int>{1, 2, 3}
                            : screenScale <= 2 ? std::vector<int>{2, 3, 1}
                                               : std::vector<int>{3, 2, 1};
  // Scale is the outer loop, so a better scale in a later file type wins over a worse scale in the
  // first type.
  for (int scale : scales) {
    std::string variant = scale == 1 ? base : base + "@" + std::to_string(scale) + "x";
    for (const auto& type : types) {
      if (auto path = pathForResource(variant, type)) {
        // The scale the file's own name carries: "...@<n>x" before the extension.
        double found = 1;
        std::string stem = fs::path(*path).stem().string();
        auto at = stem.rfind('@');
        if (at != std::string::npos && stem.size() > at + 2 && stem.back() == 'x') {
          std::string digits = stem.substr(at + 1, stem.size() - at - 2);
          if (!digits.empty() &&
              std::all_of(digits.begin(), digits.end(),
                          [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
              digits.size() < 3)
            found = std::stoi(digits);
        }
        return ImageResource{*path, found};
      }
    }
  }
  return std::nullopt;
}

// ---- localizations ----

std::vector<std::string> Bundle::localizations() const {
  // Simultaneous first callers wait for one listing. Afterwards the vector is only read, so it
  // needs no mutex.
  std::call_once(localizationsOnce_, [this] {
    std::error_code ec;
    for (fs::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() == ".lproj" && it->is_directory(ec))
        localizations_.push_back(it->path().stem().string());
    }
    std::sort(localizations_.begin(), localizations_.end());
  });
  return localizations_;
}

std::vector<std::string> Bundle::preferredLocalizations() const {
  // The order is worked out on each call, so a change in the preferred languages takes effect at
  // once.
  const std::vector<std::string> available = localizations();
  std::vector<std::string> order;
  auto add = [&](const std::string& localization) {
    // Two languages may lead to the same folder, as "en-GB" and "en" do when only "en" exists; it
    // is then searched once, at its earlier place.
    if (std::find(order.begin(), order.end(), localization) == order.end())
      order.push_back(localization);
  };
  auto match = [&](const std::string& wanted) -> std::optional<std::string> {
    // Candidates form the outer loop, so the most specific one wins whatever the folder order. The
    // folder's own spelling is returned, since it becomes part of a path.
    for (const auto& candidate : candidatesFor(wanted)) {
      for (const auto& have : available) {
        if (lower(have) == candidate) return have;
      }
    }
    // A regional localization for a plain language ("en" finds "en-GB").
    std::string language = candidatesFor(wanted).back();
    for (const auto& have : available) {
      std::string tag = lower(have);
      // The added dash keeps "fi" from matching "fil". The list is sorted, so "en" with "en-AU"
      // and "en-GB" takes "en-AU".
      if (tag.compare(0, language.size() + 1, language + "-") == 0) return have;
    }
    return std::nullopt;
  };
  for (const auto& language : preferredLanguages()) {
    if (auto found = match(language)) add(*found);
  }
  if (auto found = match(developmentRegion())) add(*found);
  if (std::find(available.begin(), available.end(), "Base") != available.end()) add("Base");
  return order;
}

std::shared_ptr<const StringsTable> Bundle::table(const std::string& relativePath) const {
  // The lock is held through the load, so a second thread asking for the same table waits and
  // finds it in the map. The path is not checked here; callers must have done that.
  std::lock_guard lock(tablesMutex_);
  auto it = tables_.find(relativePath);
  if (it != tables_.end()) return it->second;
  auto loaded = StringsTable::load(fs::path(path_) / relativePath);
  tables_[relativePath] = loaded;
  return loaded;
}

std::string Bundle::localizedStringForKey(const std::string& key, const std::string& value,
                                          const std::string& table) const {
  std::string name = (table.empty() ? std::string("Localizable") : table) + ".strings";
  auto fallback = [&] { return value.empty() ? key : value; };
  if (!isContained(name) || name.find('/') != std::string::npos) return fallback();
  std::shared_ptr<const StringsTable> found;
  // The first table found ends the search even if it lacks the key; later localizations are not
  // asked for it.
  for (const auto& localization : preferredLocalizations()) {
    // The parameter `table` hides the method of that name, hence `this->`.
    if ((found = this->table(localization + ".lproj/" + name))) break;
  }
  if (!found) found = this->table(name);
  if (found) {
    if (const std::string* text = found->find(key)) return *text;
  }
  return fallback();
}

}  // namespace ns
