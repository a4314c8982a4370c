// Cookies with hostile names, values, domains and paths (as pages and servers hand them over):
// the shared jar either keeps a cookie exactly as set or refuses it, never a different or an
// extra cookie; the RPC client's jar builds its Cookie header for any URL without a crash.
// Input: name, value, domain, path and a URL, one per line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "paylane/rpc/APHTTPCookieStorage.h"
#include "platform/foundation/Url.h"
#include "platform/net/UrlTransport.h"

namespace {

std::vector<std::string> lines(std::string_view text, std::size_t count) {
  std::vector<std::string> out;
  while (out.size() + 1 < count) {
    auto cut = text.find('\n');
    if (cut == std::string_view::npos) break;
    out.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut + 1);
  }
  out.emplace_back(text);
  out.resize(count);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto f = lines(std::string_view(reinterpret_cast<const char*>(data), size), 5);
  ns::HttpCookie cookie;
  cookie.name = f[0];
  cookie.value = f[1];
  cookie.domain = f[2];
  cookie.path = f[3].empty() ? "/" : f[3];
  cookie.secure = size % 2 == 1;
  cookie.expiresDate = size % 3 == 0 ? 0 : 4102444800;  // 2100: not expired

  auto& jar = ns::UrlTransport::shared();
  jar.deleteAllCookies();
  jar.setCookie(cookie);
  auto kept = jar.cookies();
  if (kept.size() > 1) std::abort();  // one cookie set, several read back
  if (kept.size() == 1) {
    const auto& back = kept[0];
    // A path that does not start with "/" is no path: the jar takes the default one. Leading
    // dots of a domain only say "and subdomains": the jar keeps at most one.
    bool pathKept = back.path == cookie.path || cookie.path[0] != '/';
    auto bare = [](const std::string& domain) {
      return domain.substr(domain.find_first_not_of('.'));
    };
    bool domainKept = cookie.domain.find_first_not_of('.') != std::string::npos &&
                      bare(back.domain) == bare(cookie.domain);
    if (back.name != cookie.name || back.value != cookie.value || !domainKept || !pathKept ||
        back.secure != cookie.secure) {
      std::abort();  // a different cookie than the one set
    }
  }
  jar.deleteAllCookies();

  auto& rpcJar = APHTTPCookieStorage::sharedHTTPCookieStorage();
  rpcJar.deleteAllCookies();
  std::optional<std::string> domain;
  if (!f[2].empty()) domain = f[2];
  rpcJar.setCookie({f[0], f[1], domain});
  rpcJar.setCookie({f[0], f[3], std::nullopt});
  rpcJar.setCookie({f[1], f[0], f[3]});
  (void)rpcJar.httpCookieHeaderStrForUrl(ns::Url::URLWithString(f[4]));
  rpcJar.deleteAllCookies();
  return 0;
}
