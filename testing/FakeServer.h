// A scripted HTTP/HTTPS server on 127.0.0.1 and an ephemeral port, the base of every fake peer:
// routes answer with scripted replies (status, headers, body, delays, an abrupt close before the
// headers or in the middle of the body), every request is logged (method, path, headers, decoded
// body) and the log is safe to read from the test thread. Replies go out byte for byte as scripted
// (the server never compresses on its own). Not a production server: loopback only. The HTTP
// parser refuses a body of exactly "application/x-www-form-urlencoded" over 8 KiB with 413.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Data.h"

namespace testkit {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Case-insensitive lookup of the first header of that name; empty when absent.
std::string headerValue(const HeaderList& headers, std::string_view name);
bool hasHeader(const HeaderList& headers, std::string_view name);

// gzip member of the bytes (for scripted compressed bodies).
std::string gzipBytes(std::string_view bytes);

struct Reply {
  enum class Close {
    Never,
    BeforeHeaders,  // the connection is closed without any reply
    MidBody,        // the headers announce the whole body; half of it is sent, then the close
  };

  int status = 200;
  HeaderList headers;
  std::string body;
  std::chrono::milliseconds delay{0};      // before the status line
  std::chrono::milliseconds bodyDelay{0};  // after the first half of the body
  Close close = Close::Never;
  bool chunked = false;                    // Transfer-Encoding: chunked instead of Content-Length
  // Sends the body in pieces of this size (0: as above). Before each piece after the first,
  // `beforeChunk` (when set) is called with the piece's index on the server thread; it may block
  // to pace the body, and false closes the connection instead.
  std::size_t chunkSize = 0;
  std::function<bool(std::size_t index)> beforeChunk;
  // When set, these bytes go out instead of the reply (no status line or headers of the server's
  // own), once the whole request was read, and the connection closes: a peer that does not
  // answer in HTTP. Plain HTTP only.
  std::optional<std::string> raw;

  Reply& header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }

  static Reply text(std::string body, std::string contentType = "text/plain", int status = 200);
  static Reply json(std::string body, int status = 200);
  static Reply redirect(int status, std::string location);
  static Reply rawBytes(std::string bytes);
  // The body gzip-compressed; with the header, "Content-Encoding: gzip" announces it.
  static Reply gzip(std::string_view body, bool withContentEncoding,
                    std::string contentType = "application/octet-stream");
};

struct RecordedRequest {
  std::string method;
  std::string path;    // without the query
  std::string target;  // as sent, query included
  std::string query;
  // As received, ordered by name (the server keeps them sorted); a field with an empty value is
  // dropped by the HTTP parser and does not appear.
  HeaderList headers;
  std::string body;    // decoded when the request had a Content-Encoding
  bool tls = false;
  // The request line and header lines exactly as received (CR LF between lines), when the server
  // records raw heads; empty otherwise.
  std::string rawHead;
  int remotePort = 0;             // the client's end: equal ports mean one connection
  bool reusedConnection = false;  // an earlier request came over the same connection

  std::string header(std::string_view name) const { return headerValue(headers, name); }
};

class FakeServer {
 public:
  enum class Tls { None, Good, WrongHost, SelfSigned, Expired };
  using Handler = std::function<Reply(const RecordedRequest&)>;
  // Sees each reply after its route made it and before it goes out, on the server's thread.
  using ReplyFilter = std::function<Reply(const RecordedRequest&, Reply scripted)>;

  // With recordRawHeads, every request also keeps its head as it came over the wire, empty fields
  // and repeated fields included. `workerThreads` (0: the parser's default of
  // 8) bounds the connections served at once: a keep-alive connection holds its worker.
  explicit FakeServer(Tls tls = Tls::None, bool recordRawHeads = false,
                      std::size_t workerThreads = 0);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const;
  bool isTls() const;
  // "http://127.0.0.1:<port>" or "https://…"; url("/a") appends a path.
  std::string baseUrl() const;
  std::string url(std::string_view path) const;
  // The same, naming the host "localhost" (the name the good certificate carries).
  std::string localhostUrl(std::string_view path) const;

  // Scripts a path (method "*" matches every method). Later scripts for the same method and path
  // replace earlier ones. Unscripted paths answer 404, except "/echo" (see below).
  void route(std::string method, std::string path, Reply reply);
  void route(std::string method, std::string path, Handler handler);

  // Every reply passes through the filter (empty: none), which may change it (a fault in one
  // reply, whatever the route scripts) or block for a while (a reply held back). A filter that
  // blocks must bound its wait: stop() does not wake it.
  void setReplyFilter(ReplyFilter filter);

  // "/echo" answers every method with JSON: {"method","target","path","query","headers":[[n,v]…],
  // "body": base64 of the decoded body, "length": body length}.

  std::vector<RecordedRequest> requests() const;
  std::size_t requestCount() const;
  RecordedRequest lastRequest() const;  // empty record when none
  // Waits (real time, bounded) until at least n requests were logged.
  bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;
  void clearLog();

  // How many requests a connection serves before the server closes it (default 100).
  void setKeepAliveMaxCount(std::size_t count);

  // The next request that arrives over a connection which already served one is taken (logged,
  // its route's handler called) and its connection closed without any reply: a keep-alive peer
  // that drops the connection just as a request arrives. One-shot; requests over new connections
  // are answered as usual.
  void closeNextReusedConnection();

  // Stops listening, cuts the connections still open (a reply waiting out its delay goes out
  // as no reply at all; one stopped mid-body is cut there) and joins the server's threads. Also
  // done by the destructor.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace testkit
