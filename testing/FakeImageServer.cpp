/*
 * Serves image bytes from a loopback server and lets a test control when the pieces of a body go
 * out. Paced and slow routes carry a hook that waits on one shared gate before a piece is sent;
 * releaseChunks and releaseAll change that gate and wake the hooks. Once opened, the gate stays
 * open, so later paced routes no longer wait.
 */
#include "testing/FakeImageServer.h"

#include <thread>

namespace testkit {

FakeImageServer::FakeImageServer(std::size_t workerThreads)
    : server_(FakeServer::Tls::None, false, workerThreads) {}

FakeImageServer::~FakeImageServer() {
  releaseAll();
  server_.stop();
}

void FakeImageServer::addImage(const std::string& path, const ns::Data& bytes,
                               const std::string& contentType) {
  Reply reply;
  reply.body.assign(bytes.begin(), bytes.end());
  reply.header("Content-Type", contentType);
  server_.route("GET", path, reply);
}

void FakeImageServer::addPacedImage(const std::string& path, const ns::Data& bytes,
                                    std::size_t chunkSize, bool withLength,
                                    const std::string& contentType) {
  Reply reply;
  reply.body.assign(bytes.begin(), bytes.end());
  reply.header("Content-Type", contentType);
  reply.chunked = !withLength;
  reply.chunkSize = chunkSize;
  std::weak_ptr<Gate> weak = gate_;
  reply.beforeChunk = [weak](std::size_t) {
    auto gate = weak.lock();
    if (!gate) return false;
    std::unique_lock lock(gate->mutex);
    // Both counters are running totals, so permits given early are kept: after releaseChunks(2) on
    // a new gate two waits pass, and the third blocks with used 2 and released 2.
    gate->changed.wait(lock, [&] { return gate->open || gate->used < gate->released; });
    if (!gate->open) ++gate->used;
    return true;
  };
  server_.route("GET", path, reply);
}

void FakeImageServer::releaseChunks(std::size_t count) {
  {
    std::lock_guard lock(gate_->mutex);
    gate_->released += count;
  }
  // Slow hooks wait on the same condition and ignore released, so waking just one waiter could
  // pick one of them and leave a paced hook asleep.
  gate_->changed.notify_all();
}

void FakeImageServer::releaseAll() {
  {
    std::lock_guard lock(gate_->mutex);
    gate_->open = true;
  }
  gate_->changed.notify_all();
}

void FakeImageServer::addSlowImage(const std::string& path, const ns::Data& bytes,
                                   std::size_t chunkSize, std::chrono::milliseconds pause,
                                   const std::string& contentType) {
  Reply reply;
  reply.body.assign(bytes.begin(), bytes.end());
  reply.header("Content-Type", contentType);
  reply.chunkSize = chunkSize;
  std::weak_ptr<Gate> weak = gate_;
  reply.beforeChunk = [weak, pause](std::size_t) {
    auto gate = weak.lock();
    if (!gate) return false;
    std::unique_lock lock(gate->mutex);
    // The result is ignored: the piece goes out after the full pause, or at once when the gate is
    // open.
    gate->changed.wait_for(lock, pause, [&] { return gate->open; });
    return true;
  };
  server_.route("GET", path, reply);
}

void FakeImageServer::addStatus(const std::string& path, int status) {
  Reply reply;
  reply.status = status;
  server_.route("GET", path, reply);
}

std::size_t FakeImageServer::requestCount(const std::string& path) const {
  std::size_t n = 0;
  for (const auto& r : server_.requests()) n += r.path == path;
  return n;
}

bool FakeImageServer::waitForRequests(const std::string& path, std::size_t n,
                                      std::chrono::milliseconds timeout) const {
  auto limit = std::chrono::steady_clock::now() + timeout;
  while (requestCount(path) < n) {
    // The count is checked before the clock, so a zero timeout still succeeds when enough requests
    // are in.
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace testkit
