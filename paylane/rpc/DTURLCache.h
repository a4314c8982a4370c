// The RPC client's reply cache: a reply is remembered only when the gateway's "ETag" header is the
// quoted MD5 of its exact body, keyed by the MD5 of the request body (never by URL or headers),
// so that the same request can carry "If-None-Match" and a 304 is answered from here. Entries
// live in memory and in the folder "RPC.db" under the app's Caches; both are bounded. Not the
// process-wide URL cache: only the RPC operations consult it.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/net/UrlRequest.h"
#include "platform/net/UrlResponse.h"

struct DTCachedURLResponse {
  ns::UrlResponsePtr response;
  ns::Data data;
};

class DTURLCache {
 public:
  static constexpr std::size_t kMemoryCapacity = 5242880;
  static constexpr std::size_t kDiskCapacity = 52428800;

  DTURLCache(std::size_t memoryCapacity, std::size_t diskCapacity, std::string diskPath);
  static DTURLCache& sharedCache();
  static std::string diskPath() { return "RPC.db"; }

  // "\"<md5 hex of data>\"" (34 characters).
  static std::string CalculateETag(const ns::Data& data);
  // The entry's response is HTTP and its "ETag" equals the ETag of its data.
  static bool hasETagInResponse(const DTCachedURLResponse& cached);
  // The request the entry of `request` is kept under: a fixed URL ending in "#<md5 of body>".
  static ns::UrlRequest synthesisRequest(const ns::UrlRequest& request);

  std::optional<DTCachedURLResponse> cachedResponseForRequest(const ns::UrlRequest& request);
  // Kept only when hasETagInResponse holds.
  void storeCachedResponse(const DTCachedURLResponse& cached, const ns::UrlRequest& request);
  // The ETag of the entry of `request`, when there is one with an HTTP response.
  std::optional<std::string> ETagForRequest(const ns::UrlRequest& request);
  void removeAllCachedResponses();

 private:
  static std::string keyOf(const ns::UrlRequest& request);
  std::string folder() const;
  std::optional<DTCachedURLResponse> readDisk(const std::string& key) const;
  void writeDisk(const std::string& key, const DTCachedURLResponse& cached);
  void keepInMemory(const std::string& key, const DTCachedURLResponse& cached);

  std::mutex mutex_;
  std::size_t memoryCapacity_;
  std::size_t diskCapacity_;
  std::string diskPath_;
  std::map<std::string, DTCachedURLResponse> memory_;
  std::deque<std::string> order_;  // oldest first
  std::size_t memoryUsage_ = 0;
};
