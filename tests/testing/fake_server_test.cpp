#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "testing/FakeServer.h"
#include "testing/TestPki.h"

namespace {

using testkit::FakeServer;
using testkit::Reply;

struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::string headers;
};

size_t append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// A bare libcurl request, independent of the code under test elsewhere; over `curl` when given
// (its connection is kept for the next request), else over a handle of its own.
Fetched fetch(const std::string& url, const std::string& post = {}, bool trustRoot = false,
              long timeoutMs = 5000, CURL* reused = nullptr) {
  Fetched f;
  CURL* curl = reused ? reused : curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &f.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, append);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &f.headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  std::string pem = testkit::TestPki::shared().root.pem();
  curl_blob blob{pem.data(), pem.size(), CURL_BLOB_COPY};
  if (trustRoot) curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
  if (!post.empty()) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post.c_str());
  }
  f.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &f.status);
  if (!reused) curl_easy_cleanup(curl);
  return f;
}

TEST(FakeServer, ScriptedReplyGoesOutAsScriptedAndTheRequestIsLogged) {
  FakeServer server;
  server.route("POST", "/a", Reply::text("hello", "text/html", 201).header("X-One", "1"));
  Fetched f = fetch(server.url("/a?x=1"), "k=v&w=2");
  ASSERT_EQ(f.code, CURLE_OK);
  EXPECT_EQ(f.status, 201);
  EXPECT_EQ(f.body, "hello");
  EXPECT_NE(f.headers.find("X-One: 1"), std::string::npos);
  // Text replies are not compressed although the client offered gzip and br.
  EXPECT_EQ(f.headers.find("Content-Encoding"), std::string::npos);

  ASSERT_EQ(server.requestCount(), 1u);
  testkit::RecordedRequest r = server.lastRequest();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/a");
  EXPECT_EQ(r.query, "x=1");
  EXPECT_EQ(r.body, "k=v&w=2");
  EXPECT_EQ(r.header("content-type"), "application/x-www-form-urlencoded");

  // No Content-Type unless scripted.
  Reply bare;
  bare.body = "x";
  server.route("*", "/bare", bare);
  Fetched b = fetch(server.url("/bare"));
  EXPECT_EQ(b.body, "x");
  EXPECT_EQ(b.headers.find("Content-Type"), std::string::npos) << b.headers;
}

TEST(FakeServer, UnscriptedPathIs404AndEchoReturnsTheRequest) {
  FakeServer server;
  EXPECT_EQ(fetch(server.url("/nothing")).status, 404);
  Fetched f = fetch(server.url("/echo?q=1"), "abc");
  ASSERT_EQ(f.code, CURLE_OK);
  auto j = nlohmann::json::parse(f.body);
  EXPECT_EQ(j["method"], "POST");
  EXPECT_EQ(j["target"], "/echo?q=1");
  EXPECT_EQ(j["body"], "YWJj");
  EXPECT_EQ(j["length"], 3);
}

TEST(FakeServer, GzipBodyWithoutHeaderIsSentRawAndWithHeaderIsDecodedByTheClient) {
  FakeServer server;
  server.route("GET", "/raw", Reply::gzip("payload", false));
  server.route("GET", "/enc", Reply::gzip("payload", true));
  Fetched raw = fetch(server.url("/raw"));
  EXPECT_EQ(raw.body, testkit::gzipBytes("payload"));
  EXPECT_EQ(fetch(server.url("/enc")).body, "payload");
}

// The server serves its connections itself, over TLS too: the faults and keep-alive behave alike
// on both.
TEST(FakeServer, FaultsReachTheClientWithAndWithoutTls) {
  Reply before;
  before.close = Reply::Close::BeforeHeaders;
  Reply mid = Reply::text(std::string(100000, 'x'));
  mid.close = Reply::Close::MidBody;
  Reply slow = Reply::text("late");
  slow.delay = std::chrono::milliseconds(3000);
  Reply chunked = Reply::text(std::string(5000, 'c'));
  chunked.chunked = true;
  for (FakeServer::Tls kind : {FakeServer::Tls::None, FakeServer::Tls::Good}) {
    bool tls = kind != FakeServer::Tls::None;
    SCOPED_TRACE(tls ? "TLS" : "plain");
    FakeServer server(kind);
    server.route("GET", "/before", before);
    server.route("GET", "/mid", mid);
    server.route("GET", "/slow", slow);
    server.route("GET", "/chunked", chunked);
    server.route("GET", "/a", Reply::text("a"));

    EXPECT_EQ(fetch(server.url("/before"), {}, tls).code, CURLE_GOT_NOTHING);
    Fetched m = fetch(server.url("/mid"), {}, tls);
    EXPECT_EQ(m.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(m.body.size(), 50000u);
    EXPECT_EQ(fetch(server.url("/slow"), {}, tls, 200).code, CURLE_OPERATION_TIMEDOUT);
    Fetched ch = fetch(server.url("/chunked"), {}, tls);
    EXPECT_EQ(ch.body, std::string(5000, 'c'));
    EXPECT_NE(ch.headers.find("Transfer-Encoding: chunked"), std::string::npos);

    // A kept connection serves the next request. Dropped as a request arrives on it, the client
    // sends that request again on a new connection, which is answered.
    CURL* kept = curl_easy_init();
    EXPECT_EQ(fetch(server.url("/a"), {}, tls, 5000, kept).body, "a");
    EXPECT_EQ(fetch(server.url("/a"), {}, tls, 5000, kept).body, "a");
    EXPECT_TRUE(server.lastRequest().reusedConnection);
    server.closeNextReusedConnection();
    std::size_t before = server.requestCount();
    EXPECT_EQ(fetch(server.url("/a"), {}, tls, 5000, kept).body, "a");
    std::vector<testkit::RecordedRequest> log = server.requests();
    ASSERT_EQ(log.size(), before + 2);
    EXPECT_TRUE(log[before].reusedConnection);
    EXPECT_FALSE(log[before + 1].reusedConnection);
    curl_easy_cleanup(kept);
  }
}

// Many connections at once get raw replies and cuts while the server stops under them: each raw
// reply reaches the connection that asked for it and a cut answers nothing. Under the thread
// checker this also shows that every write and cut is on the server's own connection.
TEST(FakeServer, RawRepliesAndCutsOnManyConnectionsAtOnceWhileTheServerStops) {
  curl_global_init(CURL_GLOBAL_DEFAULT);  // before the clients' threads
  FakeServer server;
  server.route("GET", "/raw", [](const testkit::RecordedRequest& r) {
    return Reply::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(r.query.size()) +
                           "\r\nConnection: close\r\n\r\n" + r.query);
  });
  Reply cut;
  cut.close = Reply::Close::BeforeHeaders;
  server.route("GET", "/cut", cut);

  constexpr int kClients = 12, kRequestsEach = 30;
  std::mutex mutex;
  std::vector<std::string> wrong;
  int rawAnswered = 0;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; i < kRequestsEach; ++i) {
        std::string id = std::to_string(c) + "-" + std::to_string(i);
        bool raw = (c + i) % 2 == 0;
        Fetched f = fetch(server.url((raw ? "/raw?" : "/cut?") + id));
        std::lock_guard lock(mutex);
        if (raw && f.code == CURLE_OK) {
          ++rawAnswered;
          if (f.body != id) wrong.push_back(id + " got " + f.body);
        }
        if (!raw && f.status != 0)
          wrong.push_back(id + " cut got status " + std::to_string(f.status));
      }
    });
  }
  EXPECT_TRUE(server.waitForRequests(kClients * kRequestsEach / 3, std::chrono::seconds(60)));
  server.stop();
  for (std::thread& t : clients) t.join();
  std::lock_guard lock(mutex);
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  EXPECT_GT(rawAnswered, 0);
  curl_global_cleanup();
}

// A server stopped while a reply waits out its delay stands for a server gone: the client gets
// no status at all, as from a scripted cut (never an empty success). A few rounds, since the
// wrong answer would race the cut of the open connections.
TEST(FakeServer, StoppingWhileAReplyWaitsOutItsDelayCutsThatRequest) {
  curl_global_init(CURL_GLOBAL_DEFAULT);  // before the client's thread
  Reply late = Reply::text("late");
  late.delay = std::chrono::minutes(2);
  for (FakeServer::Tls kind : {FakeServer::Tls::None, FakeServer::Tls::Good}) {
    const bool tls = kind != FakeServer::Tls::None;
    SCOPED_TRACE(tls ? "TLS" : "plain");
    for (int round = 0; round < 5; ++round) {
      FakeServer server(kind);
      server.route("GET", "/late", late);
      Fetched f;
      std::thread client([&] { f = fetch(server.url("/late"), {}, tls, 180000); });
      EXPECT_TRUE(server.waitForRequests(1, std::chrono::seconds(60)));
      server.stop();
      client.join();
      EXPECT_EQ(f.code, CURLE_GOT_NOTHING) << "round " << round;
      EXPECT_EQ(f.status, 0) << "round " << round << ": " << f.headers;
      if (f.status != 0) break;
    }
  }
  curl_global_cleanup();
}

// The descriptor of this process that is the server's end of the connection from the client's
// port `clientPort` to the server's port `serverPort`; -1 when none is.
int serverEndOf(int serverPort, int clientPort) {
  auto portOf = [](int fd, int (*get)(int, sockaddr*, socklen_t*)) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    return get(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0 && a.sin_family == AF_INET
               ? ntohs(a.sin_port)
               : -1;
  };
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    if (portOf(fd, ::getsockname) == serverPort && portOf(fd, ::getpeername) == clientPort) return fd;
  }
  return -1;
}

// One GET over a connected socket, read up to the end of a body of `bodyLength` bytes; what came
// (empty when the socket is no longer usable).
std::string exchange(int fd, std::size_t bodyLength) {
  const std::string request = "GET /b HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
    return "";
  std::string got;
  for (;;) {
    const auto head = got.find("\r\n\r\n");
    if (head != std::string::npos && got.size() >= head + 4 + bodyLength) return got;
    pollfd p{fd, POLLIN, 0};
    char buffer[512];
    if (::poll(&p, 1, 30000) <= 0) return got;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

// A server's worker closes its connection and the number is given to another server's connection
// (here the client's end of it): stopping the first server leaves that connection alone.
TEST(FakeServer, StoppingLeavesANumberItsClosedConnectionHadToItsNewOwner) {
  FakeServer first;
  FakeServer second;
  second.route("GET", "/b", Reply::text("b"));
  // One request a connection: the worker closes it once the reply is out.
  first.setKeepAliveMaxCount(1);
  std::atomic<int> used{-1};
  first.route("GET", "/a", [&](const testkit::RecordedRequest& r) {
    used = serverEndOf(first.port(), r.remotePort);
    return Reply::text("a");
  });
  ASSERT_EQ(fetch(first.url("/a")).body, "a");
  const int number = used;
  ASSERT_GE(number, 0);
  // Until the worker has closed it (bounded: only how long a failure takes to show).
  for (int tries = 0; ::fcntl(number, F_GETFD) != -1 && tries < 30000; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(::fcntl(number, F_GETFD), -1) << "the worker never closed its connection";

  // The lowest free numbers taken up to that one, which the connection to the second server gets.
  std::vector<int> fillers;
  int connection = -1;
  while (connection < 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    ASSERT_LE(fd, number) << "another thread took the number";
    if (fd == number) connection = fd;
    else fillers.push_back(fd);
  }
  for (int fd : fillers) ::close(fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(second.port()));
  ASSERT_EQ(::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_NE(exchange(connection, 1).find("\r\n\r\nb"), std::string::npos);

  first.stop();
  EXPECT_NE(exchange(connection, 1).find("\r\n\r\nb"), std::string::npos)
      << "the first server's stop cut the second server's connection";
  EXPECT_TRUE(second.lastRequest().reusedConnection);
  ::close(connection);
}

TEST(FakeServer, TheReplyFilterSeesEachRequestAndMayReplaceItsReply) {
  FakeServer server;
  server.route("GET", "/a", Reply::text("scripted"));
  // The filter runs on the server's threads; the socket between them and us is no ordering the
  // thread checker sees.
  std::mutex seenMutex;
  std::vector<std::string> seen;
  server.setReplyFilter([&](const testkit::RecordedRequest& r, Reply scripted) {
    std::lock_guard<std::mutex> lock(seenMutex);
    seen.push_back(r.target + " " + scripted.body);
    if (r.query == "fault") return Reply::text("broken", "text/plain", 500);
    return scripted;
  });
  Fetched faulty = fetch(server.url("/a?fault"));
  EXPECT_EQ(faulty.status, 500);
  EXPECT_EQ(faulty.body, "broken");
  EXPECT_EQ(fetch(server.url("/a")).body, "scripted");
  EXPECT_EQ(fetch(server.url("/none")).status, 404);
  {
    std::lock_guard<std::mutex> lock(seenMutex);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"/a?fault scripted", "/a scripted", "/none not found"}));
  }
  server.setReplyFilter({});
  EXPECT_EQ(fetch(server.url("/a?fault")).body, "scripted");
}

TEST(FakeServer, TlsListenersPresentTheChosenCertificate) {
  struct Case {
    FakeServer::Tls tls;
    bool useLocalhost;
    CURLcode expected;
  };
  for (Case c :
       {Case{FakeServer::Tls::Good, true, CURLE_OK}, Case{FakeServer::Tls::Good, false, CURLE_OK},
        Case{FakeServer::Tls::WrongHost, true, CURLE_PEER_FAILED_VERIFICATION},
        Case{FakeServer::Tls::SelfSigned, true, CURLE_PEER_FAILED_VERIFICATION},
        Case{FakeServer::Tls::Expired, true, CURLE_PEER_FAILED_VERIFICATION}}) {
    FakeServer server(c.tls);
    server.route("GET", "/t", Reply::text("secure"));
    std::string url = c.useLocalhost ? server.localhostUrl("/t") : server.url("/t");
    Fetched f = fetch(url, {}, true);
    EXPECT_EQ(f.code, c.expected) << url << " " << static_cast<int>(c.tls);
    if (c.expected == CURLE_OK) {
      EXPECT_EQ(f.body, "secure");
      EXPECT_TRUE(server.lastRequest().tls);
    }
  }
}

}  // namespace
