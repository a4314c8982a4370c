#include "testing/FakeServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <type_traits>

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

constexpr const char* kNoContentType = "X-Fake-Server-No-Content-Type";

bool waitFor(int fd, short events, int milliseconds) {
  pollfd p{fd, events, 0};
  int n;
  do {
    n = ::poll(&p, 1, milliseconds);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

}  // namespace

// The connections a server's workers hold, and what the test set for them. A socket is in the
// set from the moment its worker takes it until just before that worker closes it, both under
// the lock: stop() only ever cuts a descriptor that is still a connection's own, never a number
// that another thread has since been given.
class FakeServerConnections {
 public:
  // False once the server stops: the caller closes the socket without serving it.
  bool take(int fd) {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    open_.insert(fd);
    return true;
  }

  void close(int fd) {
    std::lock_guard lock(mutex_);
    open_.erase(fd);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }

  // Ends every connection at once: a worker waiting on one wakes (an idle keep-alive connection
  // would otherwise hold its worker for the keep-alive timeout), and the peer sees the close.
  void cutAll() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }

  std::atomic<std::size_t> keepAliveMaxCount{100};
  bool recordRawHeads = false;  // set before the server starts

 private:
  std::mutex mutex_;
  std::set<int> open_;
  bool stopped_ = false;
};

namespace {

// One connection's bytes for the parser, over the socket itself or over TLS on it. When asked,
// it keeps what the parser read, so the request head can be recorded as it came over the wire
// (the parser drops fields with empty values and merges nothing back).
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int fd, SSL* ssl, int readTimeoutMs, int writeTimeoutMs, bool record)
      : fd_(fd),
        ssl_(ssl),
        readTimeoutMs_(readTimeoutMs),
        writeTimeoutMs_(writeTimeoutMs),
        record_(record) {}

  bool recording() const { return record_; }
  // Bytes that arrived and are not yet read (ours, or TLS records already decrypted).
  bool hasBuffered() const { return pos_ < len_ || (ssl_ && SSL_pending(ssl_) > 0); }
  bool is_readable() const override {
    return hasBuffered() || waitFor(fd_, POLLIN, readTimeoutMs_);
  }
  bool is_writable() const override { return waitFor(fd_, POLLOUT, writeTimeoutMs_); }
  ssize_t read(char* ptr, size_t size) override {
    if (pos_ == len_) {
      if (!is_readable()) return -1;
      ssize_t n = fill();
      if (n <= 0) return n;
      pos_ = 0;
      len_ = static_cast<size_t>(n);
    }
    size_t n = std::min(size, len_ - pos_);
    std::memcpy(ptr, buffer_ + pos_, n);
    if (record_) raw.append(buffer_ + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (size == 0) return 0;
    if (!is_writable()) return -1;
    if (ssl_) {
      int n = tlsCall([&] { return SSL_write(ssl_, ptr, static_cast<int>(size)); });
      return n > 0 ? n : -1;
    }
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
  ssize_t fill() {
    if (ssl_) {
      int n = tlsCall([&] { return SSL_read(ssl_, buffer_, sizeof buffer_); });
      if (n > 0) return n;
      return SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    ssize_t n;
    do {
      n = ::recv(fd_, buffer_, sizeof buffer_, 0);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  // Repeats a TLS read or write that must wait for the socket, within the timeouts.
  template <class Call>
  int tlsCall(Call call) {
    for (;;) {
      int n = call();
      if (n > 0) return n;
      switch (SSL_get_error(ssl_, n)) {
        case SSL_ERROR_WANT_READ:
          if (waitFor(fd_, POLLIN, readTimeoutMs_)) continue;
          return -1;
        case SSL_ERROR_WANT_WRITE:
          if (waitFor(fd_, POLLOUT, writeTimeoutMs_)) continue;
          return -1;
        default:
          return n;
      }
    }
  }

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
  SSL* ssl_;
  int readTimeoutMs_, writeTimeoutMs_;
  bool record_;
  char buffer_[4096];
  size_t pos_ = 0, len_ = 0;
};

// The connection the current worker serves: a handler's faults act on it.
thread_local ConnectionStream* tConnection = nullptr;

// OpenSSL writes to the socket with write(2), so a reply written after the peer left (or after a
// scripted cut) would raise SIGPIPE and end the program. The worker holds the signal back while
// it serves a TLS connection and drops the ones that came.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  ~SigpipeHeld() {
    timespec now{};
    while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t pipe_, before_;
};

// The TLS handshake on an accepted socket, bounded by the read and write timeouts; nullptr when
// it fails.
SSL* acceptTls(SSL_CTX* ctx, int fd, int readTimeoutMs, int writeTimeoutMs) {
  SSL* ssl = SSL_new(ctx);
  if (!ssl) return nullptr;
  if (SSL_set_fd(ssl, fd) == 1) {  // the socket stays ours to close
    for (;;) {
      int n = SSL_accept(ssl);
      if (n == 1) return ssl;
      int error = SSL_get_error(ssl, n);
      if (error == SSL_ERROR_WANT_READ && waitFor(fd, POLLIN, readTimeoutMs)) continue;
      if (error == SSL_ERROR_WANT_WRITE && waitFor(fd, POLLOUT, writeTimeoutMs)) continue;
      break;
    }
  }
  SSL_free(ssl);
  return nullptr;
}

void setTimeout(int fd, int option, int milliseconds) {
  timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// The library accepts the connections; each is then served by this loop of ours instead of the
// library's own, so the socket is ours from the moment it is accepted until we close it: a
// handler's raw reply or cut goes to its own connection (the library does not show handlers the
// socket), and stop() can end idle keep-alive connections at once. Otherwise the library's
// keep-alive rules (request count, idle timeout, stop).
template <class Base>
class ConnectionServer : public Base {
 public:
  using Base::Base;
  FakeServerConnections* connections = nullptr;  // set before the server starts

 private:
  bool process_and_close_socket(socket_t sock) override {
    if (!connections->take(sock)) {
      ::close(sock);
      return false;
    }
    const int readMs =
        static_cast<int>(this->read_timeout_sec_ * 1000 + this->read_timeout_usec_ / 1000);
    const int writeMs =
        static_cast<int>(this->write_timeout_sec_ * 1000 + this->write_timeout_usec_ / 1000);
    bool ok = false;
    if constexpr (std::is_base_of_v<httplib::SSLServer, Base>) {
      SigpipeHeld held;
      // A TLS read or write blocks until a whole record has passed: bound it too.
      setTimeout(sock, SO_RCVTIMEO, readMs);
      setTimeout(sock, SO_SNDTIMEO, writeMs);
      if (SSL* ssl = acceptTls(this->ssl_context(), sock, readMs, writeMs)) {
        ok = serve(sock, ssl, readMs, writeMs);
        if (ok) SSL_shutdown(ssl);
        SSL_free(ssl);
      }
    } else {
      ok = serve(sock, nullptr, readMs, writeMs);
    }
    connections->close(sock);
    return ok;
  }

  bool serve(int sock, SSL* ssl, int readMs, int writeMs) {
    ConnectionStream stream(sock, ssl, readMs, writeMs, connections->recordRawHeads);
    tConnection = &stream;
    const std::function<void(httplib::Request&)> setup = [ssl](httplib::Request& req) {
      req.ssl = ssl;
    };
    bool ok = false;
    for (size_t left = connections->keepAliveMaxCount; left > 0 && waitForRequest(stream, sock);
         --left) {
      bool closed = false;
      ok = this->process_request(stream, left == 1, closed, setup);
      if (!ok || closed) break;
    }
    tConnection = nullptr;
    return ok;
  }

  // Until the next request starts, the idle timeout passes or the server stops.
  bool waitForRequest(const ConnectionStream& stream, int sock) const {
    if (stream.hasBuffered()) return true;
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::seconds(this->keep_alive_timeout_sec_);
    while (this->svr_sock_ != INVALID_SOCKET && std::chrono::steady_clock::now() < limit) {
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
  FakeServerConnections connections;  // outlives the server's workers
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
    if (tConnection && tConnection->recording()) {
      // The parser has read this request's head and body: keep the head, start afresh.
      std::string& raw = tConnection->raw;
      auto end = raw.find("\r\n\r\n");
      record.rawHead = raw.substr(0, end == std::string::npos ? std::string::npos : end);
      raw.clear();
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
    // The cut and the raw bytes go on this request's own connection; the worker closes it once
    // the handler returns (the library's reply then fails to go out).
    const int fd = tConnection ? tConnection->socket() : -1;
    if (dropConnection || reply.close == Reply::Close::BeforeHeaders) {
      if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
      return;
    }
    if (reply.raw) {
      const std::string& bytes = *reply.raw;
      for (std::size_t sent = 0; fd >= 0 && sent < bytes.size();) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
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
    auto server = std::make_unique<ConnectionServer<httplib::SSLServer>>([chain](SSL_CTX& ctx) {
      if (SSL_CTX_use_certificate(&ctx, chain[0].cert.get()) != 1) return false;
      if (SSL_CTX_use_PrivateKey(&ctx, chain[0].key.get()) != 1) return false;
      for (size_t i = 1; i < chain.size(); ++i) {
        if (SSL_CTX_add1_chain_cert(&ctx, chain[i].cert.get()) != 1) return false;
      }
      return true;
    });
    server->connections = &impl_->connections;
    impl_->server = std::move(server);
  } else {
    auto server = std::make_unique<ConnectionServer<httplib::Server>>();
    server->connections = &impl_->connections;
    impl_->server = std::move(server);
  }
  impl_->connections.recordRawHeads = recordRawHeads;
  httplib::Server& s = *impl_->server;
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
  impl_->connections.cutAll();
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
  impl_->connections.keepAliveMaxCount = count;
}

void FakeServer::closeNextReusedConnection() {
  std::lock_guard lock(impl_->mutex);
  impl_->closeNextReused = true;
}

}  // namespace testkit
