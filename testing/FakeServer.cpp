#include "testing/FakeServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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

// A socket listening on 127.0.0.1 and an ephemeral port (set in `port`); -1 when it cannot.
int listenOnLoopback(int backlog, int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

void setTimeout(int fd, int option, int milliseconds) {
  timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// The parser's own timeouts: a read or write that waits longer fails the connection, and a kept
// connection with no new request for this long is closed.
constexpr int kReadTimeoutMs = 5000;
constexpr int kWriteTimeoutMs = 5000;
constexpr int kKeepAliveTimeoutMs = 5000;

// The library's parser and router over connections that we accept and serve ourselves: each
// socket is ours from accept to close, so a handler's raw reply or cut goes to its own connection
// (the library does not show handlers the socket), and stop() can end idle keep-alive
// connections at once. Otherwise the library's keep-alive rules (request count, idle timeout).
template <class Base>
class ConnectionServer : public Base {
 public:
  using Base::Base;
  FakeServerConnections* connections = nullptr;  // set before the server starts

  void serve(int sock) {
    if (!connections->take(sock)) {
      ::close(sock);
      return;
    }
    if constexpr (std::is_base_of_v<httplib::SSLServer, Base>) {
      SigpipeHeld held;
      // A TLS read or write blocks until a whole record has passed: bound it too.
      setTimeout(sock, SO_RCVTIMEO, kReadTimeoutMs);
      setTimeout(sock, SO_SNDTIMEO, kWriteTimeoutMs);
      if (SSL* ssl = acceptTls(this->ssl_context(), sock, kReadTimeoutMs, kWriteTimeoutMs)) {
        if (serveRequests(sock, ssl)) SSL_shutdown(ssl);
        SSL_free(ssl);
      }
    } else {
      serveRequests(sock, nullptr);
    }
    connections->close(sock);
  }

 private:
  // True when the connection ended in order (its last request answered, or idle).
  bool serveRequests(int sock, SSL* ssl) {
    ConnectionStream stream(sock, ssl, kReadTimeoutMs, kWriteTimeoutMs,
                            connections->recordRawHeads);
    tConnection = &stream;
    const std::function<void(httplib::Request&)> setup = [ssl](httplib::Request& req) {
      req.ssl = ssl;
    };
    bool ok = false;
    // stop() cuts the connection, which ends the wait for the next request at once.
    for (size_t left = connections->keepAliveMaxCount;
         left > 0 && (stream.hasBuffered() || waitFor(sock, POLLIN, kKeepAliveTimeoutMs)); --left) {
      bool closed = false;
      ok = this->process_request(stream, left == 1, closed, setup);
      if (!ok || closed) break;
    }
    tConnection = nullptr;
    return ok;
  }
};

// The library takes an invalid listening socket for a server that stops: a streamed body ends at
// its next piece. It listens on none of its own here, so it is told ours while ours is open.
struct ListeningSocket : httplib::Server {
  static void set(httplib::Server& server, int fd) { server.*(&ListeningSocket::svr_sock_) = fd; }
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
  std::function<void(int)> serveConnection;  // the server's, on a worker thread
  int port = 0;
  int listening = -1;
  int wake[2] = {-1, -1};  // a byte written to wake[1] ends the accept loop
  std::unique_ptr<httplib::ThreadPool> workers;
  std::thread acceptor;

  ~Impl() {
    for (int fd : {listening, wake[0], wake[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool stopping = false;
  std::vector<RecordedRequest> log;
  std::map<std::pair<std::string, std::string>, Handler> routes;
  ReplyFilter filter;
  std::set<int> seenPorts;  // client ports of the connections that brought a request
  bool closeNextReused = false;

  void acceptLoop() {
    for (;;) {
      pollfd ready[2] = {{listening, POLLIN, 0}, {wake[0], POLLIN, 0}};
      int n = ::poll(ready, 2, -1);
      if (n < 0 && errno != EINTR) return;
      if (ready[1].revents != 0) return;
      if (n <= 0 || (ready[0].revents & POLLIN) == 0) continue;
      int sock = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
      if (sock < 0) {
        // Out of descriptors: give the program a moment to free some (or stop() to come).
        if (errno == EMFILE || errno == ENFILE) ::poll(&ready[1], 1, 10);
        continue;
      }
      int on = 1;
      ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      workers->enqueue([this, sock] { serveConnection(sock); });
    }
  }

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

    // A server that stops while the reply waits out its delay is a server gone: the request's
    // connection is cut, as a scripted cut does (an empty reply would read as a success).
    const bool stopped = !pause(reply.delay);
    // The cut and the raw bytes go on this request's own connection; the worker closes it once
    // the handler returns (the library's reply then fails to go out).
    const int fd = tConnection ? tConnection->socket() : -1;
    if (stopped || dropConnection || reply.close == Reply::Close::BeforeHeaders) {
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
    impl_->serveConnection = [s = server.get()](int sock) { s->serve(sock); };
    impl_->server = std::move(server);
  } else {
    auto server = std::make_unique<ConnectionServer<httplib::Server>>();
    server->connections = &impl_->connections;
    impl_->serveConnection = [s = server.get()](int sock) { s->serve(sock); };
    impl_->server = std::move(server);
  }
  impl_->connections.recordRawHeads = recordRawHeads;
  httplib::Server& s = *impl_->server;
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
  // Connections wait in the backlog from here on; a client that opens many at once (16 loads in
  // flight) must not lose connects to a full queue and retry them a second later.
  impl_->listening = listenOnLoopback(128, impl_->port);
  if (impl_->listening < 0 || ::pipe2(impl_->wake, O_CLOEXEC) != 0) {
    throw std::runtime_error("FakeServer: cannot listen on 127.0.0.1");
  }
  ListeningSocket::set(s, impl_->listening);
  impl_->workers = std::make_unique<httplib::ThreadPool>(
      workerThreads > 0 ? workerThreads : CPPHTTPLIB_THREAD_POOL_COUNT);
  impl_->acceptor = std::thread([impl = impl_.get()] { impl->acceptLoop(); });
}

FakeServer::~FakeServer() { stop(); }

void FakeServer::stop() {
  if (!impl_->acceptor.joinable()) return;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->changed.notify_all();
  const char byte = 0;
  while (::write(impl_->wake[1], &byte, 1) < 0 && errno == EINTR) {
  }
  impl_->acceptor.join();
  ListeningSocket::set(*impl_->server, INVALID_SOCKET);
  ::close(impl_->listening);  // connects are refused from here on
  impl_->listening = -1;
  impl_->connections.cutAll();
  impl_->workers->shutdown();  // connections still queued are closed unserved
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
