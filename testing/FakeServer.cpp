#include "testing/FakeServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "platform/foundation/TextUtils.h"
#include "testing/TestPki.h"

namespace testkit {
namespace {

std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Calls fn(fd) for every connected socket of this process whose local end is 127.0.0.1:port and,
// when remotePort >= 0, whose peer has that port. httplib hides the accepted sockets from handlers;
// this is how the server closes a connection abruptly.
template <class Fn>
void forEachServerSocket(int port, int remotePort, Fn fn) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == dirfd(dir)) continue;
    sockaddr_in local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLen) != 0)
      continue;
    if (local.sin_family != AF_INET || ntohs(local.sin_port) != port) continue;
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
      continue;
    if (remotePort >= 0 && ntohs(peer.sin_port) != remotePort) continue;
    fn(static_cast<int>(fd));
  }
  closedir(dir);
}

constexpr const char* kNoContentType = "X-Fake-Server-No-Content-Type";

// The bytes the parser has taken from the current connection since its last request was handled
// (set on the connection's worker thread while a recording server serves it).
thread_local std::string* tRawBytes = nullptr;

bool waitFor(int fd, short events, int milliseconds) {
  pollfd p{fd, events, 0};
  int n;
  do {
    n = ::poll(&p, 1, milliseconds);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

// A socket stream that keeps what the parser read, so the request head can be recorded as it came
// over the wire (the parser drops fields with empty values and merges nothing back).
class RecordingStream : public httplib::Stream {
 public:
  RecordingStream(int fd, int readTimeoutMs, int writeTimeoutMs)
      : fd_(fd), readTimeoutMs_(readTimeoutMs), writeTimeoutMs_(writeTimeoutMs) {}

  bool hasBuffered() const { return pos_ < len_; }
  bool is_readable() const override {
    return hasBuffered() || waitFor(fd_, POLLIN, readTimeoutMs_);
  }
  bool is_writable() const override { return waitFor(fd_, POLLOUT, writeTimeoutMs_); }
  ssize_t read(char* ptr, size_t size) override {
    if (!hasBuffered()) {
      if (!waitFor(fd_, POLLIN, readTimeoutMs_)) return -1;
      ssize_t n;
      do {
        n = ::recv(fd_, buffer_, sizeof buffer_, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      pos_ = 0;
      len_ = static_cast<size_t>(n);
    }
    size_t n = std::min(size, len_ - pos_);
    std::memcpy(ptr, buffer_ + pos_, n);
    raw.append(buffer_ + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do {
      n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    address(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    address(::getsockname, ip, port);
  }
  socket_t socket() const override { return fd_; }

  std::string raw;

 private:
  void address(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (get(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0 || a.sin_family != AF_INET) return;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(a.sin_port);
  }

  int fd_;
  int readTimeoutMs_, writeTimeoutMs_;
  char buffer_[4096];
  size_t pos_ = 0, len_ = 0;
};

// A plain server whose connections go through RecordingStream; otherwise the library's own
// keep-alive loop (request count, idle timeout, stop).
class RecordingServer : public httplib::Server {
 private:
  bool process_and_close_socket(socket_t sock) override {
    RecordingStream stream(
        sock, static_cast<int>(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000),
        static_cast<int>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
    tRawBytes = &stream.raw;
    bool ok = false;
    for (size_t left = keep_alive_max_count_; left > 0 && waitForRequest(stream, sock); --left) {
      bool closed = false;
      ok = process_request(stream, left == 1, closed, nullptr);
      if (!ok || closed) break;
    }
    tRawBytes = nullptr;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }

  // Until the next request starts, the idle timeout passes or the server stops.
  bool waitForRequest(const RecordingStream& stream, int sock) const {
    if (stream.hasBuffered()) return true;
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (svr_sock_ != INVALID_SOCKET && std::chrono::steady_clock::now() < limit) {
      if (waitFor(sock, POLLIN, 10)) return true;
    }
    return false;
  }
};

// The server's listening socket, which the library keeps to itself.
struct ListeningSocket : httplib::Server {
  static int of(httplib::Server& server) { return server.*(&ListeningSocket::svr_sock_); }
};

const PkiItem* leafFor(FakeServer::Tls tls) {
  const TestPki& pki = TestPki::shared();
  switch (tls) {
    case FakeServer::Tls::Good: return &pki.leaf;
    case FakeServer::Tls::WrongHost: return &pki.wrongHost;
    case FakeServer::Tls::SelfSigned: return &pki.selfSigned;
    case FakeServer::Tls::Expired: return &pki.expired;
    case FakeServer::Tls::None: break;
  }
  return nullptr;
}

}  // namespace

std::string headerValue(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (ns::text::equalsIgnoringAsciiCase(key, name)) return value;
  }
  return {};
}

bool hasHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (ns::text::equalsIgnoringAsciiCase(header.first, name)) return true;
  }
  return false;
}

std::string gzipBytes(std::string_view bytes) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, bytes.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

Reply Reply::text(std::string body, std::string contentType, int status) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  if (!contentType.empty()) r.header("Content-Type", std::move(contentType));
  return r;
}

Reply Reply::json(std::string body, int status) {
  return text(std::move(body), "application/json", status);
}

Reply Reply::redirect(int status, std::string location) {
  Reply r;
  r.status = status;
  r.header("Location", std::move(location));
  return r;
}

Reply Reply::rawBytes(std::string bytes) {
  Reply r;
  r.raw = std::move(bytes);
  return r;
}

Reply Reply::gzip(std::string_view body, bool withContentEncoding, std::string contentType) {
  Reply r = text(gzipBytes(body), std::move(contentType));
  if (withContentEncoding) r.header("Content-Encoding", "gzip");
  return r;
}

struct FakeServer::Impl {
  Tls tls = Tls::None;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool stopping = false;
  std::vector<RecordedRequest> log;
  std::map<std::pair<std::string, std::string>, Handler> routes;
  ReplyFilter filter;
  std::set<int> seenPorts;  // client ports of the connections that brought a request
  bool closeNextReused = false;

  // Waits d unless the server stops first; false when stopping.
  bool pause(std::chrono::milliseconds d) {
    if (d.count() <= 0) return true;
    std::unique_lock lock(mutex);
    changed.wait_for(lock, d, [&] { return stopping; });
    return !stopping;
  }

  Handler find(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex);
    auto it = routes.find({method, path});
    if (it == routes.end()) it = routes.find({"*", path});
    return it == routes.end() ? Handler() : it->second;
  }

  static Reply echo(const RecordedRequest& r) {
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] : r.headers) headers.push_back({name, value});
    nlohmann::json j = {{"method", r.method}, {"target", r.target}, {"path", r.path},
                        {"query", r.query},   {"headers", headers},  {"body", base64(r.body)},
                        {"length", r.body.size()}};
    return Reply::json(j.dump());
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest record;
    record.method = req.method;
    record.target = req.target;
    auto q = req.target.find('?');
    record.path = req.path;
    if (q != std::string::npos) record.query = req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) {
      // httplib adds these two of its own; they were not on the wire.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
          name == "LOCAL_PORT")
        continue;
      record.headers.emplace_back(name, value);
    }
    record.body = req.body;
    record.tls = tls != Tls::None;
    record.remotePort = req.remote_port;
    if (tRawBytes) {
      // The parser has read this request's head and body: keep the head, start afresh.
      auto end = tRawBytes->find("\r\n\r\n");
      record.rawHead = tRawBytes->substr(0, end == std::string::npos ? std::string::npos : end);
      tRawBytes->clear();
    }
    bool dropConnection = false;
    {
      std::lock_guard lock(mutex);
      record.reusedConnection = !seenPorts.insert(req.remote_port).second;
      if (closeNextReused && record.reusedConnection) {
        closeNextReused = false;
        dropConnection = true;
      }
      log.push_back(record);
    }
    changed.notify_all();

    // The reply must be exactly what the script says: stop httplib from compressing it on its
    // own. The request object is not const in httplib; only the handler's view of it is.
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");

    Reply reply;
    if (Handler h = find(record.method, record.path)) {
      reply = h(record);
    } else if (record.path == "/echo") {
      reply = echo(record);
    } else {
      reply = Reply::text("not found", "text/plain", 404);
    }
    ReplyFilter filtered;
    {
      std::lock_guard lock(mutex);
      filtered = filter;
    }
    if (filtered) reply = filtered(record, std::move(reply));

    if (!pause(reply.delay)) return;
    if (dropConnection || reply.close == Reply::Close::BeforeHeaders) {
      forEachServerSocket(port, req.remote_port, [](int fd) { ::shutdown(fd, SHUT_RDWR); });
      return;
    }
    if (reply.raw) {
      const std::string& bytes = *reply.raw;
      forEachServerSocket(port, req.remote_port, [&bytes](int fd) {
        for (std::size_t sent = 0; sent < bytes.size();) {
          ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          sent += static_cast<std::size_t>(n);
        }
        ::shutdown(fd, SHUT_RDWR);
      });
      return;
    }

    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    bool scriptedType = hasHeader(reply.headers, "Content-Type");
    bool streamed = reply.chunked || reply.close == Reply::Close::MidBody ||
                    reply.bodyDelay.count() > 0 || reply.chunkSize > 0;
    // httplib gives every body a default Content-Type; the post-routing hook takes it out again.
    if (!scriptedType) res.set_header(kNoContentType, "1");
    if (!streamed) {
      res.body = reply.body;
    } else {
      auto body = std::make_shared<std::string>(std::move(reply.body));
      size_t half = body->size() / 2;
      auto chunk = [this, body, half, reply](size_t offset, httplib::DataSink& sink) {
        if (offset >= body->size()) {
          if (reply.chunked) sink.done();
          return true;
        }
        if (reply.chunkSize > 0) {
          size_t index = offset / reply.chunkSize;
          if (index > 0 && reply.beforeChunk && !reply.beforeChunk(index)) return false;
          size_t end = std::min(body->size(), (index + 1) * reply.chunkSize);
          return sink.write(body->data() + offset, end - offset);
        }
        if (offset == half && offset > 0) {
          if (!pause(reply.bodyDelay)) return false;
          if (reply.close == Reply::Close::MidBody) return false;
        }
        size_t end = offset < half ? half : body->size();
        return sink.write(body->data() + offset, end - offset);
      };
      if (reply.chunked) {
        res.set_chunked_content_provider("", chunk);
      } else {
        res.set_content_provider(
            body->size(), "",
            [chunk](size_t offset, size_t, httplib::DataSink& sink) { return chunk(offset, sink); });
      }
    }
  }
};

FakeServer::FakeServer(Tls tls, bool recordRawHeads, std::size_t workerThreads)
    : impl_(std::make_unique<Impl>()) {
  impl_->tls = tls;
  if (const PkiItem* leaf = leafFor(tls)) {
    std::vector<PkiItem> chain = TestPki::shared().chainFor(*leaf);
    impl_->server = std::make_unique<httplib::SSLServer>([chain](SSL_CTX& ctx) {
      if (SSL_CTX_use_certificate(&ctx, chain[0].cert.get()) != 1) return false;
      if (SSL_CTX_use_PrivateKey(&ctx, chain[0].key.get()) != 1) return false;
      for (size_t i = 1; i < chain.size(); ++i) {
        if (SSL_CTX_add1_chain_cert(&ctx, chain[i].cert.get()) != 1) return false;
      }
      return true;
    });
  } else if (recordRawHeads) {
    impl_->server = std::make_unique<RecordingServer>();
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  httplib::Server& s = *impl_->server;
  s.set_keep_alive_max_count(100);
  s.set_keep_alive_timeout(5);
  s.set_tcp_nodelay(true);
  if (workerThreads > 0) {
    s.new_task_queue = [workerThreads] { return new httplib::ThreadPool(workerThreads); };
  }
  auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
    impl->handle(req, res);
  };
  s.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.has_header(kNoContentType)) {
      res.headers.erase(kNoContentType);
      res.headers.erase("Content-Type");
    }
  });
  s.Get(".*", handler);
  s.Post(".*", handler);
  s.Put(".*", handler);
  s.Patch(".*", handler);
  s.Delete(".*", handler);
  s.Options(".*", handler);
  impl_->port = s.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("FakeServer: cannot bind to 127.0.0.1");
  // The library listens with a backlog of 5: a client that opens many connections at once (16
  // loads in flight) would lose connects to the full queue and retry them a second later.
  ::listen(ListeningSocket::of(s), 128);
  impl_->thread = std::thread([&s] { s.listen_after_bind(); });
  // stop() before the loop runs would be lost, and the join would never return.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!s.is_running() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FakeServer::~FakeServer() { stop(); }

void FakeServer::stop() {
  if (!impl_->thread.joinable()) return;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->changed.notify_all();
  impl_->server->stop();
  // Idle keep-alive connections would hold their worker for the keep-alive timeout.
  forEachServerSocket(impl_->port, -1, [](int fd) { ::shutdown(fd, SHUT_RDWR); });
  impl_->thread.join();
}

int FakeServer::port() const { return impl_->port; }
bool FakeServer::isTls() const { return impl_->tls != Tls::None; }

std::string FakeServer::baseUrl() const {
  return std::string(isTls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

std::string FakeServer::url(std::string_view path) const { return baseUrl() + std::string(path); }

std::string FakeServer::localhostUrl(std::string_view path) const {
  return std::string(isTls() ? "https" : "http") + "://localhost:" + std::to_string(port()) +
         std::string(path);
}

void FakeServer::route(std::string method, std::string path, Reply reply) {
  // Shared, so that looking the handler up does not copy the body: a copy of a body of tens of
  // megabytes takes seconds under the thread checker on a busy machine.
  auto shared = std::make_shared<const Reply>(std::move(reply));
  route(std::move(method), std::move(path), [shared](const RecordedRequest&) { return *shared; });
}

void FakeServer::route(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

void FakeServer::setReplyFilter(ReplyFilter filter) {
  std::lock_guard lock(impl_->mutex);
  impl_->filter = std::move(filter);
}

std::vector<RecordedRequest> FakeServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

std::size_t FakeServer::requestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log.size();
}

RecordedRequest FakeServer::lastRequest() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log.empty() ? RecordedRequest{} : impl_->log.back();
}

bool FakeServer::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->log.size() >= n; });
}

void FakeServer::clearLog() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
}

void FakeServer::setKeepAliveMaxCount(std::size_t count) {
  impl_->server->set_keep_alive_max_count(count);
}

void FakeServer::closeNextReusedConnection() {
  std::lock_guard lock(impl_->mutex);
  impl_->closeNextReused = true;
}

}  // namespace testkit
