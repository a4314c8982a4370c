// A loopback image server for the image loader: images at paths, bodies delivered piece by piece
// (paced by the test, with or without a length), status-only answers (404, 304, 500) and a count of
// requests per path, so tests can tell "loaded from cache" from "fetched". Built on FakeServer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Data.h"
#include "testing/FakeServer.h"

namespace testkit {

class FakeImageServer {
 public:
  // `workerThreads` as for FakeServer (0: its default).
  explicit FakeImageServer(std::size_t workerThreads = 0);
  // Opens every paced body first, so no reply stays blocked.
  ~FakeImageServer();
  FakeImageServer(const FakeImageServer&) = delete;
  FakeImageServer& operator=(const FakeImageServer&) = delete;

  FakeServer& server() { return server_; }
  std::string url(const std::string& path) const { return server_.url(path); }

  // 200 with the bytes, Content-Length and the content type.
  void addImage(const std::string& path, const ns::Data& bytes,
                const std::string& contentType = "image/png");
  // The bytes in pieces of `chunkSize`; every piece after the first waits until the test lets it
  // go (releaseChunks). Chunked transfer (no length) unless `withLength`.
  void addPacedImage(const std::string& path, const ns::Data& bytes, std::size_t chunkSize,
                     bool withLength, const std::string& contentType = "image/jpeg");
  // Lets `count` more paced pieces go out (across all paced paths).
  void releaseChunks(std::size_t count);
  void releaseAll();
  // The same bytes in pieces with a real pause between them (for slow, unpaced loads).
  void addSlowImage(const std::string& path, const ns::Data& bytes, std::size_t chunkSize,
                    std::chrono::milliseconds pause, const std::string& contentType = "image/png");
  // A reply with only a status ("404", "304", "500").
  void addStatus(const std::string& path, int status);

  // Requests received for the path so far.
  std::size_t requestCount(const std::string& path) const;
  // Waits (real time, bounded) until the path was asked `n` times.
  bool waitForRequests(const std::string& path, std::size_t n,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t released = 0;  // pieces allowed so far
    std::size_t used = 0;      // pieces sent so far
    bool open = false;
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  FakeServer server_;
};

}  // namespace testkit
