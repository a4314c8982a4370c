// URL texts from pages and servers: parsed alone and against a base, every component read, and
// the text form of a parsed URL parses again to the same URL.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/Url.h"

namespace {

void exercise(const ns::Url& url) {
  (void)url.host();
  (void)url.port();
  (void)url.user();
  (void)url.password();
  (void)url.path();
  (void)url.lastPathComponent();
  (void)url.pathExtension();
  (void)url.isFileURL();
  if (auto items = url.queryItems()) (void)url.URLBySettingQueryItems(*items);
  (void)url.URLByAppendingPathComponent("a b");
  std::string text = url.absoluteString();
  auto again = ns::Url::URLWithString(text);
  if (!again || again->absoluteString() != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  // A newline splits a reference from its base.
  auto cut = all.find('\n');
  std::string_view text = all.substr(0, cut);
  (void)ns::percentDecode(text);
  (void)ns::percentDecodeBytes(text);
  auto url = ns::Url::URLWithString(text);
  if (url) exercise(*url);
  if (cut != std::string_view::npos) {
    auto base = ns::Url::URLWithString(all.substr(cut + 1));
    if (base) {
      exercise(*base);
      if (auto resolved = ns::Url::URLWithString(text, *base)) exercise(*resolved);
    }
  }
  return 0;
}
