// The refresh controls' resource bundle ("TQRefresh.bundle", inside the SDK bundle when there is
// one), their arrow image and their localised texts. Each is looked up once per process.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/uikit/Image.h"

namespace TQRefresh {

// nullptr when the bundle cannot be found.
std::shared_ptr<ns::Bundle> TQ_refreshBundle();
// "arrow@2x.png" of the refresh bundle as a template image; nullptr when missing.
ui::ImagePtr TQ_arrowImage();
// The text for `key` in the device language's folder of the refresh bundle (default `value`),
// which the main bundle may override under the same key.
std::string TQ_localizedStringForKey(const std::string& key);
std::string TQ_localizedStringForKey(const std::string& key, const std::string& value);

// The language folder ("en", "zh-Hans" or "zh-Hant") used for a preferred language.
std::string TQ_languageFor(const std::string& preferredLanguage);

// Forgets the cached bundle, image and language, for tests that switch bundles or languages.
void TQ_resetRefreshCaches();

}  // namespace TQRefresh
