/*
 * Runs a login, a play session and a payment against local servers that answer with prepared
 * replies. The constructor installs the routes and answers on the page, game, platform, RPC and
 * payment servers, so a caller only needs the URLs and may then change how the cashier behaves.
 * The served page talks back through two routes: it asks /gate whether a named step is open, and
 * it posts its summary to /done, which reaches the callback given to onFinished. The open gates,
 * that callback and the flag for a report already received are shared with the request handlers
 * and guarded by one mutex.
 */
#include "testing/LocalWorld.h"

#include <fstream>
#include <sstream>

#include <cctype>

#include "platform/foundation/PercentEncoding.h"
#include "testing/FakeWallet.h"

namespace testkit {

// platformKeyTable reads no member, so it can be called here while the object is still being
// built.
LocalWorld::LocalWorld(std::string pageHtml, std::string pagePath, std::string shortName,
                       std::string platformKey)
    : pagePath_(std::move(pagePath)),
      gameServer_(std::move(shortName), std::move(platformKey)),
      platformServer_(platformKeyTable()) {
  // scriptPlatform hands out the URL of this route as the checkout answer, so a WeChat payment
  // ends on the local page server.
  pageServer_.route("GET", kWeChatPagePath,
                    Reply::text("<!doctype html><meta charset=\"utf-8\"><title>微信支付</title>"
                                "<p>微信支付（本地）</p>",
                                "text/html; charset=utf-8"));
  scriptPlatform();
  setCashierOutcome("9000", "支付成功");
  rpcGateway_.rescript("paylane.security.vkeyDFP.staticData.report",
                       RpcReply::success(R"({"success":true,"token":"local-token"})"));
  pageServer_.route("GET", pagePath_, Reply::text(std::move(pageHtml), "text/html; charset=utf-8"));
  // The whole query string is the gate's name: /gate?shop answers "open" once openGate("shop") has
  // been called, and "closed" before that.
  pageServer_.route("GET", "/gate", [this](const RecordedRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    return Reply::text(gates_.count(request.query) ? "open" : "closed");
  });
  pageServer_.route("POST", "/done", [this](const RecordedRequest& request) {
    std::function<void(const std::string&)> callback;
    {
      // Only the first report is delivered. The callback is copied under the lock but called after
      // it is released, because the mutex is not recursive and a callback that calls openGate
      // would otherwise block on it. The flag is set even when no callback is registered yet, so
      // onFinished has to be called before the page can post.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!reported_) callback = finished_;
      reported_ = true;
    }
    if (callback) callback(request.body);
    return Reply::text("ok");
  });
}

// The servers stop before any member is destroyed, since their handlers capture this and use the
// mutex, the gates and the gateway's recorded requests.
LocalWorld::~LocalWorld() {
  rpcGateway_.server().stop();
  paymentGateway_.server().stop();
  pageServer_.stop();
  platformServer_.server().stop();
  gameServer_.server().stop();
}

// A file that cannot be opened gives nullopt, while an empty file gives an empty string. Binary
// mode keeps line endings as they are stored.
std::optional<std::string> LocalWorld::readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::string LocalWorld::gamePageUrl() const { return pageServer_.url(pagePath_); }

std::string LocalWorld::apiBase() const { return gameServer_.apiBase(); }

std::string LocalWorld::platformApiBase() const { return platformServer_.apiBase(); }

std::vector<std::string> LocalWorld::platformKeyTable() {
  // Any 64 entries do, as long as both sides use the same ones.
  std::vector<std::string> keys;
  // 7 and 64 share no factor, so the 64 first characters all differ and run from '0' to 'o'. For
  // example, i = 1 gives "7local", i = 9 gives "olocal" and i = 10 wraps round to "6local".
  for (int i = 0; i < 64; ++i)
    keys.push_back(std::string(1, static_cast<char>('0' + (i * 7) % 64)) + "local");
  return keys;
}

// One account with one sub-account, a notice once per installation, no update, and every other
// request of the login road and the play session answered as accepted.
void LocalWorld::scriptPlatform() {
  using P = FakePlatformServer;
  auto text = [](const char* s) { return ns::Value(std::string(s)); };
  platformServer_.answer("Service/getkefu",
                         P::codeMsgData(1, text("ok"), ns::Value(ns::Dictionary{})));
  platformServer_.answer("login/oneRegister", P::zbc(1, {{"b", text("tq20240001")}}));
  // The account is not verified at first: the first login asks for the real-name form; once it
  // is submitted, later logins do not.
  auto login = [&](const char* rz, const char* rzStatus) {
    return platformServer_.scrambledReply(P::zbc(1, {{"b", text(kPlayerName)},
                                                     {"c", text(kPlayerPassword)},
                                                     {"d", text("local-sign")},
                                                     {"sid", text("local-sid")},
                                                     {"rz", text(rz)},
                                                     {"isck", text("1")},
                                                     {"nrz", text(rzStatus)}}));
  };
  // Both replies are built here, in advance, and nothing ties the second one to login/idcheck
  // having been called.
  platformServer_.answerSequence("login/dologin", {login("1", "0"), login("0", "1")});
  platformServer_.answer("login/idcheck", P::zbc(1, {{"b", text("认证成功")},
                                                     {"frz", text("0")},
                                                     {"nrz", text("1")}}));
  platformServer_.answer(
      "Sdkmsg/getmsg",
      P::codeMsgData(
          1, text("ok"),
          ns::Value(ns::Dictionary{
              {"content", text("欢迎来到本地世界")}, {"status", text("0")}, {"id", 1}})));
  // The list serves two answers. The first takes it as it is and the second moves it away, so
  // their order matters.
  ns::Array subs;
  subs.push_back(ns::Value(ns::Dictionary{{"id", 1},
                                          {"nickname", text(kSubAccount)},
                                          {"username", text("player01_1")},
                                          {"sign", text("local-sub-sign")},
                                          {"login_time", text("1700000000")},
                                          {"lasttime", text("1")}}));
  platformServer_.answer(
      "loginxiao/xiaohao",
      ns::Value(ns::Dictionary{{"code", 1}, {"msg", text("")}, {"data", ns::Value(subs)}}));
  // Adding a sub-account answers with the whole list; this world keeps its one sub-account.
  platformServer_.answer(
      "loginxiao/addxiaohao",
      ns::Value(
          ns::Dictionary{{"code", 1}, {"msg", text("")}, {"data", ns::Value(std::move(subs))}}));
  // The user centre's home: the account's summary (no pictures, so nothing more is fetched).
  platformServer_.answer(
      "sdkhomexiaov2/index",
      P::abc(1, text("ok"),
             ns::Value(ns::Dictionary{
                 {"uinfo", ns::Value(ns::Dictionary{{"avatar", text("")},
                                                    {"vippic", text("")},
                                                    {"paypic", text("")},
                                                    {"nicename", text("本地玩家")},
                                                    {"user_login", text(kPlayerName)},
                                                    {"money", 500},
                                                    {"djq", text("30")},
                                                    {"starcoin", 12},
                                                    {"wallet", text("88.5")},
                                                    {"ismobile", 0},
                                                    {"id_card", 1},
                                                    {"weidu", 2}})},
                 {"coupon", ns::Value(ns::Dictionary{{"money", text("20")}, {"count", 2}})}})));
  // The reply envelope goes with the path: the login/ requests use zbc throughout, this one uses
  // abc and User/setRole uses codeMsgData.
  platformServer_.answer("Index/adddllog", P::abc(1, text("ok")));
  platformServer_.answer("User/setRole", P::codeMsgData(1, text("ok")));
  platformServer_.answer("login/setTime", P::zbc(1));
  platformServer_.answer("login/logout", P::zbc(1));
  platformServer_.answerCheckout(pageServer_.url(kWeChatPagePath));
}

void LocalWorld::setCashierOutcome(const std::string& status, const std::string& memo) {
  // Kept so that setCashierWaitsForTap can rebuild the reply with the same outcome.
  cashierStatus_ = status;
  cashierMemo_ = memo;
  // With status 9000 and no waiting, the query reads exit=auto&status=9000&memo=...&result=local.
  // The memo is percent-encoded because it may hold Chinese text, an ampersand or a quote, which
  // would break the query or the quoted script argument below.
  std::string query = std::string(cashierWaits_ ? "" : "exit=auto&") + "status=" + status +
                      "&memo=" + ns::percentEncode(memo, ns::AllowedCharacters::unreserved()) +
                      "&result=local";
  // The outcome travels inside the cashier URL, so a change affects payments the gateway answers
  // from now on, not a cashier page already open.
  paymentGateway_.setDefault(
      GatewayReply::commands("js://wappay('" + paymentGateway_.cashierUrl(query) + "','" +
                             paymentGateway_.server().url("/return") + "')"));
}

void LocalWorld::setCashierWaitsForTap(bool waits) {
  cashierWaits_ = waits;
  setCashierOutcome(cashierStatus_, cashierMemo_);
}

void LocalWorld::setCashierWalletLink(const std::string& returnScheme) {
  auto& server = paymentGateway_.server();
  // An empty scheme puts the plain cashier page back, without the link.
  if (returnScheme.empty()) {
    server.route("GET", "/cashier",
                 Reply::text(FakePaymentGateway::cashierPage(), "text/html; charset=utf-8"));
    return;
  }
  // The link is the page's own, as its "wallet" option would make it, for the order being paid.
  server.route("GET", "/cashier", [this, returnScheme](const RecordedRequest&) {
    // The page is built anew for each request, so the link names the latest order at that moment.
    // With no order yet, the page goes out unchanged.
    std::string page = FakePaymentGateway::cashierPage();
    const std::string number = lastGatewayOrder();
    const auto script = page.find("<script>");
    if (!number.empty() && script != std::string::npos) {
      // substr(6) drops "local-", so "local-12" becomes order 12. lastGatewayOrder returns either
      // an empty string or a number with at least one digit, so stoi has digits to read.
      const std::string link = FakeWallet::pageLink(
          FakePlatformServer::paylaneOrder(std::stoi(number.substr(6))), returnScheme);
      // The link goes in front of the first script, so the element already exists when that script
      // runs.
      page.insert(script, "<a id=\"wallet\" href=\"" + link + "\">钱包付款</a>\n");
    }
    return Reply::text(std::move(page), "text/html; charset=utf-8");
  });
}

// Goes through all recorded requests and lets later matches overwrite earlier ones, so the newest
// order wins. Requests without an order number are passed over, and the result is empty when none
// has one.
std::string LocalWorld::lastGatewayOrder() const {
  std::string number;
  for (const auto& r : paymentGateway_.requests()) {
    auto at = r.param.find("out_trade_no=");
    if (at == std::string::npos) continue;
    auto start = r.param.find("local-", at);
    if (start == std::string::npos) continue;
    // Skips the six characters of "local-" and then takes digits up to the first other character:
    // local-3 followed by a quote gives "local-3". A prefix with no digit after it is ignored.
    auto end = start + 6;
    while (end < r.param.size() && std::isdigit(static_cast<unsigned char>(r.param[end]))) ++end;
    if (end > start + 6) number = r.param.substr(start, end - start);
  }
  return number;
}

// Opening the same gate twice changes nothing.
void LocalWorld::openGate(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  gates_.insert(name);
}

// Replaces any earlier callback. A report that came in before this call is not repeated to the new
// one.
void LocalWorld::onFinished(std::function<void(const std::string& summary)> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = std::move(callback);
}

}  // namespace testkit
