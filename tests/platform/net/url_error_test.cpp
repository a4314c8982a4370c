#include <gtest/gtest.h>

#include <future>

#include "platform/foundation/Json.h"
#include "platform/net/UrlError.h"
#include "platform/net/UrlResponse.h"
#include "platform/net/UrlSession.h"
#include "testing/FakeServer.h"
#include "tests/platform/foundation/scoped_region.h"

namespace {

using namespace std::chrono_literals;
using regiontest::ScopedRegion;

// Each code's description for an app whose development region is Chinese, and for one whose
// region is English; the error's domain, code and failing URL are the same under both.
TEST(UrlError, DescriptionsFollowTheDevelopmentRegion) {
  struct Case {
    int code;
    const char* english;
    const char* chinese;
  } cases[] = {
      {ns::kUrlErrorTimedOut, "The request timed out.", "请求超时。"},
      {ns::kUrlErrorCannotConnectToHost, "Could not connect to the server.", "未能连接到服务器。"},
      {ns::kUrlErrorNetworkConnectionLost, "The network connection was lost.", "网络连接已中断。"},
      {ns::kUrlErrorNotConnectedToInternet, "The Internet connection appears to be offline.",
       "似乎已断开与互联网的连接。"},
      {ns::kUrlErrorCannotFindHost, "A server with the specified hostname could not be found.",
       "未能找到使用指定主机名的服务器。"},
      {ns::kUrlErrorBadServerResponse, "bad server response", "服务器的响应无效。"},
      {ns::kUrlErrorCancelled, "cancelled", "已取消。"},
      {ns::kUrlErrorBadURL, "bad URL", "网址无效。"},
      {ns::kUrlErrorUnsupportedURL, "unsupported URL", "不支持此网址。"},
      {ns::kUrlErrorSecureConnectionFailed,
       "An SSL error has occurred and a secure connection to the server cannot be made.",
       "发生了 SSL 错误，无法建立与该服务器的安全连接。"},
      {ns::kUrlErrorServerCertificateUntrusted, "The certificate for this server is invalid.",
       "此服务器的证书无效。"},
      {ns::kUrlErrorServerCertificateHasBadDate, "The certificate for this server has expired.",
       "此服务器的证书已过期。"},
      {ns::kUrlErrorHTTPTooManyRedirects, "too many HTTP redirects", "重定向次数过多。"},
      {ns::kUrlErrorResourceUnavailable, "resource unavailable", "无法使用该资源。"},
      {ns::kUrlErrorZeroByteResource, "zero byte resource", "资源为零字节。"},
      {ns::kUrlErrorCannotDecodeContentData, "cannot decode content data", "无法解码内容数据。"},
      {ns::kUrlErrorUnknown, "unknown error", "发生了未知错误。"},
      {-4242, "unknown error", "发生了未知错误。"},
  };
  for (const char* region : {"zh-Hans", "en"}) {
    ScopedRegion scoped(region);
    const bool chinese = std::string(region) == "zh-Hans";
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(region) + " " + std::to_string(c.code));
      auto error = ns::makeUrlError(c.code, "http://127.0.0.1:9/pay");
      EXPECT_EQ(error->domain(), ns::URLErrorDomain);
      EXPECT_EQ(error->code(), c.code);
      EXPECT_EQ(ns::failingURLString(*error), "http://127.0.0.1:9/pay");
      EXPECT_EQ(error->localizedDescription(), chinese ? c.chinese : c.english);
    }
  }
}

TEST(UrlError, StatusTextsFollowTheDevelopmentRegion) {
  struct Case {
    int status;
    const char* english;
    const char* chinese;
  } cases[] = {
      {404, "not found", "未找到"},
      {500, "internal server error", "内部服务器错误"},
      {503, "service unavailable", "服务不可用"},
      {299, "success", "成功"},
      {451, "client error", "客户端错误"},
      {599, "server error", "服务器错误"},
  };
  for (const char* region : {"zh_CN", "en"}) {
    ScopedRegion scoped(region);
    for (const auto& c : cases) {
      EXPECT_EQ(ns::HttpUrlResponse::localizedStringForStatusCode(c.status),
                std::string(region) == "en" ? c.english : c.chinese)
          << region << " " << c.status;
    }
  }
}

struct Outcome {
  ns::Data body;
  ns::ErrorPtr error;
};

// One real request through a session (a POST carries a small form unless `bodiless`); its body
// and error once the completion has run (an error of its own when it never does).
Outcome fetch(const std::string& url, const std::string& method = "GET", bool bodiless = false) {
  auto done = std::make_shared<std::promise<Outcome>>();
  auto result = done->get_future();
  auto request = ns::UrlRequest::requestWithURL(url);
  request.setHTTPMethod(method);
  if (method == "POST" && !bodiless) request.setHTTPBody(ns::Data{'a', '=', '1'});
  auto task = ns::UrlSession::sharedSession()->dataTaskWithRequest(
      request,
      [done](const ns::Data& body, const ns::UrlResponsePtr&, const ns::ErrorPtr& error) {
        done->set_value({body, error});
      });
  task->resume();
  if (result.wait_for(30s) != std::future_status::ready) {
    ADD_FAILURE() << "no completion for " << url;
    return {{}, ns::Error::errorWithDomain("test", 0)};
  }
  return result.get();
}

// What a player would read after a request to a server that is gone, or to one that answers
// garbage: the Chinese sentences, not the English ones.
TEST(UrlError, AFailedRequestOverLoopbackSaysWhyInChinese) {
  ScopedRegion chinese("zh-Hans");
  std::string gone;
  {
    testkit::FakeServer server;
    gone = server.url("/login");
  }
  Outcome refused = fetch(gone);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code(), ns::kUrlErrorCannotConnectToHost);
  EXPECT_EQ(refused.error->localizedDescription(), "未能连接到服务器。");

  testkit::FakeServer server;
  server.route("GET", "/login", testkit::Reply::json("<html>502 Bad Gateway</html>"));
  Outcome garbage = fetch(server.url("/login"));
  ASSERT_FALSE(garbage.error);
  ns::Error error;
  EXPECT_TRUE(ns::JSONSerialization::JSONObjectWithData(garbage.body, 0, &error).isNil());
  EXPECT_EQ(error.localizedDescription(), "未能读取该数据，因为它的格式不正确。");
}

// A failure counts as "before sending" exactly when no byte of the request left: a refused
// connection, a name that does not resolve, no network, an address that is not the web's and a
// certificate given up on do. A reply cut before its headers or mid-body does not, nor a reply
// that is not HTTP after the server read the whole request, nor any failure after a server
// answered a hop with a redirect, though the last hop's own code (a refused connection, an
// address that is not the web's) would say so alone. A request without a body left as soon as its
// head did: lost, it is no more "before sending" than one with a form.
TEST(UrlError, BeforeSendingIsWhenTheServerNeverHadTheRequest) {
  std::string gone;
  {
    testkit::FakeServer server;
    gone = server.url("/pay");
  }
  const std::pair<const char*, std::string> unsent[] = {
      {"refused connection", gone},
      {"unknown host", "http://pay.invalid/pay"},
      {"ftp address", "ftp://127.0.0.1/pay"},
      {"no network", "http://224.0.0.1/pay"},
  };
  for (const auto& [name, url] : unsent) {
    SCOPED_TRACE(name);
    Outcome refused = fetch(url, "POST");
    ASSERT_TRUE(refused.error);
    EXPECT_TRUE(ns::urlErrorBeforeSending(*refused.error)) << refused.error->code();
  }

  testkit::FakeServer expired(testkit::FakeServer::Tls::Expired);
  Outcome untrusted = fetch(expired.url("/pay"));
  ASSERT_TRUE(untrusted.error);
  EXPECT_TRUE(ns::urlErrorBeforeSending(*untrusted.error)) << untrusted.error->code();
  EXPECT_EQ(expired.requestCount(), 0u);

  testkit::Reply cutBeforeHeaders = testkit::Reply::json(R"({"status":1,"pad":"0123456789"})");
  cutBeforeHeaders.close = testkit::Reply::Close::BeforeHeaders;
  testkit::Reply cutMidBody = cutBeforeHeaders;
  cutMidBody.close = testkit::Reply::Close::MidBody;
  const std::pair<const char*, testkit::Reply> lostReplies[] = {
      {"cut before the headers", cutBeforeHeaders},
      {"cut mid-body", cutMidBody},
      {"garbage", testkit::Reply::rawBytes("garbage")},
      {"a status line without a code", testkit::Reply::rawBytes("HTTP/1.1 OK\r\n\r\n")},
      {"an HTTP version it does not speak", testkit::Reply::rawBytes("HTTP/3.0 200 OK\r\n\r\n")},
  };
  struct Sent {
    const char* name;
    const char* method;
    bool bodiless;
    const char* body;  // as the server read it
  };
  const Sent requests[] = {
      {"a POST with a form", "POST", false, "a=1"},
      {"a POST without a body", "POST", true, ""},
      {"a GET", "GET", true, ""},
  };
  for (const Sent& request : requests) {
    for (const auto& [name, reply] : lostReplies) {
      SCOPED_TRACE(std::string(request.name) + ", " + name);
      testkit::FakeServer server;
      server.route(request.method, "/pay", reply);
      Outcome lost = fetch(server.url("/pay"), request.method, request.bodiless);
      ASSERT_TRUE(lost.error);
      ASSERT_EQ(server.requestCount(), 1u);
      EXPECT_EQ(server.lastRequest().method, request.method);
      EXPECT_EQ(server.lastRequest().body, request.body) << "the server read the whole request";
      EXPECT_FALSE(ns::urlErrorBeforeSending(*lost.error)) << lost.error->code();
      EXPECT_NE(lost.error->code(), ns::kUrlErrorUnsupportedURL) << "the address was fine";
    }
  }

  struct Hop {
    const char* name;
    int status;
    std::string location;
    int code;  // of the failed second hop
  };
  const Hop hops[] = {
      {"302 to a refused port", 302, gone, ns::kUrlErrorCannotConnectToHost},
      {"307 to a refused port", 307, gone, ns::kUrlErrorCannotConnectToHost},
      {"302 to an address that is not the web's", 302, "otherapp://pay",
       ns::kUrlErrorUnsupportedURL},
      {"307 to an address that is not the web's", 307, "otherapp://pay",
       ns::kUrlErrorUnsupportedURL},
  };
  for (const Hop& hop : hops) {
    SCOPED_TRACE(hop.name);
    testkit::FakeServer server;
    server.route("POST", "/pay", testkit::Reply::redirect(hop.status, hop.location));
    Outcome redirected = fetch(server.url("/pay"), "POST");
    ASSERT_TRUE(redirected.error);
    EXPECT_EQ(redirected.error->code(), hop.code);
    EXPECT_EQ(server.requestCount(), 1u) << "the first server had the request";
    EXPECT_TRUE(ns::urlErrorServerAnswered(*redirected.error));
    EXPECT_FALSE(ns::urlErrorBeforeSending(*redirected.error));
  }
}

// The mark decides, never the code: an error that says nothing of sending counts as possibly
// sent, whatever its code; one marked unsent is before sending, one marked sent or answered is
// not; an error of another domain never is.
TEST(UrlError, BeforeSendingIsTheMarkNotTheCode) {
  for (int code : {ns::kUrlErrorCannotConnectToHost, ns::kUrlErrorCannotFindHost,
                   ns::kUrlErrorUnsupportedURL, ns::kUrlErrorNotConnectedToInternet,
                   ns::kUrlErrorCancelled, ns::kUrlErrorTimedOut, ns::kUrlErrorBadServerResponse}) {
    SCOPED_TRACE(code);
    const std::string url = "http://127.0.0.1:9/pay";
    EXPECT_FALSE(ns::urlErrorBeforeSending(*ns::makeUrlError(code, url)));
    EXPECT_TRUE(ns::urlErrorBeforeSending(*ns::makeUrlError(code, url, ns::UrlSending::NotSent)));
    EXPECT_FALSE(ns::urlErrorBeforeSending(*ns::makeUrlError(code, url, ns::UrlSending::Sent)));
    auto afterAnswer = ns::makeUrlError(code, url, ns::UrlSending::Answered);
    EXPECT_TRUE(ns::urlErrorServerAnswered(*afterAnswer));
    EXPECT_FALSE(ns::urlErrorBeforeSending(*afterAnswer));
    EXPECT_FALSE(ns::urlErrorBeforeSending(ns::Error("OtherDomain", code)));
  }
}

}  // namespace
