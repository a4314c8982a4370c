/*
 * Holds cookies in one vector and turns those matching a host into header text.
 * httpCookieHeaderStrForUrl filters by domain, then hands each match to tryToAddCookie, which
 * settles rivals of the same name before the text is joined. The mutex is recursive because
 * methods call one another while holding it.
 */
#include "paylane/rpc/APHTTPCookieStorage.h"

#include <algorithm>

namespace {

bool startsWithDot(const std::optional<std::string>& domain) {
  return domain && !domain->empty() && (*domain)[0] == '.';
}

bool endsWith(const std::string& text, const std::string& suffix) {
  // The size test comes first: for a suffix longer than the text the subtraction would wrap.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

APHTTPCookieStorage& APHTTPCookieStorage::sharedHTTPCookieStorage() {
  static auto* jar = new APHTTPCookieStorage();  // lives for the process
  return *jar;
}

void APHTTPCookieStorage::setCookie(const APHTTPCookie& cookie) {
  std::lock_guard lock(locker_);
  std::size_t index = indexOfCookie(cookie);
  if (index != kNotFound) cookies_[index] = cookie;
  else cookies_.push_back(cookie);
}

void APHTTPCookieStorage::setCookies(const std::vector<APHTTPCookie>& cookies, const std::optional<ns::Url>&,
                                     const std::optional<ns::Url>&) {
  // Held for the whole batch, so no other thread sees half of it; setCookie locks again on this
  // thread.
  std::lock_guard lock(locker_);
  for (const auto& cookie : cookies) setCookie(cookie);
}

void APHTTPCookieStorage::deleteCookie(const APHTTPCookie& cookie) {
  std::lock_guard lock(locker_);
  std::erase(cookies_, cookie);
}

void APHTTPCookieStorage::deleteAllCookies() {
  std::lock_guard lock(locker_);
  cookies_.clear();
}

std::size_t APHTTPCookieStorage::indexOfCookie(const APHTTPCookie& cookie) const {
  std::lock_guard lock(locker_);
  auto it = std::find(cookies_.begin(), cookies_.end(), cookie);
  return it == cookies_.end() ? kNotFound : static_cast<std::size_t>(it - cookies_.begin());
}

std::vector<APHTTPCookie> APHTTPCookieStorage::cookies() const {
  std::lock_guard lock(locker_);
  return cookies_;
}

std::optional<std::string> APHTTPCookieStorage::httpCookieHeaderStrForUrl(const std::optional<ns::Url>& url) const {
  if (!url) return std::nullopt;
  std::lock_guard lock(locker_);
  const std::string host = url->host();
  std::vector<APHTTPCookie> selection;
  for (const auto& cookie : cookies_) {
    // For host "m.shop.test", ".shop.test" matches as a suffix while "shop.test" does not, since a
    // domain without a leading dot must equal the host.
    bool candidate = !cookie.domain || (!startsWithDot(cookie.domain) && *cookie.domain == host) ||
                     (startsWithDot(cookie.domain) && endsWith(host, *cookie.domain));
    if (candidate) tryToAddCookie(cookie, selection);
  }
  std::string header;
  for (const auto& cookie : selection) header += cookie.requestHeaderText() + ";";
  return header;
}

void APHTTPCookieStorage::tryToAddCookie(const APHTTPCookie& cookie, std::vector<APHTTPCookie>& selection) {
  if (!startsWithDot(cookie.domain)) {
    selection.push_back(cookie);
    return;
  }
  bool blocked = false;
  for (auto it = selection.begin(); it != selection.end();) {
    if (it->name == cookie.name && startsWithDot(it->domain)) {
      // With ".shop.test" selected, ".m.shop.test" removes it and takes its place; an equal domain
      // is replaced too, so the later cookie wins.
      if (*cookie.domain == *it->domain || endsWith(*cookie.domain, *it->domain)) {
        it = selection.erase(it);
        continue;
      }
      // The reverse order: ".shop.test" arriving after ".m.shop.test" is left out.
      if (endsWith(*it->domain, *cookie.domain)) blocked = true;
    }
    ++it;
  }
  if (!blocked) selection.push_back(cookie);
}
