// The one transport under every URL loader of the process: libcurl's multi interface on one
// network thread that sleeps in poll() while idle. It maps a request to a transfer (http, https
// and file only; proxies from the environment ignored), follows redirects by hand so that the
// loader can change or refuse them, asks the loader about server trust and HTTP authentication,
// decodes a body only when a Content-Encoding says so, applies the idle timeout and maps failures
// to the URL error codes. It never sends a request that may have taken effect a second time on
// its own: a connection lost before the reply is the caller's -1005 (only a body-less GET, HEAD,
// OPTIONS or TRACE is sent once more after a reused connection died). Every failure says whether
// any byte of the request was written on any hop (URLErrorRequestSentKey, as curl reports what it
// wrote) and whether a server answered a hop (URLErrorServerAnsweredKey): only a load that wrote
// nothing can be known never sent. A request that does not follow redirects gets a 3xx as its
// answer. Loaders (UrlConnection, UrlSession) turn its callbacks into delegate events on their own
// threads. Not for use by application code directly.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/UrlAuthenticationChallenge.h"
#include "platform/net/UrlError.h"
#include "platform/net/UrlRequest.h"
#include "platform/net/UrlResponse.h"

namespace ns {

class Transfer;

// Callbacks of one transfer, all on the network thread, one at a time and in the order of the
// load; nothing comes after transferDidComplete. The questions (redirect, challenge, response) are
// answered through the Transfer from any thread, at once or later; the defaults answer at once.
class TransferObserver {
 public:
  virtual ~TransferObserver() = default;

  // A redirect is about to be followed: answer with continueRedirect(request or nullopt).
  virtual void transferWillRedirect(Transfer& transfer, const HttpUrlResponsePtr& response,
                                    const UrlRequest& proposed);
  // Server trust (during the handshake; the network thread waits for the answer, bounded by the
  // timeout) or HTTP authentication (after a 401): answer with answerChallenge().
  virtual void transferDidReceiveChallenge(Transfer& transfer,
                                           const UrlAuthenticationChallengePtr& challenge);
  // With TransferOptions::decideResponses, the body waits for allowResponse().
  virtual void transferDidReceiveResponse(Transfer&, const UrlResponsePtr&) {}
  virtual void transferDidReceiveData(Transfer&, const std::uint8_t*, std::size_t) {}
  virtual void transferDidSendBodyData(Transfer&, std::int64_t /*bytesSent*/,
                                       std::int64_t /*totalBytesSent*/,
                                       std::int64_t /*totalBytesExpectedToSend*/) {}
  // Exactly once; null error on success.
  virtual void transferDidComplete(Transfer& transfer, const ErrorPtr& error) = 0;
};

struct TransferOptions {
  bool decideResponses = false;
  int maximumRedirects = 16;
};

class Transfer : public std::enable_shared_from_this<Transfer> {
 public:
  struct State;
  explicit Transfer(std::unique_ptr<State> state);
  ~Transfer();

  // All thread-safe.
  void cancel();  // completes with -999 unless already complete
  void suspend();
  void resume();
  void continueRedirect(std::optional<UrlRequest> request);
  void answerChallenge(UrlSessionAuthChallengeDisposition disposition, UrlCredentialPtr credential);
  void allowResponse(bool allow);
  // Ends the load with this URL error code (unless already complete).
  void failWithCode(int code);

  // The request of the current hop (after redirects, the redirected one).
  UrlRequest currentRequest() const;
  bool isComplete() const;

  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

using TransferPtr = std::shared_ptr<Transfer>;

// A cookie of the shared jar.
struct HttpCookie {
  std::string name;
  std::string value;
  std::string domain;  // a leading "." matches subdomains
  std::string path = "/";
  bool secure = false;
  std::int64_t expiresDate = 0;  // seconds since 1970; 0 for a session cookie
};

class UrlTransport {
 public:
  static UrlTransport& shared();

  // Starts loading at once. The observer is kept until transferDidComplete returned.
  TransferPtr start(UrlRequest request, std::shared_ptr<TransferObserver> observer,
                    TransferOptions options = {});

  // The cookie jar every loader shares (in memory).
  std::vector<HttpCookie> cookies();
  // Refused: a cookie with a control character (tab, line break, NUL...) in any field, an empty
  // name or domain, or a domain starting with "#".
  void setCookie(const HttpCookie& cookie);
  void deleteAllCookies();

  // Runs fn on the network thread (inline when called there) and waits for it.
  void runSync(const std::function<void()>& fn);
  // Queues fn for the network thread.
  void post(std::function<void()> fn);
  bool isNetworkThread() const;

  struct Impl;

 private:
  UrlTransport();
  std::unique_ptr<Impl> impl_;
};

}  // namespace ns
