/*
 * Answers a game platform's API from replies scripted per path, for two front ends told apart by
 * the request's content type: one exchanges scrambled, gzipped JSON, the other sends form fields
 * and gets plain JSON. The answer functions fill a path's queue and then install a route whose
 * handler serves from it, repeating the last reply. Replies that mean money was taken also log the
 * game's order, so a test can compare charges with what the client saw. decode reads the requests
 * of both front ends back into parameters, for the charge log and for received.
 */
#include "testing/FakePlatformServer.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <mutex>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Gzip.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Utf16.h"
#include "testing/FakeGameServer.h"

namespace testkit {

namespace {

constexpr const char* kBasePath = "/sdkapicoupon2/";

bool isMain(const RecordedRequest& request) {
  return request.header("Content-Type").find("text/html") != std::string::npos;
}

std::string jsonText(const ns::Value& json) {
  return ns::JSONSerialization::stringWithJSONObject(json).value_or("");
}

// The payments the platform server carries out itself, and the provider orders, which it settles
// itself when nothing is left to pay (status 11).
bool isPaymentPath(const std::string& path) {
  return path == "TtbpayBillion/ttbnew" || path == "TtbpayBillion/djqpay" ||
         path == "TtbpayBillion/starcoinpay" || path == "TtbpayBillionv2/wallet";
}
bool isProviderOrderPath(const std::string& path) {
  return path == "PaylaneappBillion/apppay" || path == "PaylaneappotherBillion/apppay" ||
         path == "Wxh5Billion/h5pay" || path == "Wxh5otherBillion/h5pay";
}
bool chargesOn(const std::string& path) { return isPaymentPath(path) || isProviderOrderPath(path); }
// The key under which a request on `path` carries the game's order reference.
const char* gameOrderKey(const std::string& path) { return isProviderOrderPath(path) ? "n" : "y"; }
// Whether a reply on `path` says the server took the money: paid, or settled without the provider.
bool saysCharged(const std::string& path, const ns::Value& json) {
  // Provider replies come in two shapes, so both z and code are read. The orders scripted by
  // answerCheckout carry 1, which only hands out an order to pay, and so are not charges; 11 is.
  if (isProviderOrderPath(path)) return json["z"].intValue() == 11 || json["code"].intValue() == 11;
  return json["z"].intValue() == 1;
}

}  // namespace

// The scripted state, held through a shared pointer so that route handlers can keep a weak one.
// The mutex covers the queues and the charge list, which handlers change while the test reads
// them.
struct FakePlatformServer::Script {
  struct Item {
    std::optional<ns::Value> json;  // encoded for the front end that asks
    int status = 200;
    Reply raw;
    bool charges = false;  // a payment request answered by it is charged
  };
  std::mutex mutex;
  std::map<std::string, std::deque<Item>> items;
  std::vector<std::string> charged;  // the game order of each charge
};

FakePlatformServer::FakePlatformServer(std::vector<std::string> keyTable)
    : keyTable_(std::move(keyTable)), script_(std::make_shared<Script>()) {
  // Exactly 64 entries, padded or cut, so that index % 64 stays in range in scramble and
  // unscramble.
  keyTable_.resize(64, "A");
}

FakePlatformServer::~FakePlatformServer() { server_.stop(); }

std::string FakePlatformServer::apiBase() const { return server_.url(kBasePath); }

void FakePlatformServer::install(const std::string& path) {
  std::weak_ptr<Script> weak = script_;
  // The server is stopped before this object's members go, so `this` outlives every call.
  server_.route("*", kBasePath + path, [weak, path, this](const RecordedRequest& request) {
    auto script = weak.lock();
    if (!script) return Reply::text("gone", "text/plain", 503);
    Script::Item item;
    {
      std::lock_guard lock(script->mutex);
      auto& queue = script->items[path];
      if (queue.empty()) return Reply::text("not scripted", "text/plain", 404);
      item = queue.front();
      // The last reply stays in the queue: with two scripted, the third and later requests get the
      // second again.
      if (queue.size() > 1) queue.pop_front();
      // Checks the path too, because saysCharged is also true for a z of 1 on other paths, as in
      // the Pay/getUserSuccess reply of answerCheckout.
      if (item.charges && chargesOn(path)) {
        ns::Value order = decode(request).parameters[gameOrderKey(path)];
        const std::string* text = order.asString();
        // An order that is missing or not text is logged as an empty string, so the charge still
        // shows in charged().
        script->charged.push_back(text ? *text : std::string());
      }
    }
    if (!item.json) return item.raw;
    if (isMain(request)) return scrambledReply(*item.json, item.status);
    return Reply::json(jsonText(*item.json), item.status);
  });
}

void FakePlatformServer::answer(const std::string& path, const ns::Value& json, int status) {
  {
    std::lock_guard lock(script_->mutex);
    // Replaces what was scripted for the path. The queue is filled before the route goes in, so a
    // first request does not find it empty and get a 404.
    script_->items[path] = {Script::Item{json, status, {}, saysCharged(path, json)}};
  }
  install(path);
}

void FakePlatformServer::answerRaw(const std::string& path, Reply reply) {
  answerSequence(path, {std::move(reply)});
}

void FakePlatformServer::answerSequence(const std::string& path, std::vector<Reply> replies) {
  script(path, std::move(replies), false);
}

// Logs the charge whatever the reply says, for the case where the money is taken but the client
// sees a failure. The path must be one that chargesOn accepts, or nothing is logged.
void FakePlatformServer::chargeThen(const std::string& path, Reply fault) {
  script(path, {std::move(fault)}, true);
}

void FakePlatformServer::script(const std::string& path, std::vector<Reply> replies,
                                bool charged) {
  {
    std::lock_guard lock(script_->mutex);
    auto& queue = script_->items[path];
    queue.clear();
    for (auto& reply : replies) {
      // A reply that says paid was charged for, whatever becomes of it on the way.
      bool charges = charged || saysCharged(path, open(reply.body));
      // With no JSON set, the handler sends the reply as it stands, with its own status; the 200
      // here is not used.
      queue.push_back(Script::Item{std::nullopt, 200, std::move(reply), charges});
    }
  }
  install(path);
}

// An order charged twice, for example by a client that retries after a fault, counts 2.
std::size_t FakePlatformServer::charges(const std::string& gameOrder) const {
  auto all = charged();
  return static_cast<std::size_t>(std::count(all.begin(), all.end(), gameOrder));
}

std::vector<std::string> FakePlatformServer::charged() const {
  std::lock_guard lock(script_->mutex);
  return script_->charged;
}

ns::Value FakePlatformServer::open(const std::string& body) const {
  auto base64 = unscramble(body);
  if (!base64) return ns::Value();
  auto bytes = ns::base64::decode(*base64);
  return bytes ? ns::JSONSerialization::JSONObjectWithData(*bytes) : ns::Value();
}

ns::Value FakePlatformServer::zbc(const ns::Value& z, ns::Dictionary fields) {
  ns::Dictionary d;
  d.setObject("z", z);
  d.addEntriesFromDictionary(fields);
  return ns::Value(std::move(d));
}

ns::Value FakePlatformServer::abc(const ns::Value& a, const ns::Value& b, const ns::Value& c) {
  ns::Dictionary d;
  d.setObject("a", a);
  d.setObject("b", b);
  d.setObject("c", c);
  return ns::Value(std::move(d));
}

ns::Value FakePlatformServer::codeMsgData(const ns::Value& code, const ns::Value& msg,
                                          const ns::Value& data) {
  ns::Dictionary d;
  d.setObject("code", code);
  d.setObject("msg", msg);
  d.setObject("data", data);
  return ns::Value(std::move(d));
}

ns::Value FakePlatformServer::pagedList(ns::Array lists, const ns::Value& nowPage,
                                        const ns::Value& totalPage) {
  ns::Dictionary d;
  d.setObject("lists", ns::Value(std::move(lists)));
  d.setObject("now_page", nowPage);
  d.setObject("total_page", totalPage);
  return ns::Value(std::move(d));
}

std::string FakePlatformServer::paylaneOrder(int n) {
  return "partner=\"local-partner\"&seller_id=\"local-seller\"&out_trade_no=\"local-" +
         std::to_string(n) +
         "\"&subject=\"60 gems\"&total_fee=\"6.00\"&sign_type=\"RSA\"&sign=\"local-sign-" +
         std::to_string(n) + "\"";
}

// Scripts a whole checkout in one call. A later answer on one of these paths replaces its part, so
// tests can start here and change single steps.
void FakePlatformServer::answerCheckout(const std::string& wechatPage, int paylaneOrders) {
  auto text = [](const std::string& s) { return ns::Value(s); };
  auto way = [&](long code, const char* name) {
    return ns::Value(
        ns::Dictionary{{"z", ns::Value(code)}, {"b", text(name)}, {"c", ns::Value(0)}});
  };
  ns::Value ways = codeMsgData(
      1, text("ok"), ns::Value(ns::Array{way(1, "平台币"), way(5, "Paylane"), way(6, "微信")}));
  // Edits ways in place: the balances and discounts sit beside code, msg and data, not inside
  // data.
  ns::Dictionary* d = ways.mutableDictionary();
  d->setObject("ttb", ns::Value(500.0));
  d->setObject("djq", ns::Value(0.0));
  d->setObject("starcoin", ns::Value(0.0));
  d->setObject("wallet", ns::Value(0.0));
  d->setObject("discount", ns::Value(1.0));
  d->setObject("billion", ns::Value(false));
  d->setObject("b_discount", ns::Value(1.0));
  d->setObject("coupon", ns::Value(false));
  answer("PayBillionv2/getPayWayios", ways);
  for (const char* path : {"TtbpayBillion/ttbnew", "TtbpayBillion/djqpay",
                           "TtbpayBillion/starcoinpay", "TtbpayBillionv2/wallet"})
    answer(path, zbc(1, {{"c", text("支付完成")}}));
  std::vector<Reply> orders;
  // Gives at least one order, even for zero or less. With 3, the requests on a path get local-1,
  // local-2 and local-3, then local-3 again; the two paths have separate queues and each starts at
  // local-1.
  for (int n = 1; n <= std::max(paylaneOrders, 1); ++n)
    orders.push_back(scrambledReply(zbc(1, {{"c", text(paylaneOrder(n))}})));
  answerSequence("PaylaneappBillion/apppay", orders);
  answerSequence("PaylaneappotherBillion/apppay", std::move(orders));
  for (const char* path : {"Wxh5Billion/h5pay", "Wxh5otherBillion/h5pay"})
    answer(path, codeMsgData(1, text("ok"), text(wechatPage)));
  answer("Pay/getUserSuccess", zbc(1));
  answer("payxiao/getcoupons", codeMsgData(1, text("ok"), ns::Value(ns::Array{})));
}

// Adds to each character the first UTF-16 unit of the key entry at its position, joins the sums
// with '_' and wraps them in x and y. With the padding key "A" (65), "QU" becomes 81 + 65 and 85 +
// 65, so "x146_150y".
std::string FakePlatformServer::scramble(const std::string& base64) const {
  std::u16string units = ns::utf16::toUtf16(base64);
  std::string text = "x";
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (i > 0) text += '_';
    char16_t key = ns::utf16::toUtf16(keyTable_[i % 64])[0];
    text += std::to_string(static_cast<unsigned>(units[i]) + key);
  }
  return text + "y";
}

std::string FakePlatformServer::gzipText(const std::string& text) { return gzipBytes(text); }

std::string FakePlatformServer::scrambledBody(const ns::Value& json, bool lineBreaks) const {
  ns::base64::EncodeOptions options;
  options.lineBreaks = lineBreaks;
  return gzipText(scramble(ns::base64::encode(jsonText(json), options)));
}

Reply FakePlatformServer::scrambledReply(const ns::Value& json, int status, bool lineBreaks) const {
  return Reply::text(scrambledBody(json, lineBreaks), "text/html", status);
}

std::optional<std::string> FakePlatformServer::unscramble(const std::string& body) const {
  auto inflated =
      ns::gunzip(ns::ByteSpan(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
  if (!inflated || inflated->size() < 3) return std::nullopt;
  std::string text = ns::stringFromData(*inflated);
  std::string inner = text.substr(1, text.size() - 2);
  std::string out;
  std::size_t index = 0;
  std::size_t start = 0;
  // The <= lets an empty last field be seen: after a trailing '_' start equals the size, and the
  // empty number is refused below instead of being passed over.
  while (start <= inner.size()) {
    std::size_t end = inner.find('_', start);
    if (end == std::string::npos) end = inner.size();
    long value = 0;
    auto [ptr, ec] = std::from_chars(inner.data() + start, inner.data() + end, value);
    if (ec != std::errc() || ptr != inner.data() + end) return std::nullopt;
    long code = value - ns::utf16::toUtf16(keyTable_[index % 64])[0];
    // Base64 is ASCII, so a code outside 0 to 127 means the text was made with another key table
    // or is damaged.
    if (code < 0 || code >= 0x80) return std::nullopt;
    out.push_back(static_cast<char>(code));
    ++index;
    start = end + 1;
  }
  return out;
}

// A scrambled body that cannot be read leaves parameters unset, while raw, and scrambledText if
// the gunzip worked, keep what arrived.
FakePlatformServer::Received FakePlatformServer::decode(const RecordedRequest& request) const {
  Received r;
  r.raw = request;
  r.path = request.path.rfind(kBasePath, 0) == 0
               ? request.path.substr(std::string(kBasePath).size())
               : request.path;
  if (isMain(request)) {
    r.frontEnd = FrontEnd::Main;
    auto inflated = ns::gunzip(ns::ByteSpan(
        reinterpret_cast<const std::uint8_t*>(request.body.data()), request.body.size()));
    if (inflated) r.scrambledText = ns::stringFromData(*inflated);
    if (auto base64 = unscramble(request.body)) {
      ns::base64::DecodeOptions options;
      options.ignoreWhitespace = true;  // the client breaks its base64 into CR LF lines
      if (auto bytes = ns::base64::decode(*base64, options))
        r.parameters = ns::JSONSerialization::JSONObjectWithData(*bytes);
    }
  } else {
    ns::Dictionary form;
    const std::string& text = request.method == "GET" ? request.query : request.body;
    for (auto& [name, value] : FakeGameServer::decodeForm(text)) form.setObject(name, value);
    r.parameters = ns::Value(std::move(form));
  }
  return r;
}

std::vector<FakePlatformServer::Received> FakePlatformServer::received() const {
  std::vector<Received> out;
  for (const auto& request : server_.requests()) out.push_back(decode(request));
  return out;
}

std::size_t FakePlatformServer::requestCount() const { return server_.requestCount(); }

bool FakePlatformServer::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
  return server_.waitForRequests(n, timeout);
}

// Empties the server's record of requests; the scripted replies and the charge list stay.
void FakePlatformServer::clearLog() { server_.clearLog(); }

}  // namespace testkit
