// A server's raw reply (status line, header fields, cookies, body) read by the transport: a
// loopback server answers each request with the input bytes and closes. The reply's status,
// header fields, content type, length and the cookies it sets must come through without a
// crash; the transfer must end, with a response or an error.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/net/UrlResponse.h"
#include "platform/net/UrlTransport.h"

namespace {

std::mutex replyMutex;
std::string reply;
int port = 0;

void serve(int listener) {
  for (;;) {
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    // Read the request head, then answer with this run's bytes and close.
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    std::string bytes;
    {
      std::lock_guard lock(replyMutex);
      bytes = reply;
    }
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
}

struct Observer : ns::TransferObserver {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  ns::UrlResponsePtr response;
  std::size_t received = 0;

  // Redirects and challenges stay on loopback: the reply itself is what is read.
  void transferWillRedirect(ns::Transfer& transfer, const ns::HttpUrlResponsePtr&,
                            const ns::UrlRequest&) override {
    transfer.continueRedirect(std::nullopt);
  }
  void transferDidReceiveResponse(ns::Transfer&, const ns::UrlResponsePtr& r) override {
    std::lock_guard lock(mutex);
    response = r;
  }
  void transferDidReceiveData(ns::Transfer&, const std::uint8_t*, std::size_t size) override {
    std::lock_guard lock(mutex);
    received += size;
  }
  void transferDidComplete(ns::Transfer&, const ns::ErrorPtr&) override {
    std::lock_guard lock(mutex);
    done = true;
    cv.notify_all();
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::abort();
  }
  port = ntohs(address.sin_port);
  std::thread(serve, listener).detach();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::lock_guard lock(replyMutex);
    reply.assign(reinterpret_cast<const char*>(data), size);
  }
  auto url = ns::Url::URLWithString("http://127.0.0.1:" + std::to_string(port) + "/r");
  ns::UrlRequest request(url, ns::UrlRequestCachePolicy::ReloadIgnoringLocalCacheData, 5);
  auto observer = std::make_shared<Observer>();
  auto transfer = ns::UrlTransport::shared().start(request, observer);
  {
    std::unique_lock lock(observer->mutex);
    // The server closes after its bytes, so every transfer ends well within the request's timeout.
    if (!observer->cv.wait_for(lock, std::chrono::seconds(30), [&] { return observer->done; })) {
      std::abort();
    }
    if (auto response = std::dynamic_pointer_cast<const ns::HttpUrlResponse>(observer->response)) {
      (void)response->statusCode();
      (void)response->MIMEType();
      (void)response->textEncodingName();
      (void)response->expectedContentLength();
      for (const auto& field : response->allHeaderFields().fields()) (void)field;
      (void)ns::HttpUrlResponse::localizedStringForStatusCode(response->statusCode());
    }
  }
  // Cookies the reply set, as the jar reads them back.
  for (const auto& cookie : ns::UrlTransport::shared().cookies()) (void)cookie;
  ns::UrlTransport::shared().deleteAllCookies();
  return 0;
}
