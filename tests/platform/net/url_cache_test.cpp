#include "platform/net/UrlCache.h"

#include <gtest/gtest.h>

namespace {

ns::CachedUrlResponsePtr entry(const std::string& url, std::size_t size) {
  auto response = std::make_shared<ns::HttpUrlResponse>(*ns::Url::URLWithString(url), 200, ns::HttpHeaders());
  return std::make_shared<ns::CachedUrlResponse>(response, ns::Data(size, 1));
}

ns::UrlRequest get(const std::string& url) { return ns::UrlRequest::requestWithURL(url); }

TEST(UrlCache, KeepsGetResponsesWithinTheMemoryCapacity) {
  ns::UrlCache cache(2000, 10000, "cache-dir");
  EXPECT_EQ(cache.diskPath(), "cache-dir");
  cache.storeCachedResponse(entry("http://h/a", 90), get("http://h/a"));
  cache.storeCachedResponse(entry("http://h/b", 90), get("http://h/b#part"));
  EXPECT_EQ(cache.currentMemoryUsage(), 180u);
  EXPECT_TRUE(cache.cachedResponseForRequest(get("http://h/b")));  // fragments do not count

  ns::UrlRequest post = get("http://h/c");
  post.setHTTPMethod("POST");
  cache.storeCachedResponse(entry("http://h/c", 10), post);
  EXPECT_FALSE(cache.cachedResponseForRequest(get("http://h/c")));
  cache.storeCachedResponse(entry("http://h/big", 101), get("http://h/big"));  // over 1/20
  EXPECT_FALSE(cache.cachedResponseForRequest(get("http://h/big")));
  auto refused = std::make_shared<ns::CachedUrlResponse>(entry("http://h/n", 1)->response(), ns::Data(1),
                                                         ns::UrlCacheStoragePolicy::NotAllowed);
  cache.storeCachedResponse(refused, get("http://h/n"));
  EXPECT_FALSE(cache.cachedResponseForRequest(get("http://h/n")));

  // Shrinking evicts the least recently used first: "a" was not read since it was stored.
  cache.setMemoryCapacity(100);
  EXPECT_FALSE(cache.cachedResponseForRequest(get("http://h/a")));
  EXPECT_TRUE(cache.cachedResponseForRequest(get("http://h/b")));
  cache.removeAllCachedResponses();
  EXPECT_EQ(cache.currentMemoryUsage(), 0u);
}

}  // namespace
