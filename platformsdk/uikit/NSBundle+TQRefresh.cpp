/*
 * Finds the refresh controls' bundle, arrow image and texts, and keeps the bundle, the image and
 * the language choice in one shared, mutex-guarded cache. The image and the texts both start from
 * TQ_refreshBundle, which takes the lock itself, so no caller may hold the lock while calling it.
 * Texts are not cached: each call looks in the language folder and then in the main bundle.
 */
#include <mutex>

#include "platformsdk/uikit/NSBundle+TQRefresh.h"
#include "platformsdk/uikit/NSString+URLEncode.h"

namespace TQRefresh {

namespace {

// Main thread only, like every refresh control; the mutex only guards against stray callers.
struct Caches {
  std::mutex mutex;
  // The outer optional tells whether the lookup has run, the inner pointer what it found. A null
  // pointer inside a set optional means "looked for and missing", so a failed search is not
  // repeated.
  std::optional<std::shared_ptr<ns::Bundle>> bundle;
  std::optional<ui::ImagePtr> arrow;
  std::optional<std::string> language;
};

Caches& caches() {
  static auto* c = new Caches;  // never destroyed: used during exit
  return *c;
}

std::shared_ptr<ns::Bundle> findBundle() {
  auto path =
      ns::Bundle::mainBundle()->pathForResource(URLEncode::getImagePath("TQRefresh"), "bundle");
  return path ? ns::Bundle::bundleWithPath(*path) : nullptr;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::shared_ptr<ns::Bundle> TQ_refreshBundle() {
  auto& c = caches();
  std::lock_guard lock(c.mutex);
  if (!c.bundle) c.bundle = findBundle();
  return *c.bundle;
}

ui::ImagePtr TQ_arrowImage() {
  // Fetched before the lock below is taken: std::mutex is not recursive, so calling this under the
  // lock would deadlock.
  auto bundle = TQ_refreshBundle();
  auto& c = caches();
  std::lock_guard lock(c.mutex);
  if (!c.arrow) {
    ui::ImagePtr image;
    if (bundle) {
      if (auto path = bundle->pathForResource("arrow@2x", "png")) {
        if (auto file = ui::Image::imageWithContentsOfFile(*path))
          image = file->imageWithRenderingMode(ui::ImageRenderingMode::AlwaysTemplate);
      }
    }
    c.arrow = image;
  }
  return *c.arrow;
}

// Matches by prefix: "zh-Hans-CN" gives "zh-Hans", while "zh-HK" and a bare "zh" give "zh-Hant".
// Other languages, such as "fr-FR", fall back to English.
std::string TQ_languageFor(const std::string& preferred) {
  if (startsWith(preferred, "en")) return "en";
  if (startsWith(preferred, "zh"))
    return preferred.find("Hans") != std::string::npos ? "zh-Hans" : "zh-Hant";
  return "en";
}

std::string TQ_localizedStringForKey(const std::string& key) {
  return TQ_localizedStringForKey(key, "");
}

std::string TQ_localizedStringForKey(const std::string& key, const std::string& value) {
  std::string language;
  {
    auto& c = caches();
    std::lock_guard lock(c.mutex);
    if (!c.language) {
      auto languages = ns::Bundle::preferredLanguages();
      c.language = TQ_languageFor(languages.empty() ? std::string() : languages.front());
    }
    language = *c.language;
  }
  std::string text = value;
  if (auto bundle = TQ_refreshBundle()) {
    if (auto folder = bundle->pathForResource(language, "lproj"))
      text = ns::Bundle::bundleWithPath(*folder)->localizedStringForKey(key, value);
  }
  // The text found so far is passed as the default, so the main bundle's entry wins if it has one
  // and the refresh bundle's text remains otherwise.
  return ns::Bundle::mainBundle()->localizedStringForKey(key, text);
}

void TQ_resetRefreshCaches() {
  auto& c = caches();
  std::lock_guard lock(c.mutex);
  // All three go together, since the arrow comes from the cached bundle and would otherwise
  // outlive a switch of bundles.
  c.bundle.reset();
  c.arrow.reset();
  c.language.reset();
}

}  // namespace TQRefresh
