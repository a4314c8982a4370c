// A loopback stand-in for the platform server, both front ends under "/sdkapicoupon2/": the main
// front end's scrambled bodies are opened (gunzip, the "x…y" numbers less the key table, base64,
// JSON) and its replies scrambled the same way, without line breaks; the plain front end's forms
// are decoded and its replies sent as JSON. Each path answers a scripted reply (any of the four
// reply forms, or a raw reply for faults: status, delay, close, bad body), and every request is
// recorded with its decoded parameters. It speaks the wire format on its own, sharing only the
// key table with the client, so a fault on either side shows. The payments it carries out itself
// (coins, vouchers, star coins, the wallet) are charged per game order whenever the reply it sends
// says paid (even if cut on the way) or a script says it charged before failing, so a test can
// tell how often each game order was paid; so are the provider orders (Paylane app, WeChat) whose
// reply says settled without the provider (11), or whose script charged. Not a verifier of
// request keys.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "testing/FakeServer.h"

namespace testkit {

class FakePlatformServer {
 public:
  enum class FrontEnd { Main, Plain };

  struct Received {
    std::string path;  // behind the API base ("login/dologin")
    FrontEnd frontEnd = FrontEnd::Plain;
    // The main front end's text inside the gzip member ("x…y"), when it was gzip.
    std::optional<std::string> scrambledText;
    // The decoded parameters: the JSON object of a main request (nil when it could not be opened),
    // or a dictionary of the form's texts.
    ns::Value parameters;
    RecordedRequest raw;
  };

  // The key table both sides use: 64 entries whose first characters count.
  explicit FakePlatformServer(std::vector<std::string> keyTable);
  ~FakePlatformServer();
  FakePlatformServer(const FakePlatformServer&) = delete;
  FakePlatformServer& operator=(const FakePlatformServer&) = delete;

  // "http://127.0.0.1:<port>/sdkapicoupon2/".
  std::string apiBase() const;

  // Scripts the reply of a path: a JSON value, sent scrambled to the main front end and as JSON
  // to the plain one, with the status given. Later scripts replace earlier ones.
  void answer(const std::string& path, const ns::Value& json, int status = 200);
  // Any reply, sent as scripted (faults).
  void answerRaw(const std::string& path, Reply reply);
  // Replies taken in turn; the last one then stays.
  void answerSequence(const std::string& path, std::vector<Reply> replies);
  // The server charges the order, then answers with `fault` (an error status, garbage, a cut):
  // the money moved, and the client cannot read that it did.
  void chargeThen(const std::string& path, Reply fault);

  // How many times the server charged the game order `gameOrder` (the reference the payment
  // request carries as "y", a provider order as "n"), on any of the paths that charge.
  std::size_t charges(const std::string& gameOrder) const;
  // Every charge so far, in order: the game order of each.
  std::vector<std::string> charged() const;

  // The four reply forms.
  static ns::Value zbc(const ns::Value& z, ns::Dictionary fields = {});
  static ns::Value abc(const ns::Value& a, const ns::Value& b, const ns::Value& c = ns::Value());
  static ns::Value codeMsgData(const ns::Value& code, const ns::Value& msg,
                               const ns::Value& data = ns::Value());
  static ns::Value pagedList(ns::Array lists, const ns::Value& nowPage, const ns::Value& totalPage);

  // The checkout's endpoints answered as accepted: pay ways platform coins (code 1, balance
  // 500), Paylane (5) and WeChat (6) at full price; coin, voucher, star-coin and wallet payments
  // succeed; each Paylane order is a fresh signed order string ("out_trade_no" 1, 2, ... up to
  // `paylaneOrders`, then the last again); the WeChat order opens `wechatPage` and its first
  // status poll answers paid; the coupon list is empty.
  void answerCheckout(const std::string& wechatPage, int paylaneOrders = 16);
  // The Paylane order string the checkout hands to the provider for order `n`.
  static std::string paylaneOrder(int n);

  // Wire pieces, for scripting bodies by hand.
  // The scrambled body of a JSON value (base64 with CR LF every 64 characters when asked).
  std::string scrambledBody(const ns::Value& json, bool lineBreaks = false) const;
  // The "x…y" text of a base64 text, and its gzip member.
  std::string scramble(const std::string& base64) const;
  static std::string gzipText(const std::string& text);
  // A reply carrying a scrambled body, as the main front end expects it.
  Reply scrambledReply(const ns::Value& json, int status = 200, bool lineBreaks = false) const;
  // The base64 text inside a scrambled body (line breaks kept), nil when it does not open.
  std::optional<std::string> unscramble(const std::string& body) const;

  std::vector<Received> received() const;
  std::size_t requestCount() const;
  bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;
  void clearLog();

  FakeServer& server() { return server_; }

 private:
  struct Script;
  Received decode(const RecordedRequest& request) const;
  // The JSON inside a scrambled body, nil when it does not open.
  ns::Value open(const std::string& body) const;
  void script(const std::string& path, std::vector<Reply> replies, bool charged);
  void install(const std::string& path);

  std::vector<std::string> keyTable_;
  FakeServer server_;
  std::shared_ptr<Script> script_;
};

}  // namespace testkit
