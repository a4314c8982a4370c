/*
 * Runs URL loads on one network thread that drives a curl multi handle. A load enters through
 * start(), which posts a task that begins its first hop; curl's callbacks then fill the
 * per-transfer state and hand the reply to the observer, and complete() ends the load once.
 * Redirects and HTTP authentication start a new hop with a fresh handle, after the observer has
 * answered. Public calls may come from other threads because they only post tasks, or set a few
 * fields under the transfer's mutex. The server's certificate is the exception: its answer is
 * awaited inside the TLS handshake, with the network thread blocked. Cookies sit in one curl share
 * that the loads and the cookie functions use.
 */
#include "platform/net/UrlTransport.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <future>
#include <set>
#include <thread>

#include "platform/security/CryptoLibrary.h"

namespace ns {

using SteadyClock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------------
// Per-transfer state. Fields above the mutex belong to the network thread.

struct Transfer::State {
  UrlTransport::Impl* transport = nullptr;
  std::weak_ptr<Transfer> self;
  // Moved out and cleared by complete(), so nothing is reported after the completion event.
  std::shared_ptr<TransferObserver> observer;
  TransferOptions options;

  // One handle per hop. onDone() takes it out of the multi handle but leaves it allocated, so that
  // failureCode() can still query it.
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  bool inMulti = false;
  // The network thread's own mark; completeFlag below says the same to other threads under the
  // mutex.
  bool completed = false;
  bool suspended = false;
  int redirects = 0;
  // Credentials given so far. It goes into the next challenge as the count of earlier failures: 0
  // on the first 401, 1 when the first credential was refused.
  int authFailures = 0;
  // A server answered some hop of this load (a status line came back): from then on the request
  // may have taken effect, so no later failure is one before sending. Kept across hops.
  bool serverAnswered = false;
  // Some byte of the request (head or body) was written to a connection on some hop: the server
  // may have it, whatever comes back (a reply that is not HTTP included). Kept across hops.
  bool requestWritten = false;
  UrlCredentialPtr credential;  // for HTTP authentication of the next hop
  bool digest = false;

  // The reply being read.
  int status = 0;
  // Headers of the latest reply only; each new status line starts them again.
  HttpHeaders headers;
  bool headersDone = false;
  UrlResponsePtr response;
  // Set once the response has gone to the observer for this hop, so that onHeader, onWrite and
  // onDone can all ask for the announcement and it happens once.
  bool announced = false;
  enum class Hold { None, Redirect, Auth } hold = Hold::None;
  Data heldBody;

  // Waiting for an answer from the loader.
  enum class Wait { None, Redirect, Challenge, Response } wait = Wait::None;
  bool pausedForDecision = false;  // curl holds body data until the response is allowed
  bool doneWhileWaiting = false;   // the hop ended while the response was undecided

  // Sends of this hop: curl may put the request on the wire again by itself (its own
  // authentication round, or a retry after a reused connection died before any reply).
  int sends = 0;
  int resends = 0;       // resends after a drop (body-less safe methods only)
  bool replied = false;  // a byte of reply arrived since the last send
  bool resendRefused = false;

  // Body being sent.
  std::size_t bodyOffset = 0;
  // Body bytes handed to curl on this hop; a rewind sets it back.
  std::int64_t sent = 0;
  // -1 while the length of a streamed body is not known.
  std::int64_t expectedToSend = -1;
  bool streamFailed = false;

  // Moved forward by headers, body data either way, and the end of a pause or decision. The
  // timeout counts from here, so it limits silence and not the length of the load.
  SteadyClock::time_point lastActivity;
  SteadyClock::duration timeout{};
  int tlsFailure = 0;  // an error code decided in the handshake

  // Guards the fields below it. Never hold it while calling the observer: the observer may answer
  // at once through a method that takes this mutex.
  mutable std::mutex mutex;
  // Wakes the network thread when it waits inside the handshake for a trust answer or a cancel.
  std::condition_variable changed;
  UrlRequest request;  // the current hop (written on the network thread under the mutex)
  // Lets cancel() reach a handshake that blocks the network thread, where a posted task could not
  // run.
  bool cancelRequested = false;
  bool completeFlag = false;
  // True only while the handshake waits. It makes answerChallenge() store the answer here instead
  // of posting it.
  bool waitingTrust = false;
  std::optional<std::pair<UrlSessionAuthChallengeDisposition, UrlCredentialPtr>> trustAnswer;
};

// The network thread and what it owns. Apart from post(), whose queue has its own mutex, the
// methods below expect to run on that thread and touch transfers without a lock.
struct UrlTransport::Impl {
  CURLM* multi = nullptr;
  // Holds the cookie jar. No lock callbacks are set on it, so handles that use it must stay on the
  // network thread; the cookie functions get there through runSync().
  CURLSH* share = nullptr;
  std::thread thread;
  std::thread::id threadId;
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  // The strong references that keep running transfers alive while curl holds plain pointers to
  // them.
  std::set<std::shared_ptr<Transfer>> active;  // network thread only

  // The multi and share handles are made before the thread starts, because loop() uses the multi
  // handle from its first round.
  Impl() {
    cc::keepCryptoForProcess();  // before the transport library starts it
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    thread = std::thread([this] { loop(); });
    threadId = thread.get_id();
  }

  // Queues work in order for the network thread. The lock is released before the wakeup, so the
  // woken thread does not have to wait for it.
  void post(std::function<void()> fn) {
    {
      std::lock_guard lock(mutex);
      tasks.push_back(std::move(fn));
    }
    // The network thread looks at the tasks before it sleeps: its own posts need no signal.
    if (std::this_thread::get_id() != threadId) curl_multi_wakeup(multi);
  }

  void loop();
  void runTasks();
  void checkTimeouts();
  void onDone(const std::shared_ptr<Transfer>& t, CURLcode code);

  void startHop(const std::shared_ptr<Transfer>& t);
  void removeHandle(Transfer::State& s);
  void complete(const std::shared_ptr<Transfer>& t, ErrorPtr error);
  void fail(const std::shared_ptr<Transfer>& t, int code, std::string failingURL = {});
  void announce(const std::shared_ptr<Transfer>& t);
  void finishAfterAnnounce(const std::shared_ptr<Transfer>& t);
  void deliverHeld(const std::shared_ptr<Transfer>& t);
  void handleRedirect(const std::shared_ptr<Transfer>& t);
  void handleAuth(const std::shared_ptr<Transfer>& t);

  void onRedirectAnswer(const std::shared_ptr<Transfer>& t, std::optional<UrlRequest> request);
  void onAuthAnswer(const std::shared_ptr<Transfer>& t, UrlSessionAuthChallengeDisposition d,
                    UrlCredentialPtr credential);
  void onResponseAnswer(const std::shared_ptr<Transfer>& t, bool allow);
  void onCancel(const std::shared_ptr<Transfer>& t);
  void onSuspend(const std::shared_ptr<Transfer>& t, bool suspend);
};

namespace {

std::string urlText(const Transfer::State& s) {
  return s.request.URL() ? s.request.URL()->absoluteString() : std::string();
}

// Folds curl's codes into the loader's URL errors. Codes decided elsewhere come first: onDone()
// looks at tlsFailure and resendRefused before it gets here.
int mapCurlCode(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return kUrlErrorTimedOut;
    case CURLE_UNSUPPORTED_PROTOCOL: return kUrlErrorUnsupportedURL;
    case CURLE_URL_MALFORMAT: return kUrlErrorBadURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kUrlErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT: return kUrlErrorCannotConnectToHost;
    // A connection closed with no reply, broken while sending or receiving, or ended short of the
    // announced length all count as a lost connection.
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return kUrlErrorNetworkConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS: return kUrlErrorHTTPTooManyRedirects;
    case CURLE_PEER_FAILED_VERIFICATION: return kUrlErrorServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT: return kUrlErrorSecureConnectionFailed;
    case CURLE_BAD_CONTENT_ENCODING: return kUrlErrorCannotDecodeRawData;
    case CURLE_FILE_COULDNT_READ_FILE: return kUrlErrorFileDoesNotExist;
    case CURLE_WEIRD_SERVER_REPLY: return kUrlErrorBadServerResponse;
    default: return kUrlErrorUnknown;
  }
}

// The code of a failed hop. Two of curl's codes say more with what the connection saw: a route
// refused at once is no network rather than a server that refused, and a reply curl cannot read as
// HTTP (its "unsupported protocol" for a status line it does not know) is a bad reply, not an
// address of another kind.
int failureCode(const Transfer::State& s, CURLcode code) {
  if (code == CURLE_UNSUPPORTED_PROTOCOL && s.requestWritten) return kUrlErrorBadServerResponse;
  if (code == CURLE_COULDNT_CONNECT && s.easy) {
    long osError = 0;
    curl_easy_getinfo(s.easy, CURLINFO_OS_ERRNO, &osError);
    if (osError == ENETUNREACH) return kUrlErrorNotConnectedToInternet;
  }
  return mapCurlCode(code);
}

// Used for redirect targets, where file is left out on purpose: a server must not lead a load to a
// local file, though a load may start with one.
bool isHttpScheme(const std::string& scheme) {
  std::string s = asciiLowercase(scheme);
  return s == "http" || s == "https";
}

// The dot must come after the last slash, so that a dot in a directory name is not taken for an
// extension: "/a.b/readme" has none and gives application/octet-stream, while "/x/photo.JPG" gives
// image/jpeg.
std::string mimeTypeForPath(const std::string& path) {
  std::string ext;
  auto dot = path.rfind('.');
  auto slash = path.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    ext = asciiLowercase(path.substr(dot + 1));
  static const std::pair<const char*, const char*> table[] = {
      {"html", "text/html"},        {"htm", "text/html"},         {"txt", "text/plain"},
      {"css", "text/css"},          {"js", "text/javascript"},    {"json", "application/json"},
      {"xml", "text/xml"},          {"plist", "application/x-plist"},
      {"png", "image/png"},         {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},         {"svg", "image/svg+xml"},     {"pdf", "application/pdf"},
      {"zip", "application/zip"},   {"gz", "application/x-gzip"}, {"mp3", "audio/mpeg"},
      {"mp4", "video/mp4"},         {"webp", "image/webp"},       {"ico", "image/x-icon"},
  };
  for (const auto& [e, m] : table) {
    if (ext == e) return m;
  }
  return "application/octet-stream";
}

// "realm" parameter of a WWW-Authenticate value.
std::optional<std::string> realmOf(const std::string& value) {
  // The search runs on a lowercase copy and the result is cut from the original, so "Realm=" is
  // found too and the realm keeps its own case.
  std::string lower = asciiLowercase(value);
  auto p = lower.find("realm=");
  if (p == std::string::npos) return std::nullopt;
  p += 6;
  // A quoted realm may hold spaces and commas: realm="my shop, north" gives all of my shop, north.
  // With no closing quote the rest of the value is taken. An unquoted one ends at the first comma
  // or space.
  if (p < value.size() && value[p] == '"') {
    auto end = value.find('"', p + 1);
    if (end == std::string::npos) return value.substr(p + 1);
    return value.substr(p + 1, end - p - 1);
  }
  auto end = value.find_first_of(", ", p);
  return value.substr(p, end == std::string::npos ? std::string::npos : end - p);
}

Transfer::State& stateOf(void* p) { return static_cast<Transfer*>(p)->state(); }

// curl calls this with one header line at a time, and a return other than the byte count would
// abort the load. A status line resets the reply, field lines collect, and the empty line decides:
// announce the response now, or hold it for handleRedirect() or handleAuth() once the hop is over.
size_t onHeader(char* data, size_t size, size_t count, void* userdata) {
  Transfer* t = static_cast<Transfer*>(userdata);
  Transfer::State& s = t->state();
  size_t n = size * count;
  s.lastActivity = SteadyClock::now();
  s.replied = true;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    // A new reply on this hop (after 100 Continue, or curl's own authentication round).
    s.serverAnswered = true;
    // Drops what an earlier reply on this hop left behind. With a digest credential curl first
    // gets a 401, which sets hold to Auth, and then repeats the request by itself; without this
    // reset the body of the final reply would be held as well.
    s.status = 0;
    s.headers = HttpHeaders();
    s.headersDone = false;
    s.hold = Transfer::State::Hold::None;
    s.heldBody.clear();
    // "HTTP/1.1 404 Not Found" has its first space at index 8, so the three characters from index
    // 9 give 404. A line without a space leaves the status at 0, and the fields after it are
    // ignored.
    auto sp = line.find(' ');
    if (sp != std::string_view::npos) {
      s.status = std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    }
    return n;
  }
  if (s.status == 0) return n;  // not HTTP (file URLs)
  if (!line.empty()) {
    if ((line.front() == ' ' || line.front() == '\t') && !s.headers.empty()) {
      return n;  // obsolete line folding: ignored
    }
    auto colon = line.find(':');
    // A line without a colon is skipped, not treated as an error.
    if (colon == std::string_view::npos) return n;
    std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    s.headers.add(name, value);
    return n;
  }
  // End of a header block.
  if (s.status < 200) return n;
  s.headersDone = true;
  // The URL is present here because startHop() refuses a request without one. Replies below 200
  // have already left the function: they are interim, and another status line follows.
  auto response = std::make_shared<HttpUrlResponse>(*s.request.URL(), s.status, s.headers);
  s.response = response;
  // Without a Location there is nowhere to go, so such a 3xx is announced like any other reply,
  // and so is a 304.
  bool redirect = (s.status == 301 || s.status == 302 || s.status == 303 || s.status == 307 ||
                   s.status == 308) &&
                  s.headers.contains("Location");
  std::string auth = asciiLowercase(s.headers.value("WWW-Authenticate").value_or(""));
  // The value has to start with Basic or Digest. A 401 that starts with another scheme goes to the
  // observer as the answer, with no challenge.
  bool challenge = s.status == 401 && (auth.rfind("basic", 0) == 0 || auth.rfind("digest", 0) == 0);
  if (redirect) {
    s.hold = Transfer::State::Hold::Redirect;
  } else if (challenge) {
    s.hold = Transfer::State::Hold::Auth;
  } else {
    s.transport->announce(t->shared_from_this());
  }
  return n;
}

// Receives body data. Returning less than was offered makes curl abort the load;
// CURL_WRITEFUNC_PAUSE keeps the bytes in curl, which offers them again after the pause. The order
// of the checks matters, since announce() can itself start the wait that is tested further down.
size_t onWrite(char* data, size_t size, size_t count, void* userdata) {
  Transfer* t = static_cast<Transfer*>(userdata);
  Transfer::State& s = t->state();
  size_t n = size * count;
  if (s.completed) return 0;
  // A pause asked for before the transfer got going can be dropped by libcurl when it starts;
  // pausing from here holds whatever the suspension missed, and resuming hands this data again.
  if (s.suspended) return CURL_WRITEFUNC_PAUSE;
  s.lastActivity = SteadyClock::now();
  s.replied = true;
  // A file URL has no status line, so its response is announced with its first bytes; an empty
  // file gets it in onDone().
  if (!s.announced && s.hold == Transfer::State::Hold::None) {
    s.transport->announce(t->shared_from_this());
  }
  // The body of a redirect or a 401 is kept, because the loader may still choose that reply as its
  // answer. If the load moves on, startHop() throws the body away.
  if (s.hold != Transfer::State::Hold::None) {
    s.heldBody.insert(s.heldBody.end(), data, data + n);
    return n;
  }
  // Nothing is consumed here, so the observer gets these same bytes once, after
  // allowResponse(true).
  if (s.wait == Transfer::State::Wait::Response) {
    s.pausedForDecision = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (s.observer) {
    s.observer->transferDidReceiveData(*t, reinterpret_cast<const std::uint8_t*>(data), n);
  }
  return n;
}

// Hands curl the next piece of the body. 0 means the end: a body of 100 bytes read with a capacity
// of 64 gives 64, then 36, then 0.
size_t onRead(char* buffer, size_t size, size_t count, void* userdata) {
  Transfer* t = static_cast<Transfer*>(userdata);
  Transfer::State& s = t->state();
  size_t capacity = size * count;
  s.lastActivity = SteadyClock::now();
  size_t n = 0;
  if (const auto& body = s.request.HTTPBody()) {
    // The inner min keeps the subtraction from wrapping below zero if the offset were past the end
    // of the body.
    n = std::min(capacity, body->size() - std::min(body->size(), s.bodyOffset));
    if (n) std::memcpy(buffer, body->data() + s.bodyOffset, n);
    s.bodyOffset += n;
  } else if (const auto& stream = s.request.HTTPBodyStream()) {
    long r = stream->read(reinterpret_cast<std::uint8_t*>(buffer), capacity);
    if (r < 0) {
      // The flag tells onDone() that the failure came from the stream, so it is reported as an
      // unknown error and not as a network one.
      s.streamFailed = true;
      return CURL_READFUNC_ABORT;
    }
    n = static_cast<size_t>(r);
  }
  if (n > 0) {
    // The observer hears about bytes given to curl, which may not all have left on the connection
    // yet. requestWritten, set in onDebug, tells what was really written.
    s.sent += static_cast<std::int64_t>(n);
    if (s.observer) {
      s.observer->transferDidSendBodyData(*t, static_cast<std::int64_t>(n), s.sent,
                                          s.expectedToSend);
    }
  }
  return n;
}

// Whether curl may send this request again after the connection dropped before any reply: only
// a body-less GET, HEAD, OPTIONS or TRACE, and only once. Anything else may already have taken
// effect on the server (an order, a payment, a logout): the caller gets the connection-lost error
// and decides, so the server never receives one call twice.
bool mayResendAfterDrop(const Transfer::State& s) {
  const UrlRequest& r = s.request;
  const std::string& m = r.HTTPMethod();
  const bool safe = m == "GET" || m == "HEAD" || m == "OPTIONS" || m == "TRACE";
  // An empty in-memory body counts as none; a stream counts as a body whatever it holds.
  const bool body = (r.HTTPBody() && !r.HTTPBody()->empty()) || r.HTTPBodyStream() != nullptr;
  return safe && !body && s.resends == 0;
}

// A send that follows an earlier one of this hop without a byte of reply in between is curl
// retrying on a fresh connection after a reused one died.
bool isResendAfterDrop(const Transfer::State& s) { return s.sends > 0 && !s.replied; }

// Sees what curl wrote on the connection: a head or body byte written means the request left,
// on this hop or any later one. Called only for bytes the connection took.
int onDebug(CURL*, curl_infotype type, char*, size_t size, void* userdata) {
  // TLS handshake bytes come under another type, so a load that fails in the handshake is still
  // reported as not sent.
  if ((type == CURLINFO_HEADER_OUT || type == CURLINFO_DATA_OUT) && size > 0) {
    stateOf(userdata).requestWritten = true;
  }
  return 0;
}

// Called by curl just before each request goes on the wire, its own resends included.
int onPrereq(void* userdata, char*, char*, int, int) {
  Transfer::State& s = stateOf(userdata);
  // A first send has sends at 0 and passes. After a silent drop sends is 1 and replied is false,
  // so the second send counts as a resend: allowed once for a GET, refused for a POST. After a 401
  // replied is true, and curl's authentication round passes as an ordinary send.
  if (isResendAfterDrop(s)) {
    if (!mayResendAfterDrop(s)) {
      s.resendRefused = true;
      // curl then ends the hop with an error of its own; onDone() sees resendRefused first and
      // reports a lost connection.
      return CURL_PREREQFUNC_ABORT;
    }
    ++s.resends;
  }
  ++s.sends;
  s.replied = false;
  return CURL_PREREQFUNC_OK;
}

// Called when curl needs the body from an earlier position again. It also refuses a resend with a
// body, because curl may rewind before onPrereq gets its turn.
int onSeek(void* userdata, curl_off_t offset, int origin) {
  Transfer::State& s = stateOf(userdata);
  // A rewind after the server answered is curl's own authentication round, which the server
  // expects; a rewind without any reply is a resend after a drop, which is refused here too.
  if (isResendAfterDrop(s)) {
    s.resendRefused = true;
    return CURL_SEEKFUNC_FAIL;
  }
  // Only in-memory bodies can start over.
  if (origin != SEEK_SET || !s.request.HTTPBody()) return CURL_SEEKFUNC_CANTSEEK;
  if (offset < 0 || static_cast<size_t>(offset) > s.request.HTTPBody()->size())
    return CURL_SEEKFUNC_FAIL;
  // Both counters move together: after a rewind to 0 the next onRead starts with the first byte,
  // and the progress given to the observer starts again.
  s.bodyOffset = static_cast<size_t>(offset);
  s.sent = offset;
  return CURL_SEEKFUNC_OK;
}

// The server's chain, checked here instead of by curl: the loader may accept or refuse it.
int onVerifyCertificate(X509_STORE_CTX* store, void* arg) {
  // Runs inside the handshake on the network thread, which stays blocked until the answer comes, a
  // cancel arrives or the timeout passes; other loads wait meanwhile. An observer may answer
  // within the call or from another thread, but must not depend on work posted to the network
  // thread.
  Transfer* t = static_cast<Transfer*>(arg);
  Transfer::State& s = t->state();
  std::vector<sec::CertificatePtr> certs;
  // The server's own certificate goes first, then the others it sent. The server's certificate is
  // normally part of that second list too, so the comparison below keeps it from appearing twice.
  certs.push_back(sec::Certificate::fromX509(X509_STORE_CTX_get0_cert(store)));
  if (STACK_OF(X509)* chain = X509_STORE_CTX_get0_untrusted(store)) {
    for (int i = 0; i < sk_X509_num(chain); ++i) {
      X509* c = sk_X509_value(chain, i);
      if (X509_cmp(c, X509_STORE_CTX_get0_cert(store)) != 0) {
        certs.push_back(sec::Certificate::fromX509(c));
      }
    }
  }
  const Url& url = *s.request.URL();
  // curl's own host name check is switched off in startHop(), so the name goes into the SSL policy
  // that the trust is evaluated with.
  std::string host = url.host();
  int port = url.port().value_or(443);
  auto trust = sec::Trust::createWithCertificates(certs, {sec::Policy::createSSL(true, host)});
  auto challenge = std::make_shared<UrlAuthenticationChallenge>(
      UrlProtectionSpace(host, port, "https", std::nullopt, kAuthenticationMethodServerTrust, trust),
      0, nullptr);
  {
    std::lock_guard lock(s.mutex);
    // Must be done before the observer is called. If it answered while waitingTrust was false, the
    // answer would be posted, onAuthAnswer() would drop it, and this wait would run into its
    // timeout.
    s.trustAnswer.reset();
    s.waitingTrust = true;
  }
  if (s.observer) {
    s.observer->transferDidReceiveChallenge(*t, challenge);
  } else {
    t->answerChallenge(UrlSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
  }
  std::optional<std::pair<UrlSessionAuthChallengeDisposition, UrlCredentialPtr>> answer;
  bool cancelled = false;
  {
    std::unique_lock lock(s.mutex);
    // The predicate also covers an answer given inside the call above: the wait then returns at
    // once.
    s.changed.wait_for(lock, s.timeout, [&] { return s.trustAnswer || s.cancelRequested; });
    answer = s.trustAnswer;
    cancelled = s.cancelRequested;
    // Cleared under the same lock that reads the answer. A later one takes the posted path, where
    // onAuthAnswer() ignores it because no HTTP challenge is pending.
    s.waitingTrust = false;
  }
  bool accept = false;
  // A cancel wins even if an answer arrived too.
  if (cancelled) {
    s.tlsFailure = kUrlErrorCancelled;
  } else if (!answer) {
    s.tlsFailure = kUrlErrorTimedOut;
  } else {
    auto [disposition, credential] = *answer;
    // A credential that carries a server trust accepts the chain without evaluating it: the loader
    // has made the decision. Any other credential falls back to the evaluation, as default
    // handling does, and the remaining dispositions end the load as cancelled.
    if (disposition == UrlSessionAuthChallengeDisposition::UseCredential && credential &&
        credential->serverTrust()) {
      accept = true;
    } else if (disposition == UrlSessionAuthChallengeDisposition::UseCredential ||
               disposition == UrlSessionAuthChallengeDisposition::PerformDefaultHandling) {
      accept = sec::isTrusted(trust->evaluate());
      if (!accept) s.tlsFailure = kUrlErrorServerCertificateUntrusted;
    } else {
      s.tlsFailure = kUrlErrorCancelled;
    }
  }
  // The time spent waiting for the loader must not count as silence from the server, or
  // checkTimeouts() could end the load right after the handshake.
  s.lastActivity = SteadyClock::now();
  if (!accept) X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
  return accept ? 1 : 0;
}

// curl calls this after applying its own TLS options, so the settings here win. SSL_VERIFY_PEER is
// needed because, with verification off, OpenSSL would go on with the handshake even when
// onVerifyCertificate returns 0.
CURLcode onSslContext(CURL*, void* sslctx, void* userdata) {
  SSL_CTX* ctx = static_cast<SSL_CTX*>(sslctx);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(ctx, onVerifyCertificate, userdata);
  // A resumed TLS session skips the certificate exchange, and with it the question to the loader.
  // curl's own session cache is switched off in startHop() for the same reason.
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  return CURLE_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TransferObserver defaults

void TransferObserver::transferWillRedirect(Transfer& transfer, const HttpUrlResponsePtr&,
                                            const UrlRequest& proposed) {
  // Following is the default. Answering within the event works because continueRedirect() only
  // posts a task.
  transfer.continueRedirect(proposed);
}

void TransferObserver::transferDidReceiveChallenge(Transfer& transfer,
                                                   const UrlAuthenticationChallengePtr&) {
  // For a server certificate this leads to the evaluation of the chain; for HTTP authentication
  // the 401 becomes the answer.
  transfer.answerChallenge(UrlSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Transfer

Transfer::Transfer(std::unique_ptr<State> state) : state_(std::move(state)) {}

// A started transfer has gone through complete() by now, which frees both through removeHandle(),
// so usually nothing is left to do here.
Transfer::~Transfer() {
  if (state_->headerList) curl_slist_free_all(state_->headerList);
  if (state_->easy) curl_easy_cleanup(state_->easy);
}

// Works in two ways at once: the flag and the signal end a wait inside the handshake, and the
// posted task ends a load in any other phase. Since start() posted its task earlier, the cancel
// cannot overtake the start of the load. After completion it does nothing.
void Transfer::cancel() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->completeFlag) return;
    state_->cancelRequested = true;
  }
  state_->changed.notify_all();
  auto self = shared_from_this();
  state_->transport->post([self] { self->state_->transport->onCancel(self); });
}

// Takes effect when the network thread gets to the task, so data events may still arrive after
// this returns.
void Transfer::suspend() {
  auto self = shared_from_this();
  state_->transport->post([self] { self->state_->transport->onSuspend(self, true); });
}

void Transfer::resume() {
  auto self = shared_from_this();
  state_->transport->post([self] { self->state_->transport->onSuspend(self, false); });
}

// nullopt means "do not follow": the 3xx reply and its body then go to the observer. The call
// returns before the next hop starts.
void Transfer::continueRedirect(std::optional<UrlRequest> request) {
  auto self = shared_from_this();
  state_->transport->post([self, request = std::move(request)]() mutable {
    self->state_->transport->onRedirectAnswer(self, std::move(request));
  });
}

// Serves both kinds of challenge. While the handshake waits, the answer is stored and the thread
// woken, since a posted task could not run there; otherwise it goes through the queue to
// onAuthAnswer().
void Transfer::answerChallenge(UrlSessionAuthChallengeDisposition disposition,
                               UrlCredentialPtr credential) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->waitingTrust) {
      // The first answer counts; later ones for the same certificate are dropped.
      if (!state_->trustAnswer) state_->trustAnswer = {disposition, std::move(credential)};
      state_->changed.notify_all();
      return;
    }
  }
  auto self = shared_from_this();
  state_->transport->post([self, disposition, credential = std::move(credential)] {
    self->state_->transport->onAuthAnswer(self, disposition, credential);
  });
}

void Transfer::allowResponse(bool allow) {
  auto self = shared_from_this();
  state_->transport->post([self, allow] { self->state_->transport->onResponseAnswer(self, allow); });
}

// Ends the load with an error the caller chose. The test runs on the network thread, so a load
// that completes before the task runs keeps its own result.
void Transfer::failWithCode(int code) {
  auto self = shared_from_this();
  state_->transport->post([self, code] {
    if (!self->state_->completed) self->state_->transport->fail(self, code);
  });
}

// Gives a copy, since a redirect may replace the request on the network thread at any moment.
UrlRequest Transfer::currentRequest() const {
  std::lock_guard lock(state_->mutex);
  return state_->request;
}

bool Transfer::isComplete() const {
  std::lock_guard lock(state_->mutex);
  return state_->completeFlag;
}

// ---------------------------------------------------------------------------------------------
// The network thread

void UrlTransport::Impl::loop() {
  // Each round runs the posted tasks, lets curl work, handles finished hops, ends silent loads and
  // then sleeps. Running the tasks first means that new loads and answers take part in the same
  // round.
  for (;;) {
    runTasks();
    int running = 0;
    curl_multi_perform(multi, &running);
    while (CURLMsg* msg = curl_multi_info_read(multi, &running)) {
      if (msg->msg != CURLMSG_DONE) continue;
      void* priv = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
      // Read before onDone(), which frees the handle; the message is not valid after that.
      CURLcode code = msg->data.result;
      auto* raw = static_cast<Transfer*>(priv);
      if (!raw) continue;
      // The handle carries a plain pointer. Taking a shared one here is possible because active
      // still holds the transfer, and it keeps the transfer alive when complete() erases it from
      // there.
      auto t = raw->shared_from_this();
      onDone(t, code);
    }
    checkTimeouts();

    long curlTimeout = -1;
    curl_multi_timeout(multi, &curlTimeout);
    // curl reports -1 when it has no timer of its own; the wait is then bounded by a minute or by
    // the nearest timeout.
    long waitMs = curlTimeout < 0 ? 60000 : curlTimeout;
    auto now = SteadyClock::now();
    for (const auto& t : active) {
      auto& s = t->state();
      if (!s.inMulti || s.suspended || s.wait != Transfer::State::Wait::None) continue;
      // The conversion cuts off fractions, so 0.4 ms left would become 0 and the loop would spin
      // until the deadline. Adding 1 makes it sleep 1 ms instead; a deadline already past gives 0
      // through the max below.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(s.lastActivity + s.timeout - now).count() + 1;
      waitMs = std::min<long>(waitMs, std::max<long>(left, 0));
    }
    {
      std::lock_guard lock(mutex);
      // Tasks posted by the network thread itself send no wakeup, so they have to be noticed here
      // or they would wait for the whole sleep.
      if (!tasks.empty()) waitMs = 0;
    }
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min<long>(waitMs, 60000)), nullptr);
  }
}

void UrlTransport::Impl::runTasks() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex);
    // The batch is taken out under the lock and run without it, because tasks post further tasks.
    // Those join the next round.
    batch.swap(tasks);
  }
  for (auto& fn : batch) fn();
}

void UrlTransport::Impl::checkTimeouts() {
  auto now = SteadyClock::now();
  std::vector<std::shared_ptr<Transfer>> expired;
  for (const auto& t : active) {
    auto& s = t->state();
    // A load that is suspended or waits for its loader is quiet for a reason and does not expire.
    if (!s.inMulti || s.suspended || s.wait != Transfer::State::Wait::None) continue;
    if (now - s.lastActivity >= s.timeout) expired.push_back(t);
  }
  // Done after the scan: fail() erases the transfer from active, which would break the loop above.
  for (const auto& t : expired) fail(t, kUrlErrorTimedOut);
}

// The order matters: the handle leaves the multi handle before it is freed, and the header list
// goes last because the handle refers to it. May be called when there is nothing to free.
void UrlTransport::Impl::removeHandle(Transfer::State& s) {
  if (s.easy) {
    if (s.inMulti) curl_multi_remove_handle(multi, s.easy);
    curl_easy_cleanup(s.easy);
    s.easy = nullptr;
  }
  s.inMulti = false;
  if (s.headerList) {
    curl_slist_free_all(s.headerList);
    s.headerList = nullptr;
  }
}

// The single end of a load, with a null error for success. The caller must pass a pointer of its
// own and not the element inside active, since the erase below destroys that one.
void UrlTransport::Impl::complete(const std::shared_ptr<Transfer>& t, ErrorPtr error) {
  auto& s = t->state();
  if (s.completed) return;
  // Set before anything else, so that a late answer, a cancel or a second failure finds the load
  // closed.
  s.completed = true;
  removeHandle(s);
  if (const auto& stream = s.request.HTTPBodyStream()) stream->close();
  {
    std::lock_guard lock(s.mutex);
    s.completeFlag = true;
  }
  auto observer = std::move(s.observer);
  s.observer.reset();
  active.erase(t);
  // Comes last: handles are freed and the flags set, so isComplete() is already true when the
  // observer hears of it.
  if (observer) observer->transferDidComplete(*t, error);
}

void UrlTransport::Impl::fail(const std::shared_ptr<Transfer>& t, int code, std::string failingURL) {
  auto& s = t->state();
  if (failingURL.empty()) failingURL = urlText(s);
  // Tells the caller whether trying again could repeat an effect. A failed host lookup on the
  // first hop is NotSent, a drop after the request head is Sent, and a drop in the middle of the
  // reply is Answered. The flags last across hops, so a redirect target that cannot be reached is
  // Answered too.
  const UrlSending sending = s.serverAnswered   ? UrlSending::Answered
                             : s.requestWritten ? UrlSending::Sent
                                                : UrlSending::NotSent;
  complete(t, makeUrlError(code, failingURL, sending));
}

// Begins one request of the load: the first, the one after a redirect, or a repeat with a
// credential. Errors found here end the load at once. The reset below covers what belongs to a
// single hop; the redirect and authentication counts and the two sending flags carry on.
void UrlTransport::Impl::startHop(const std::shared_ptr<Transfer>& t) {
  auto& s = t->state();
  removeHandle(s);
  const UrlRequest& r = s.request;
  if (!r.URL()) {
    return fail(t, kUrlErrorUnsupportedURL);
  }
  std::string scheme = asciiLowercase(r.URL()->scheme());
  if (scheme != "http" && scheme != "https" && scheme != "file") {
    return fail(t, kUrlErrorUnsupportedURL);
  }
  s.status = 0;
  s.headers = HttpHeaders();
  s.headersDone = false;
  s.response.reset();
  s.announced = false;
  s.hold = Transfer::State::Hold::None;
  s.heldBody.clear();
  s.wait = Transfer::State::Wait::None;
  s.pausedForDecision = false;
  s.doneWhileWaiting = false;
  s.bodyOffset = 0;
  s.sent = 0;
  s.tlsFailure = 0;
  s.streamFailed = false;
  s.sends = 0;
  s.resends = 0;
  s.replied = false;
  s.resendRefused = false;
  double seconds = r.timeoutInterval();
  // Written as a negation so that a NaN is replaced by the default too, along with zero and
  // negative values. The cap below keeps a huge timeout within the range of the clock's integer
  // ticks.
  if (!(seconds > 0)) seconds = UrlRequest::kDefaultTimeoutInterval;
  s.timeout = std::chrono::duration_cast<SteadyClock::duration>(
      std::chrono::duration<double>(std::min(seconds, 1e7)));
  s.lastActivity = SteadyClock::now();

  // A fresh handle for every hop: a reset handle that is used again keeps a pointer to the last
  // response's freed header lines, which a folded header line in the next response then reads.
  CURL* e = curl_easy_init();
  s.easy = e;
  std::string url = r.URL()->absoluteString();
  auto hash = url.find('#');
  if (hash != std::string::npos) url.resize(hash);  // fragments never go on the wire
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  // A plain pointer, valid because active holds the transfer for as long as the handle is in use.
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects go through handleRedirect(), so that the observer can change or refuse them; curl
  // following them by itself would skip that.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  // The wildcard matches every host, so no request goes through a proxy.
  curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  // Keeps curl from using signals for its timeouts, which is not suited to a process with several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, onPrereq);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, t.get());
  // The debug callback is how curl tells which bytes it wrote; it runs only when verbose, and
  // then takes curl's text lines too, which go nowhere.
  curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, onDebug);
  curl_easy_setopt(e, CURLOPT_DEBUGDATA, t.get());
  curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);  // onVerifyCertificate decides instead
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
  curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, t.get());
  curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  // A request that does not handle cookies never sees the shared jar: it sends none from it and
  // stores none in it.
  if (r.HTTPShouldHandleCookies()) {
    curl_easy_setopt(e, CURLOPT_SHARE, share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
  }

  HttpHeaders headers = r.allHTTPHeaderFields();
  // Given to curl as an option and taken out of the header list, because curl decodes a compressed
  // reply only when it was told of the encoding this way.
  std::string acceptEncoding = headers.value("Accept-Encoding").value_or("");
  headers.remove("Accept-Encoding");
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, acceptEncoding.c_str());

  const std::string& method = r.HTTPMethod();
  bool hasBody = r.HTTPBody().has_value() || r.HTTPBodyStream() != nullptr;
  if (method == "HEAD") {
    // Tells curl that the reply has no body; it would otherwise wait for the length that the
    // headers announce. A body set on a HEAD request is not sent.
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    hasBody = false;
  } else if (hasBody || method == "POST") {
    // POST mode makes curl read a body through onRead. It serves other methods as well: a PUT with
    // a body is sent this way and gets its name from CURLOPT_CUSTOMREQUEST below.
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(e, CURLOPT_READDATA, t.get());
    curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, onSeek);
    curl_easy_setopt(e, CURLOPT_SEEKDATA, t.get());
    if (r.HTTPBody()) {
      s.expectedToSend = static_cast<std::int64_t>(r.HTTPBody()->size());
    } else if (r.HTTPBodyStream()) {
      s.expectedToSend = -1;
      // A stream does not know its length, so a Content-Length set by the caller is used for the
      // progress events and for curl.
      if (auto length = headers.value("Content-Length")) {
        s.expectedToSend = std::atoll(length->c_str());
      }
      r.HTTPBodyStream()->open();
    } else {
      s.expectedToSend = 0;
    }
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.expectedToSend));
    if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (hasBody && !headers.contains("Content-Type")) {
      // The default applies only when there is a body and the caller named no type.
      headers.set("Content-Type", "application/x-www-form-urlencoded");
    }
  } else if (method != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (s.credential && s.credential->user()) {
    curl_easy_setopt(e, CURLOPT_USERNAME, s.credential->user()->c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, s.credential->password().value_or("").c_str());
    // The scheme comes from the challenge that handleAuth() saw. With digest, curl makes a round
    // of its own first to get the server's nonce, which is why one hop can send twice.
    curl_easy_setopt(e, CURLOPT_HTTPAUTH, s.digest ? CURLAUTH_DIGEST : CURLAUTH_BASIC);
  }
  curl_slist* list = nullptr;
  for (const auto& [name, value] : headers.fields()) {
    // curl's notation for a header with an empty value is "Name;". Writing "Name:" would instead
    // remove the header.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  }
  // These two lines take away headers that curl adds to a POST by itself: an Expect that makes it
  // wait for a 100 reply before the body, and a content type that the caller did not ask for.
  if (!headers.contains("Expect")) list = curl_slist_append(list, "Expect:");
  if (!headers.contains("Content-Type")) list = curl_slist_append(list, "Content-Type:");
  // curl does not copy the list, so it has to live as long as the handle; removeHandle() frees
  // both.
  s.headerList = list;
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

  curl_multi_add_handle(multi, e);
  s.inMulti = true;
  // A new handle starts unpaused, so a suspension from before the start or from an earlier hop has
  // to be applied again.
  if (s.suspended) curl_easy_pause(e, CURLPAUSE_ALL);
}

// Gives the response to the observer, once per hop.
void UrlTransport::Impl::announce(const std::shared_ptr<Transfer>& t) {
  auto& s = t->state();
  if (s.announced) return;
  s.announced = true;
  if (!s.response) {
    // Not HTTP: a file. Its length is known up front.
    const Url& url = *s.request.URL();
    std::int64_t length = -1;
    struct stat st {};
    // If the file cannot be examined, the length stays -1, meaning unknown.
    if (::stat(url.path().c_str(), &st) == 0) length = st.st_size;
    s.response = std::make_shared<UrlResponse>(url, mimeTypeForPath(url.path()), length, std::nullopt);
  }
  // From here until allowResponse() the body is held back and no timeout runs. Without this option
  // the body follows straight away.
  if (s.options.decideResponses) s.wait = Transfer::State::Wait::Response;
  if (s.observer) s.observer->transferDidReceiveResponse(*t, s.response);
}

// Ends a hop whose response is announced. If the loader has not decided yet, it only notes that
// the hop is over, and onResponseAnswer() calls it again.
void UrlTransport::Impl::finishAfterAnnounce(const std::shared_ptr<Transfer>& t) {
  auto& s = t->state();
  if (s.completed) return;
  if (s.wait == Transfer::State::Wait::Response) {
    s.doneWhileWaiting = true;
    return;
  }
  // Only a reply that was held as a redirect or a 401 has a body here; an ordinary one was passed
  // on piece by piece in onWrite().
  if (!s.heldBody.empty() && s.observer) {
    Data body = std::move(s.heldBody);
    s.heldBody.clear();
    s.observer->transferDidReceiveData(*t, body.data(), body.size());
  }
  complete(t, nullptr);
}

// Makes a held 3xx or 401 the answer of the load. The hop is already over, so its whole body is in
// heldBody and goes out as one piece after the response.
void UrlTransport::Impl::deliverHeld(const std::shared_ptr<Transfer>& t) {
  auto& s = t->state();
  s.hold = Transfer::State::Hold::None;
  announce(t);
  finishAfterAnnounce(t);
}

// Called once curl has finished a hop, well or badly. Failures decided by the callbacks are tested
// first, since curl only knows a general error for them.
void UrlTransport::Impl::onDone(const std::shared_ptr<Transfer>& t, CURLcode code) {
  auto& s = t->state();
  if (s.completed) return;
  curl_multi_remove_handle(multi, s.easy);
  // Cleared so that removeHandle() does not take the handle out of the multi handle a second time.
  s.inMulti = false;
  if (s.tlsFailure) return fail(t, s.tlsFailure);
  if (s.resendRefused) return fail(t, kUrlErrorNetworkConnectionLost);
  if (code != CURLE_OK) {
    if (s.streamFailed) return fail(t, kUrlErrorUnknown);
    return fail(t, failureCode(s, code));
  }
  if (s.hold == Transfer::State::Hold::Redirect) return handleRedirect(t);
  if (s.hold == Transfer::State::Hold::Auth) return handleAuth(t);
  announce(t);
  finishAfterAnnounce(t);
}

void UrlTransport::Impl::handleRedirect(const std::shared_ptr<Transfer>& t) {
  auto& s = t->state();
  // The cast holds because onHeader sets hold to Redirect only after storing an HTTP response.
  auto response = std::static_pointer_cast<const HttpUrlResponse>(s.response);
  if (!s.request.followsRedirects()) return deliverHeld(t);  // the 3xx is the answer
  std::string location = s.headers.value("Location").value_or("");
  // The location may be relative: it is resolved against the URL of the current hop, not that of
  // the first request.
  std::optional<Url> target = Url::URLWithString(location, *s.request.URL());
  if (!target) return deliverHeld(t);  // nothing to follow: the 3xx is the answer
  if (!isHttpScheme(target->scheme())) {
    // The error names the target that was refused, not the URL that redirected there.
    return fail(t, kUrlErrorUnsupportedURL, target->absoluteString());
  }
  // Counts redirects already followed: with a maximum of 2, the third one fails.
  if (s.redirects >= s.options.maximumRedirects) {
    return fail(t, kUrlErrorHTTPTooManyRedirects);
  }
  UrlRequest next = s.request;
  next.setURL(*target);
  int code = s.status;
  const std::string& method = s.request.HTTPMethod();
  // A 303 turns every method except HEAD into a GET, while a 301 or 302 does so only for a POST.
  // So a PUT answered with 302 stays a PUT with its body, and a 307 or 308 changes nothing. The
  // headers that describe the dropped body go with it.
  if ((code == 303 && method != "HEAD") || ((code == 301 || code == 302) && method == "POST")) {
    next.setHTTPMethod("GET");
    next.setHTTPBody(std::nullopt);
    next.setHTTPBodyStream(nullptr);
    next.setValue(std::nullopt, "Content-Type");
    next.setValue(std::nullopt, "Content-Length");
  }
  const Url& from = *s.request.URL();
  // Host, port and scheme must all match for the header to stay. The ports are compared as
  // written, so an explicit 443 and a missing port count as different, and the header is then
  // dropped.
  if (asciiLowercase(from.host()) != asciiLowercase(target->host()) ||
      from.port() != target->port() || asciiLowercase(from.scheme()) != asciiLowercase(target->scheme())) {
    next.setValue(std::nullopt, "Authorization");  // credentials stay with their origin
  }
  s.wait = Transfer::State::Wait::Redirect;
  if (s.observer) {
    s.observer->transferWillRedirect(*t, response, next);
  } else {
    t->continueRedirect(next);
  }
}

void UrlTransport::Impl::onRedirectAnswer(const std::shared_ptr<Transfer>& t,
                                          std::optional<UrlRequest> request) {
  auto& s = t->state();
  // Answers that come late or twice are dropped: the first one has already ended the wait.
  if (s.completed || s.wait != Transfer::State::Wait::Redirect) return;
  s.wait = Transfer::State::Wait::None;
  if (!request) return deliverHeld(t);
  ++s.redirects;
  // A credential given for the old address is not sent to the new one; a 401 there asks again.
  s.credential.reset();
  {
    std::lock_guard lock(s.mutex);
    s.request = std::move(*request);
  }
  startHop(t);
}

// Turns a held 401 into a challenge with the host, port, scheme and realm. A missing port is
// filled in, so that an https address without one is reported with 443.
void UrlTransport::Impl::handleAuth(const std::shared_ptr<Transfer>& t) {
  auto& s = t->state();
  const Url& url = *s.request.URL();
  std::string value = s.headers.value("WWW-Authenticate").value_or("");
  bool digest = asciiLowercase(value).rfind("digest", 0) == 0;
  std::string scheme = asciiLowercase(url.scheme());
  auto challenge = std::make_shared<UrlAuthenticationChallenge>(
      UrlProtectionSpace(url.host(), url.port().value_or(scheme == "https" ? 443 : 80), scheme,
                         realmOf(value),
                         digest ? kAuthenticationMethodHTTPDigest : kAuthenticationMethodHTTPBasic),
      s.authFailures, s.response);
  s.digest = digest;
  s.wait = Transfer::State::Wait::Challenge;
  if (s.observer) {
    s.observer->transferDidReceiveChallenge(*t, challenge);
  } else {
    t->answerChallenge(UrlSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
  }
}

// Decides what follows a 401: a new hop with the credential, a cancelled load, or the 401 itself
// as the answer. A trust answer that arrives too late also lands here and is dropped by the first
// test.
void UrlTransport::Impl::onAuthAnswer(const std::shared_ptr<Transfer>& t,
                                      UrlSessionAuthChallengeDisposition d,
                                      UrlCredentialPtr credential) {
  auto& s = t->state();
  if (s.completed || s.wait != Transfer::State::Wait::Challenge) return;
  s.wait = Transfer::State::Wait::None;
  switch (d) {
    case UrlSessionAuthChallengeDisposition::UseCredential:
      if (credential && credential->user()) {
        ++s.authFailures;
        s.credential = std::move(credential);
          // A stream cannot be read twice: without its body the retry would be wrong.
        if (s.request.HTTPBodyStream()) return deliverHeld(t);
        // The same request starts again from the first byte of its in-memory body, now with the
        // credential.
        return startHop(t);
      }
      return deliverHeld(t);
    case UrlSessionAuthChallengeDisposition::CancelAuthenticationChallenge:
      return fail(t, kUrlErrorCancelled);
    default:
      // No credential store: the 401 itself is the answer.
      return deliverHeld(t);
  }
}

// Ends the wait begun in announce(). Three states are possible: the hop is already over, curl is
// paused with body data, or no data has come yet, and then the body simply flows when it does.
void UrlTransport::Impl::onResponseAnswer(const std::shared_ptr<Transfer>& t, bool allow) {
  auto& s = t->state();
  if (s.completed || s.wait != Transfer::State::Wait::Response) return;
  s.wait = Transfer::State::Wait::None;
  // The time taken to decide does not count as silence.
  s.lastActivity = SteadyClock::now();
  if (!allow) return fail(t, kUrlErrorCancelled);
  if (s.doneWhileWaiting) return finishAfterAnnounce(t);
  if (s.pausedForDecision && s.easy) {
    s.pausedForDecision = false;
    // If the load is also suspended it stays paused. With pausedForDecision cleared, the later
    // resume releases it fully.
    if (!s.suspended) curl_easy_pause(s.easy, CURLPAUSE_CONT);
  }
}

void UrlTransport::Impl::onCancel(const std::shared_ptr<Transfer>& t) {
  if (t->state().completed) return;
  fail(t, kUrlErrorCancelled);
}

void UrlTransport::Impl::onSuspend(const std::shared_ptr<Transfer>& t, bool suspend) {
  auto& s = t->state();
  // Suspensions do not add up: after two calls to suspend(), one resume() is enough.
  if (s.completed || s.suspended == suspend) return;
  // Changed before curl is told, because unpausing can call onWrite at once, and it would pause
  // again if the flag were still set.
  s.suspended = suspend;
  s.lastActivity = SteadyClock::now();
  // Between two hops there is no running handle; the flag is enough, since startHop() looks at it.
  if (!s.easy || !s.inMulti) return;
  if (suspend) {
    curl_easy_pause(s.easy, CURLPAUSE_ALL);
  } else {
    // If the response is still undecided, only sending goes on and receiving stays paused until
    // allowResponse().
    curl_easy_pause(s.easy, s.pausedForDecision ? CURLPAUSE_RECV : CURLPAUSE_CONT);
  }
}

// ---------------------------------------------------------------------------------------------
// UrlTransport

UrlTransport::UrlTransport() : impl_(std::make_unique<Impl>()) {}

UrlTransport& UrlTransport::shared() {
  // Lives for the process: its thread serves every loader until exit.
  static UrlTransport* transport = new UrlTransport();
  return *transport;
}

void UrlTransport::post(std::function<void()> fn) { impl_->post(std::move(fn)); }

bool UrlTransport::isNetworkThread() const { return std::this_thread::get_id() == impl_->threadId; }

// Runs fn on the network thread and waits for it. On that thread itself it runs directly, as
// waiting there for a posted task would never end. The wait also keeps the captured references
// valid.
void UrlTransport::runSync(const std::function<void()>& fn) {
  if (isNetworkThread()) return fn();
  std::promise<void> done;
  impl_->post([&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

// Returns before the load begins. The state is filled in completely before the task is posted,
// since the network thread owns it from then on. The load goes on even if the caller drops the
// returned pointer, because active holds the transfer.
TransferPtr UrlTransport::start(UrlRequest request, std::shared_ptr<TransferObserver> observer,
                                TransferOptions options) {
  auto state = std::make_unique<Transfer::State>();
  state->transport = impl_.get();
  state->observer = std::move(observer);
  state->options = options;
  state->request = std::move(request);
  auto transfer = std::make_shared<Transfer>(std::move(state));
  Impl* impl = impl_.get();
  impl->post([impl, transfer] {
    impl->active.insert(transfer);
    impl->startHop(transfer);
  });
  return transfer;
}

std::vector<HttpCookie> UrlTransport::cookies() {
  std::vector<HttpCookie> out;
  // curl offers the jar only through an easy handle, so a short-lived one is attached to the share
  // and never performs a transfer.
  runSync([&] {
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_SHARE, impl_->share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    curl_slist* list = nullptr;
    curl_easy_getinfo(e, CURLINFO_COOKIELIST, &list);
    for (curl_slist* p = list; p; p = p->next) {
      // Netscape format: domain, subdomains flag, path, secure, expiry, name, value.
      std::vector<std::string> f;
      std::string line = p->data;
      std::size_t start = 0;
      // Six fields end with a tab, and what remains is the value. A line with fewer tabs is
      // skipped.
      for (int i = 0; i < 6; ++i) {
        auto tab = line.find('\t', start);
        if (tab == std::string::npos) break;
        f.push_back(line.substr(start, tab - start));
        start = tab + 1;
      }
      if (f.size() != 6) continue;
      f.push_back(line.substr(start));
      HttpCookie c;
      c.domain = f[0];
      // curl marks HttpOnly cookies with this prefix of 10 characters in front of the domain; it
      // is not part of the name.
      if (c.domain.rfind("#HttpOnly_", 0) == 0) c.domain = c.domain.substr(10);
      c.path = f[2];
      c.secure = f[3] == "TRUE";
      c.expiresDate = std::atoll(f[4].c_str());
      c.name = f[5];
      c.value = f[6];
      out.push_back(std::move(c));
    }
    // The list is a copy that curl leaves to the caller to free.
    curl_slist_free_all(list);
    curl_easy_cleanup(e);
  });
  return out;
}

void UrlTransport::setCookie(const HttpCookie& c) {
  // The jar takes a cookie as one tab-separated line read up to a NUL or a line break, skipping
  // empty fields and taking a line that starts with "#" for a comment: a field holding a control
  // character, an empty name or domain (or dots only), or a domain starting with "#" would give
  // another name, domain or path than the one set. Cookies allow none of these: refused.
  auto hasControl = [](const std::string& text) {
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be
    // negative and be refused as control characters.
    return std::any_of(text.begin(), text.end(),
                       [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f; });
  };
  if (hasControl(c.name) || hasControl(c.value) || hasControl(c.domain) || hasControl(c.path) ||
      c.name.empty() || c.domain.find_first_not_of('.') == std::string::npos ||
      c.domain[0] == '#') {
    return;
  }
  std::string domain = c.domain;
  // A leading dot means that the cookie is valid for subdomains too: ".shop.test" gives TRUE,
  // "shop.test" gives FALSE.
  bool subdomains = !domain.empty() && domain[0] == '.';
  // The same order of fields that cookies() reads back. An empty path is written as "/", because
  // the jar skips empty fields and the later ones would move up by one.
  std::string line = domain + "\t" + (subdomains ? "TRUE" : "FALSE") + "\t" +
                     (c.path.empty() ? "/" : c.path) + "\t" + (c.secure ? "TRUE" : "FALSE") + "\t" +
                     std::to_string(c.expiresDate) + "\t" + c.name + "\t" + c.value;
  runSync([&] {
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_SHARE, impl_->share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(e, CURLOPT_COOKIELIST, line.c_str());
    curl_easy_cleanup(e);
  });
}

// "ALL" empties the shared jar, session cookies included. It has taken effect when this returns,
// so a load started afterwards sends none of the old cookies.
void UrlTransport::deleteAllCookies() {
  runSync([&] {
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_SHARE, impl_->share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(e, CURLOPT_COOKIELIST, "ALL");
    curl_easy_cleanup(e);
  });
}

}  // namespace ns
