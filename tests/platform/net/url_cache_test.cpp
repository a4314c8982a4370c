/*
 * Checks what the URL cache keeps, what it evicts and what survives on disk. Entries with bodies
 * of known size are stored and looked up by request, and the usage counters are compared with sums
 * of those sizes. A body may take at most a twentieth of a store's capacity, so the capacities are
 * chosen to steer entries into memory, onto disk or nowhere. To test persistence, a first cache is
 * destroyed in an inner scope before a second one opens the same folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/AppHome.h"
#include "platform/net/UrlCache.h"

namespace {

ns::CachedUrlResponsePtr entry(const std::string& url, std::size_t size) {
  auto response = std::make_shared<ns::HttpUrlResponse>(*ns::Url::URLWithString(url), 200, ns::HttpHeaders());
  return std::make_shared<ns::CachedUrlResponse>(response, ns::Data(size, 1));
}

ns::UrlRequest get(const std::string& url) { return ns::UrlRequest::requestWithURL(url); }

TEST(UrlCache, KeepsGetResponsesWithinTheMemoryCapacity) {
  // A twentieth of 2000 is 100, so the 90-byte bodies fit and the 101-byte one does not.
  ns::UrlCache cache(2000, 0, "cache-dir");  // no room on disk: memory alone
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
  // The body is a single byte, so the policy and not the size must be what keeps it out.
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

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the X characters in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "urlcache-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // The error_code overload reports failure without throwing, which matters inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

TEST(UrlCache, AnswersOutliveTheCacheOnDisk) {
  // Declared before the caches, so it is destroyed after them and the folder outlives the open
  // database.
  TempFolder folder;
  const std::string path = folder.path + "/store";
  ns::HttpHeaders headers;
  headers.add("Content-Type", "image/png");
  headers.add("ETag", "\"v1\"");
  auto response = std::make_shared<ns::HttpUrlResponse>(*ns::Url::URLWithString("http://h/a.png"),
                                                        200, headers);
  {
    // Memory accepts bodies up to 100 / 20 = 5 bytes and disk up to 100000 / 20 = 5000. The
    // 300-byte body therefore goes to disk alone, and the larger limit is the one reported as the
    // maximum.
    ns::UrlCache cache(100, 100000, path);
    cache.storeCachedResponse(std::make_shared<ns::CachedUrlResponse>(response, ns::Data(300, 7)),
                              get("http://h/a.png"));  // too big for memory, kept on disk
    cache.storeCachedResponse(
        std::make_shared<ns::CachedUrlResponse>(response, ns::Data(3, 1),
                                                ns::UrlCacheStoragePolicy::AllowedInMemoryOnly),
        get("http://h/memory"));
    EXPECT_EQ(cache.currentMemoryUsage(), 3u);
    EXPECT_EQ(cache.currentDiskUsage(), 300u);
    EXPECT_EQ(cache.maximumCachedBodySize(), 5000u);
  }
  EXPECT_TRUE(std::filesystem::exists(path + "/Cache.db"));

  ns::UrlCache reopened(100, 100000, path);
  auto kept = reopened.cachedResponseForRequest(get("http://h/a.png"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->data(), ns::Data(300, 7));
  auto http = std::dynamic_pointer_cast<const ns::HttpUrlResponse>(kept->response());
  ASSERT_TRUE(http);
  EXPECT_EQ(http->statusCode(), 200);
  EXPECT_EQ(http->URL().absoluteString(), "http://h/a.png");
  EXPECT_EQ(http->valueForHTTPHeaderField("etag"), "\"v1\"");
  EXPECT_EQ(http->MIMEType(), "image/png");
  EXPECT_FALSE(reopened.cachedResponseForRequest(get("http://h/memory")));

  // Least recently used first out when the disk is full; removal reaches the disk.
  for (const char* name : {"b", "c", "d"})
    reopened.storeCachedResponse(entry(std::string("http://h/") + name, 300),
                                 get(std::string("http://h/") + name));
  reopened.cachedResponseForRequest(get("http://h/a.png"));  // now more recent than "b"
  // Four bodies of 300 bytes make 1200, so one has to go. The limit for a single body is now 900 /
  // 20 = 45, yet the stored ones stay: it applies when storing, not to what is already there.
  reopened.setDiskCapacity(900);
  EXPECT_EQ(reopened.currentDiskUsage(), 900u);
  EXPECT_FALSE(reopened.cachedResponseForRequest(get("http://h/b")));
  EXPECT_TRUE(reopened.cachedResponseForRequest(get("http://h/a.png")));
  reopened.removeCachedResponseForRequest(get("http://h/c"));
  EXPECT_FALSE(reopened.cachedResponseForRequest(get("http://h/c")));
  reopened.removeAllCachedResponses();
  EXPECT_EQ(reopened.currentDiskUsage(), 0u);
  EXPECT_FALSE(reopened.cachedResponseForRequest(get("http://h/d")));
}

TEST(UrlCache, RelativePathsLieUnderCachesAndADamagedDatabaseStartsAfresh) {
  TempFolder folder;
  // The home is shared by the program, so the old one is put back at the end.
  auto previous = ns::AppHome::current();
  ns::AppHome::setCurrent(std::make_shared<ns::AppHome>(folder.path));
  const std::string db = ns::AppHome::current()->caches() + "/nsurlcache/Cache.db";
  // The folder has to exist first, because ofstream does not create directories.
  std::filesystem::create_directories(std::filesystem::path(db).parent_path());
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // cache opens it.
  std::ofstream(db) << "this is not a database, not even close to one, and long enough";
  {
    ns::UrlCache cache(1000, 100000, "nsurlcache");
    cache.storeCachedResponse(entry("http://h/x", 50), get("http://h/x"));
    EXPECT_EQ(cache.currentDiskUsage(), 50u);
  }
  // A new cache starts with empty memory, so finding the entry proves that the database was
  // rebuilt and written.
  ns::UrlCache again(1000, 100000, "nsurlcache");
  EXPECT_TRUE(again.cachedResponseForRequest(get("http://h/x")));
  ns::AppHome::setCurrent(previous);
}

}  // namespace
