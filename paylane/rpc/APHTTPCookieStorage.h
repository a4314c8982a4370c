// The RPC client's own in-memory cookie jar: its Cookie header text for a URL, with a plain
// domain-suffix match in which the most specific domain cookie of a name wins. Memory only: no
// persistence, no path, expiry, secure or port rules. Not the platform's shared cookie storage.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Url.h"

// One cookie: equality is name, value and domain.
struct APHTTPCookie {
  std::string name;
  std::string value;
  std::optional<std::string> domain;  // nullopt matches every host

  bool operator==(const APHTTPCookie&) const = default;
  // Its text inside a Cookie header.
  std::string requestHeaderText() const { return name + "=" + value; }
};

class APHTTPCookieStorage {
 public:
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

  static APHTTPCookieStorage& sharedHTTPCookieStorage();

  // Replaces the first equal cookie, or appends.
  void setCookie(const APHTTPCookie& cookie);
  // Both URLs are ignored.
  void setCookies(const std::vector<APHTTPCookie>& cookies, const std::optional<ns::Url>& url,
                  const std::optional<ns::Url>& mainDocumentURL);
  void deleteCookie(const APHTTPCookie& cookie);
  void deleteAllCookies();
  std::size_t indexOfCookie(const APHTTPCookie& cookie) const;
  std::vector<APHTTPCookie> cookies() const;
  // Always nothing: callers use the header text.
  std::optional<std::vector<APHTTPCookie>> cookiesForURL(const std::optional<ns::Url>&) const {
    return std::nullopt;
  }

  // "a=1;b=2;" for the cookies that apply to the URL's host; "" when none; nullopt for no URL.
  std::optional<std::string> httpCookieHeaderStrForUrl(const std::optional<ns::Url>& url) const;
  // Adds `cookie` to `selection` unless a more specific domain cookie of its name is already
  // there; removes the less specific ones it outranks.
  static void tryToAddCookie(const APHTTPCookie& cookie, std::vector<APHTTPCookie>& selection);

  void lock() const { locker_.lock(); }
  void unlock() const { locker_.unlock(); }

 private:
  mutable std::recursive_mutex locker_;
  std::vector<APHTTPCookie> cookies_;
};
