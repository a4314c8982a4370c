#include "testing/RandomPlayer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <sstream>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Utf16.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Control.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/ViewController.h"

namespace testkit {

// The types the servers' shared state holds, out of the anonymous namespace (a member of a
// class with linkage must not use its types).
namespace randomplay {
enum ServerId { kPlatform, kGame, kGateway, kPage, kRpc, kServers };
enum class FaultKind { Hold, Late, CutBefore, CutMid, Http500, Garbage, Refuse, Count };
}  // namespace randomplay

namespace {

using namespace std::chrono_literals;
using randomplay::FaultKind;
using randomplay::ServerId;
using enum randomplay::ServerId;
using Kind = RandomAction::Kind;

struct KindName {
  Kind kind;
  const char* name;
  unsigned weight;  // how often the seed's list holds it
};

constexpr std::array<KindName, 18> kKinds{{
    {Kind::TapControl, "tap-control", 22},
    {Kind::TapPoint, "tap-point", 4},
    {Kind::Type, "type", 8},
    {Kind::Alert, "alert", 6},
    {Kind::Back, "back", 6},
    {Kind::Background, "background", 2},
    {Kind::Foreground, "foreground", 3},
    {Kind::Trip, "trip", 3},
    {Kind::Post, "post", 14},
    {Kind::Advance, "advance", 7},
    {Kind::Fault, "fault", 6},
    {Kind::Wallet, "wallet", 4},
    {Kind::WalletApp, "wallet-app", 2},
    {Kind::PageTap, "page-tap", 4},
    {Kind::LoginStep, "login-step", 9},
    {Kind::PayStep, "pay-step", 8},
    {Kind::Escape, "escape", 2},
    {Kind::WeChat, "wechat", 4},
}};

const char* kindName(Kind kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return k.name;
  return "?";
}

// splitmix64: the same numbers on every machine and library.
struct Numbers {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint32_t word() { return static_cast<std::uint32_t>(next() >> 32); }
};

// What the player types: the kinds of text a person or a paste brings.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> all = [] {
    std::string longText;
    for (int i = 0; i < 60; ++i) longText += "很长的文字Long";
    return std::vector<std::string>{
        "",  // the field cleared
        longText,
        "👍🏽🇨🇳👨‍👩‍👧😀",
        "100%%d%s%@%n%",
        "\"'`\\'\"",
        "<b>x</b></textarea><script>alert(1)</script>&amp;",
        LocalWorld::kPlayerName,
        LocalWorld::kPlayerPassword,
        "张三",
        "110101199003070011",
        "13800138000",
        "   ",
    };
  }();
  return all;
}

// The page's messages: each a JSON text as the page would post it, or what a broken page posts.
std::string roleJson(std::uint32_t variant) {
  switch (variant % 6) {
    case 0:
    case 1:
    case 2:
      return R"({"action":"setRoleInfo","param":{"roleId":"10001","roleName":"Ash","zoneId":"1",)"
             R"("zoneName":"Dawn","partyName":"Wardens","roleLevel":12,"roleVipLevel":0,)"
             R"("balance":30,"isNewRole":0}})";
    case 3:
      return R"({"action":"setRoleInfo","param":{"roleId":"","roleName":"","roleLevel":0,)"
             R"("balance":-1,"isNewRole":7}})";
    case 4:
      return R"({"action":"setRoleInfo","param":{"roleId":10002,"roleName":"<b>'\"%@</b>👍",)"
             R"("zoneId":2,"zoneName":"Dusk","roleLevel":"3","roleVipLevel":"x","balance":"1e3"}})";
  }
  return R"({"action":"setRoleInfo"})";
}

std::string payJson(std::uint32_t variant, std::size_t serial) {
  static const char* kPrices[] = {"6.00", "0.01", "12.5", "648", "6", "30.00"};
  std::string reference = "\"extendInfo\":\"monkey-" + std::to_string(serial) + "\"";
  std::string role =
      R"("roleId":"10001","roleName":"Ash","zoneId":"1","zoneName":"Dawn","roleLevel":12)";
  auto order = [&](const std::string& fields) {
    return R"({"action":"pay","param":{)" + fields + "," + reference + "," + role + "}}";
  };
  auto good = [&](const std::string& price, int count, const std::string& name) {
    return order(R"("productId":"gem.60","productName":)" + name +
                 R"(,"productDesc":"A pouch of gems","productPrice":")" + price +
                 R"(","productCount":)" + std::to_string(count) +
                 R"(,"productType":1,"coinName":"gem","coinRate":10)");
  };
  switch (variant % 12) {
    case 0: case 1: case 2: case 3: case 4: case 5:
      return good(kPrices[variant / 12 % 6], 1, "\"60 gems\"");
    case 6:
      return good("6.00", 2, "\"<b>宝石</b>'\\\"%@👍\"");
    case 7:
      return order(R"("productPrice":"abc","productCount":1,"coinRate":10)");
    case 8:
      return order(R"("productPrice":0,"productCount":0,"coinRate":0)");
    case 9:
      return order(R"("productPrice":"6.00","productCount":1)");
    case 10:
      return good("300000000", 1, "\"big\"");
  }
  return order(R"("productPrice":-6,"productCount":1,"coinRate":10,"productType":3)");
}

// The page's messages, weighted as a game posts them.
constexpr std::pair<const char*, unsigned> kMessages[] = {
    {"login", 14},           {"accountSwitch", 5},  {"setRoleInfo", 12}, {"pay", 40},
    {"roleLevelUpgrade", 4}, {"roleNameUpdate", 4}, {"closeAccount", 3}, {"discountGift", 3},
    {"superStore", 3},       {"junk", 5}};

std::string messageName(std::uint32_t n) {
  unsigned total = 0;
  for (const auto& m : kMessages) total += m.second;
  unsigned pick = n % total;
  for (const auto& m : kMessages) {
    if (pick < m.second) return m.first;
    pick -= m.second;
  }
  return "junk";
}

// The first number that picks the message.
std::uint32_t messageNumber(const std::string& name) {
  std::uint32_t n = 0;
  for (const auto& m : kMessages) {
    if (name == m.first) return n;
    n += m.second;
  }
  return 0;
}

std::string junkMessage(std::uint32_t variant) {
  static const char* kJunk[] = {"", "not json", "[]", "{\"action\":5}", "{\"action\":\"unknown\"}",
                                "\"pay\"", "{\"action\":\"pay\",\"param\":[1,2]}"};
  return kJunk[variant % 7];
}

struct ServerPaths {
  const char* name;
  std::vector<std::string> paths;  // "" is any path of the server
};

const std::array<ServerPaths, kServers>& serverPaths() {
  static const std::array<ServerPaths, kServers> all{{
      {"platform",
       {"", "TtbpayBillion/ttbnew", "TtbpayBillion/djqpay", "TtbpayBillion/starcoinpay",
        "TtbpayBillionv2/wallet", "PaylaneappBillion/apppay", "Wxh5Billion/h5pay",
        "PayBillionv2/getPayWayios", "Pay/getUserSuccess", "login/dologin", "loginxiao/xiaohao",
        "login/idcheck", "Sdkmsg/getmsg", "sdkhomexiaov2/index", "payxiao/getcoupons",
        "login/logout"}},
      {"game", {"", "/order", "/login"}},
      {"gateway", {"", "/mgw.htm", "/cashier"}},
      {"page", {""}},
      {"rpc", {""}},
  }};
  return all;
}

const char* faultName(FaultKind k) {
  switch (k) {
    case FaultKind::Hold: return "held";
    case FaultKind::Late: return "late past the time-out";
    case FaultKind::CutBefore: return "cut before the reply";
    case FaultKind::CutMid: return "cut mid-body";
    case FaultKind::Http500: return "HTTP 500";
    case FaultKind::Garbage: return "garbage";
    case FaultKind::Refuse: return "a refusal";
    case FaultKind::Count: break;
  }
  return "?";
}

const std::set<std::string>& coinPaths() {
  static const std::set<std::string> paths{"TtbpayBillion/ttbnew", "TtbpayBillion/djqpay",
                                           "TtbpayBillion/starcoinpay", "TtbpayBillionv2/wallet"};
  return paths;
}

// The provider orders: the platform server hands out the order the provider (or WeChat) is paid.
const std::set<std::string>& providerPaths() {
  static const std::set<std::string> paths{"PaylaneappBillion/apppay", "PaylaneappotherBillion/apppay",
                                           "Wxh5Billion/h5pay", "Wxh5otherBillion/h5pay"};
  return paths;
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool reachableChain(const ui::View& v) {
  for (const ui::View* x = &v; x; x = x->superview().get())
    if (x->isHidden() || x->alpha() < 0.01 || !x->isUserInteractionEnabled()) return false;
  return true;
}

bool takesTaps(const ui::View& v) {
  if (auto c = dynamic_cast<const ui::Control*>(&v)) return c->isEnabled();
  if (dynamic_cast<const ui::TableViewCell*>(&v)) return true;
  for (const auto& r : v.gestureRecognizers())
    if (r->isEnabled() && std::dynamic_pointer_cast<ui::TapGestureRecognizer>(r)) return true;
  return false;
}

bool isTextInput(const ui::View& v) {
  if (auto f = dynamic_cast<const ui::TextField*>(&v)) return f->isEnabled();
  if (auto t = dynamic_cast<const ui::TextView*>(&v)) return t->isEditable();
  return false;
}

void collectViews(const ui::View::Ptr& v, const std::function<bool(const ui::View&)>& match,
             std::vector<ui::View::Ptr>& out) {
  if (!v || v->isHidden() || v->alpha() < 0.01) return;
  const auto subs = v->subviews();
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) collectViews(*it, match, out);
  if (match(*v)) out.push_back(v);
}

std::string shownText(const ui::View& v) {
  if (auto l = dynamic_cast<const ui::Label*>(&v)) return l->text();
  if (auto b = dynamic_cast<const ui::Button*>(&v)) return b->currentTitle().value_or("");
  if (auto f = dynamic_cast<const ui::TextField*>(&v)) return f->text().empty() ? f->placeholder() : f->text();
  return "";
}

// The decoded parameters of a platform request: the main front end's scrambled JSON, or the
// plain front end's form.
ns::Value platformParameters(FakePlatformServer& server, const RecordedRequest& request) {
  if (request.header("Content-Type").find("text/html") != std::string::npos) {
    auto base64 = server.unscramble(request.body);
    if (!base64) return {};
    ns::base64::DecodeOptions options;
    options.ignoreWhitespace = true;
    auto bytes = ns::base64::decode(*base64, options);
    return bytes ? ns::JSONSerialization::JSONObjectWithData(*bytes) : ns::Value();
  }
  ns::Dictionary form;
  const std::string& text = request.method == "GET" ? request.query : request.body;
  for (auto& [name, value] : FakeGameServer::decodeForm(text)) form.setObject(name, ns::Value(value));
  return ns::Value(std::move(form));
}

}  // namespace

std::string RandomAction::text() const {
  return std::string(kindName(kind)) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
         std::to_string(c);
}

std::optional<RandomAction> RandomAction::parse(std::string_view line) {
  if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  std::istringstream in{std::string(line)};
  std::string name;
  if (!(in >> name)) return std::nullopt;
  for (const auto& k : kKinds) {
    if (name != k.name) continue;
    RandomAction action;
    action.kind = k.kind;
    std::uint32_t* fields[] = {&action.a, &action.b, &action.c};
    for (auto* field : fields) {
      std::string word;
      if (!(in >> word)) break;
      auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), *field);
      if (ec != std::errc() || ptr != word.data() + word.size()) return std::nullopt;
    }
    return action;
  }
  return std::nullopt;
}

std::vector<RandomAction> randomActions(std::uint64_t seed, std::size_t steps) {
  Numbers numbers{seed * 0x2545F4914F6CDD1Dull + 1};
  unsigned total = 0;
  for (const auto& k : kKinds) total += k.weight;
  // Every play starts as a game does: the page asks for the login, the player logs in, the page
  // reports the role. These are actions like the others (a shrunk list keeps only what it needs).
  std::vector<RandomAction> actions{{Kind::Post, messageNumber("login"), 0, 0},
                                    {Kind::Advance, 1, 0, 0}};
  for (int i = 0; i < 6; ++i) actions.push_back({Kind::LoginStep, 0, 0, 0});
  actions.push_back({Kind::Post, messageNumber("setRoleInfo"), 0, 0});
  if (actions.size() > steps) actions.resize(steps);
  actions.reserve(steps);
  while (actions.size() < steps) {
    unsigned pick = numbers.word() % total;
    RandomAction action;
    for (const auto& k : kKinds) {
      if (pick < k.weight) {
        action.kind = k.kind;
        break;
      }
      pick -= k.weight;
    }
    action.a = numbers.word() % 1000;
    action.b = numbers.word() % 1000;
    action.c = numbers.word() % 1000;
    actions.push_back(action);
  }
  return actions;
}

std::string actionsText(const std::vector<RandomAction>& actions) {
  std::string text;
  for (const auto& a : actions) text += a.text() + "\n";
  return text;
}

std::vector<RandomAction> parseActions(std::string_view text) {
  std::vector<RandomAction> actions;
  while (!text.empty()) {
    auto end = text.find('\n');
    if (auto a = RandomAction::parse(text.substr(0, end))) actions.push_back(*a);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return actions;
}

std::vector<RandomAction> shrinkActions(
    std::vector<RandomAction> actions,
    const std::function<bool(const std::vector<RandomAction>&)>& fails, std::size_t maxTries) {
  std::size_t tries = 0;
  for (std::size_t run = std::max<std::size_t>(actions.size() / 2, 1); run >= 1; run /= 2) {
    // From the end: the actions that lead to the failure are usually early ones.
    for (std::size_t end = actions.size(); end > 0 && tries < maxTries;) {
      std::size_t begin = end >= run ? end - run : 0;
      std::vector<RandomAction> shorter(actions.begin(), actions.begin() + static_cast<long>(begin));
      shorter.insert(shorter.end(), actions.begin() + static_cast<long>(end), actions.end());
      ++tries;
      if (!shorter.empty() && fails(shorter)) actions = std::move(shorter);
      end = begin;
    }
    if (run == 1 || tries >= maxTries) break;
  }
  return actions;
}

// The world's servers as the player sees them: one armed fault at a time, replies held until a
// later step, and the money of each game order as the servers, the wallet, the web cashier and
// WeChat moved it. Shared with the servers' threads.
struct RandomPlayer::Servers {
  struct Hold {
    std::size_t untilStep = 0;
    bool released = false;
    std::string what;  // the server and path, for a verdict
  };
  struct Armed {
    ServerId server = kPlatform;
    std::string path;
    FaultKind kind = FaultKind::Hold;
    std::size_t holdSteps = 1;
  };
  // What one game order's money did.
  struct Money {
    int charges = 0;            // times it was paid, for sure
    bool maybePaid = false;     // a cashier page that pays as it loads was served for it
    bool mayBeUnknown = false;  // a step whose end the app cannot read is open: never "failed"
    bool couldMove = false;     // something that may have moved its money happened: unknown is fair
  };
  // A trip to WeChat from its pay page: paid there or not, and after how many polls the
  // platform server knows.
  struct WeChatTrip {
    bool paid = false;
    int knownAfter = 0;
    int polls = 0;
  };

  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Armed> armed;
  std::vector<std::shared_ptr<Hold>> holds;
  std::size_t step = 0;
  bool finished = false;
  double clientTimeout = 3;
  std::chrono::milliseconds replyDelay{0};  // on top of every reply, as from a busy machine
  FakePlatformServer* platform = nullptr;
  LocalWorld* world = nullptr;

  // Money, by game order: the "orderno" of the game server, which the platform's requests carry
  // as the game's extension ("y" on the coin payments, "n" on the provider orders, whose "y" is
  // the product's description and the same for every order of one product).
  int gameOrders = 0;
  int paylaneOrders = 1000;
  std::map<std::string, Money> money;
  std::map<std::string, std::string> paylaneGameOrder;  // "local-n" -> game order
  std::map<std::string, std::string> paylaneEnd;        // "local-n" -> the provider's last word
  std::string cashierOrder;                             // "local-n" the web cashier shows
  std::set<std::string> handedToWallet;                 // "local-n" the wallet was handed
  std::string weChatOrder;                              // the game order of the last WeChat page
  std::map<std::string, WeChatTrip> weChat;             // by game order
  std::vector<std::string> events;                      // what moved money, in order
  std::vector<std::string> broken;                      // rules broken on the servers' side

  std::size_t held() {
    std::lock_guard lock(mutex);
    std::size_t n = 0;
    for (const auto& h : holds) n += !h->released;
    return n;
  }
  // What the replies held now answer.
  std::vector<std::string> heldNames() {
    std::lock_guard lock(mutex);
    std::vector<std::string> names;
    for (const auto& h : holds)
      if (!h->released) names.push_back(h->what);
    return names;
  }

  void releaseDue(std::size_t now, bool all) {
    {
      std::lock_guard lock(mutex);
      step = now;
      finished = finished || all;
      for (auto& h : holds)
        if (all || h->untilStep <= now) h->released = true;
    }
    changed.notify_all();
  }

  // Releases the replies held now (later ones are held as armed): what a player waiting for
  // long sees end, by the reply or by the client's time-out, which runs on real time.
  void releaseHeld() {
    {
      std::lock_guard lock(mutex);
      for (auto& h : holds) h->released = true;
    }
    changed.notify_all();
  }

  // Blocks the server's thread until the hold is released (bounded: a forgotten hold must not
  // keep a server's worker for good).
  void wait(const std::shared_ptr<Hold>& hold) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, 120s, [&] { return hold->released; });
    hold->released = true;
  }

  std::optional<Armed> take(ServerId server, const std::string& path) {
    std::lock_guard lock(mutex);
    if (!armed || armed->server != server) return std::nullopt;
    if (!armed->path.empty() && !endsWith(path, armed->path)) return std::nullopt;
    auto taken = armed;
    armed.reset();
    return taken;
  }

  bool isMain(const RecordedRequest& r) const {
    return r.header("Content-Type").find("text/html") != std::string::npos;
  }

  // A platform reply in the front end the request came by.
  Reply platformReply(const RecordedRequest& request, const ns::Value& value) {
    if (isMain(request)) return platform->scrambledReply(value);
    return Reply::json(ns::JSONSerialization::stringWithJSONObject(value).value_or("{}"));
  }

  // A readable "no" in the form the path answers in.
  Reply refusal(ServerId server, const RecordedRequest& request) {
    static const std::set<std::string> codeMsgPaths{
        "Wxh5Billion/h5pay", "Wxh5otherBillion/h5pay", "PayBillionv2/getPayWayios",
        "payxiao/getcoupons", "Sdkmsg/getmsg",         "Service/getkefu", "User/setRole"};
    const ns::Value no(std::string("余额不足"));
    if (server == kPlatform && codeMsgPaths.count(stripBase(request.path)))
      return platformReply(request, FakePlatformServer::codeMsgData(0, no));
    if (server == kPlatform) return platformReply(request, FakePlatformServer::zbc(0, {{"c", no}}));
    if (server == kGame) return FakeGameServer::envelope(40000, "本服暂停充值");
    return Reply::text("refused", "text/plain", 403);
  }

  Reply apply(ServerId server, const Armed& fault, const RecordedRequest& request, Reply reply) {
    switch (fault.kind) {
      case FaultKind::Hold:
      case FaultKind::Late:
        if (fault.kind == FaultKind::Late && server == kPlatform) {
          reply.delay = std::chrono::milliseconds(static_cast<long>((clientTimeout + 1) * 1000));
        } else {
          auto hold = std::make_shared<Hold>();
          hold->what = std::string(serverPaths()[server].name) + " " + request.method + " " + request.path;
          {
            std::lock_guard lock(mutex);
            hold->untilStep = step + fault.holdSteps;
            hold->released = finished;
            holds.push_back(hold);
          }
          wait(hold);
        }
        return reply;
      case FaultKind::CutBefore: {
        Reply cut;
        cut.close = Reply::Close::BeforeHeaders;
        return cut;
      }
      case FaultKind::CutMid:
        if (reply.body.size() < 2) reply.body = "{\"z\":1,\"c\":\"cut\"}";
        reply.close = Reply::Close::MidBody;
        return reply;
      case FaultKind::Http500:
        return Reply::text("internal error", "text/plain", 500);
      case FaultKind::Garbage:
        return fault.holdSteps % 2 ? Reply::text("<html>not what the client expects</html>", "text/html")
                                   : Reply::text(std::string("\x01\xff\xfe{", 4), "application/json");
      case FaultKind::Refuse:
        return refusal(server, request);
      case FaultKind::Count:
        break;
    }
    return reply;
  }

  // Every reply of server `server` passes here.
  Reply filter(ServerId server, const RecordedRequest& request, Reply reply) {
    std::string path = request.path;
    const bool provider = server == kPlatform && providerPaths().count(stripBase(path));
    const bool coins = server == kPlatform && coinPaths().count(stripBase(path));
    if (server == kPlatform) {
      path = stripBase(path);
      if (path == "PaylaneappBillion/apppay" || path == "PaylaneappotherBillion/apppay")
        reply = paylaneOrder(request);
      if (path == "Pay/getUserSuccess") reply = poll(request);
    }
    // A payment the app sends for an order whose outcome may be unknown, or that was paid, is a
    // second charge, whatever the server then does with it.
    std::string order;
    if (coins || provider) {
      order = platformParameters(*platform, request)[coins ? "y" : "n"].stringValue();
      std::lock_guard lock(mutex);
      const Money& m = money[order];
      if (!order.empty() && (m.mayBeUnknown || m.charges > 0))
        broken.push_back(path + " was sent for game order \"" + order + "\", whose outcome " +
                         (m.charges > 0 ? "was paid" : "may be unknown") + " already");
      if (path == "Wxh5Billion/h5pay" || path == "Wxh5otherBillion/h5pay") weChatOrder = order;
    }
    auto fault = take(server, path);
    const auto start = std::chrono::steady_clock::now();
    if (fault) reply = apply(server, *fault, request, std::move(reply));
    const bool refused = fault && fault->kind == FaultKind::Refuse;
    // A held reply is read by the app when it comes before the client's time-out (real time);
    // near it, either may have happened.
    const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool heldInTime = fault && fault->kind == FaultKind::Hold && held < clientTimeout - 0.3;
    const bool maybeRead = fault && fault->kind == FaultKind::Hold && held < clientTimeout + 0.3;
    if (coins && !refused) charge(order, path, fault);
    // The server may settle a provider order itself: without its readable answer, money may
    // have moved.
    if (provider && fault && !refused && !heldInTime) {
      std::lock_guard lock(mutex);
      Money& m = money[order];
      m.couldMove = true;
      if (!maybeRead) m.mayBeUnknown = true;
      events.push_back(path + " for game order \"" + order + "\" got no readable reply (" +
                       faultName(fault->kind) + (maybeRead ? ", near the time-out" : "") + ")");
    }
    if (server == kGateway && path == "/cashier") cashierServed(request);
    std::lock_guard lock(mutex);
    reply.delay += replyDelay;
    return reply;
  }

  static std::string stripBase(const std::string& path) {
    const std::string base = "/sdkapicoupon2/";
    return path.rfind(base, 0) == 0 ? path.substr(base.size()) : path;
  }

  Reply paylaneOrder(const RecordedRequest& request) {
    ns::Value parameters = platformParameters(*platform, request);
    std::lock_guard lock(mutex);
    std::string number = "local-" + std::to_string(++paylaneOrders);
    paylaneGameOrder[number] = parameters["n"].stringValue();
    std::string text = FakePlatformServer::paylaneOrder(paylaneOrders);
    return platform->scrambledReply(FakePlatformServer::zbc(1, {{"c", ns::Value(text)}}));
  }

  // The status poll of the WeChat order: paid once the player paid in WeChat and the server
  // knows it, else "not yet".
  Reply poll(const RecordedRequest& request) {
    bool paid = false;
    {
      std::lock_guard lock(mutex);
      auto trip = weChat.find(weChatOrder);
      if (trip != weChat.end()) paid = trip->second.paid && ++trip->second.polls > trip->second.knownAfter;
    }
    return platformReply(request, FakePlatformServer::zbc(paid ? 1 : 0));
  }

  void charge(const std::string& order, const std::string& path, const std::optional<Armed>& fault) {
    std::lock_guard lock(mutex);
    Money& m = money[order];
    ++m.charges;
    m.couldMove = true;
    // Its reply may not reach the app: the outcome is then unknown to it.
    if (fault) m.mayBeUnknown = true;
    events.push_back(path + " charged game order \"" + order + "\"" +
                     (fault ? std::string(" (reply ") + faultName(fault->kind) + ")" : ""));
  }

  // The cashier page shows the order of the gateway's last pay request (the opened request
  // names the Paylane order); when it pays as it loads (its address says so, as the gateway
  // gave it), that order may be paid now.
  void cashierServed(const RecordedRequest& request) {
    std::string number = world->lastGatewayOrder();
    if (number.empty()) return;
    const bool waits = request.query.find("exit=auto") == std::string::npos;
    std::lock_guard lock(mutex);
    cashierOrder = number;
    if (waits || paylaneEnd.count(number)) return;
    paylaneEnd[number] = "9000";
    const std::string& order = paylaneGameOrder[number];
    money[order].maybePaid = true;
    events.push_back("the cashier page of " + number + " (game order \"" + order +
                     "\") was served to pay as it loads");
  }

  // Under the mutex: the provider's word on a Paylane order, the first one only.
  void paidPaylane(const std::string& number, const std::string& by) {
    if (paylaneEnd.count(number)) return;
    paylaneEnd[number] = "9000";
    const std::string& order = paylaneGameOrder[number];
    ++money[order].charges;
    events.push_back(by + " paid " + number + " of game order \"" + order + "\"");
  }
  void refusedPaylane(const std::string& number, const std::string& status, const std::string& by) {
    if (paylaneEnd.count(number)) return;
    paylaneEnd[number] = status;
    const std::string& order = paylaneGameOrder[number];
    money[order].mayBeUnknown = false;
    events.push_back(by + " refused " + number + " of game order \"" + order + "\" (" + status + ")");
  }
  // Under the mutex: the provider's order may be paid outside the app from now on.
  void outOfApp(const std::string& number, const std::string& where, bool mayPay = true) {
    if (paylaneEnd.count(number)) return;
    const std::string& order = paylaneGameOrder[number];
    Money& m = money[order];
    m.couldMove = true;
    if (mayPay) m.mayBeUnknown = true;
    events.push_back(number + " of game order \"" + order + "\" " + where);
  }

  // Game orders charged more than once: "order: n charges".
  std::vector<std::string> doubleCharges() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& [order, m] : money) {
      int n = m.charges + (m.maybePaid ? 1 : 0);
      if (!order.empty() && n > 1)
        out.push_back("game order \"" + order + "\" charged " + std::to_string(n) + " times");
    }
    return out;
  }
};

std::string RandomPlayer::paylaneOrderNumber(const std::string& orderText) {
  auto at = orderText.find("out_trade_no=\"");
  if (at == std::string::npos) return "";
  at += 14;
  auto end = orderText.find('"', at);
  return end == std::string::npos ? "" : orderText.substr(at, end - at);
}

RandomPlayer::RandomPlayer(LocalWorld& world, UiDriver& ui, Hooks hooks)
    : world_(world), ui_(ui), hooks_(std::move(hooks)), servers_(std::make_shared<Servers>()) {
  servers_->platform = &world_.platformServer();
  servers_->world = &world_;
  auto install = [this](FakeServer& server, ServerId id) {
    std::weak_ptr<Servers> weak = servers_;
    server.setReplyFilter([weak, id](const RecordedRequest& request, Reply reply) {
      auto servers = weak.lock();
      return servers ? servers->filter(id, request, std::move(reply)) : reply;
    });
  };
  install(world_.platformServer().server(), kPlatform);
  install(world_.gameServer().server(), kGame);
  install(world_.paymentGateway().server(), kGateway);
  install(world_.pageServer(), kPage);
  install(world_.rpcGateway().server(), kRpc);
  // Each game order gets its own number, so that the platform's records tell them apart.
  std::string orderUrl = world_.gameServer().url("order");
  std::weak_ptr<Servers> weak = servers_;
  world_.gameServer().server().route(
      "*", orderUrl.substr(orderUrl.find("/api/")), [weak](const RecordedRequest&) {
        auto servers = weak.lock();
        int n = 0;
        if (servers) {
          std::lock_guard lock(servers->mutex);
          n = ++servers->gameOrders;
        }
        return FakeGameServer::envelope(0, "ok",
                                        R"({"orderno":"game-)" + std::to_string(n) + R"("})");
      });
  while (wallet_.takeHandOff()) {
  }
  // Leaving the app while the WeChat pay page shows is going to WeChat, whatever made the player
  // leave: the money of its order may move there.
  resignObserver_ = ns::NotificationCenter::defaultCenter()->addObserver(
      std::string(ui::ApplicationWillResignActiveNotification), nullptr,
      [this](const ns::Notification&) {
        if (!hooks_.weChatPage || !hooks_.weChatPage()) return;
        const bool pays = std::exchange(payInWeChat_, false);
        std::lock_guard lock(servers_->mutex);
        const std::string order = servers_->weChatOrder;
        Servers::Money& m = servers_->money[order];
        m.couldMove = m.mayBeUnknown = true;
        Servers::WeChatTrip& trip = servers_->weChat[order];
        if (pays && !trip.paid) {
          trip.paid = true;
          trip.knownAfter = weChatKnownAfter_;
          trip.polls = 0;
          ++m.charges;
        }
        servers_->events.push_back("left for WeChat from the pay page of game order \"" + order +
                                   "\"" + (pays ? ", paid there (the server knows after " +
                                                       std::to_string(weChatKnownAfter_) + " polls)"
                                                 : ", did not pay there"));
      });
}

void RandomPlayer::setBusyBound(std::chrono::seconds bound) { busyBound_ = bound; }

void RandomPlayer::setReplyDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(servers_->mutex);
  servers_->replyDelay = delay;
}

RandomPlayer::~RandomPlayer() {
  ns::NotificationCenter::defaultCenter()->removeObserver(resignObserver_.get());
  servers_->releaseDue(step_, true);
  for (FakeServer* s : {&world_.platformServer().server(), &world_.gameServer().server(),
                        &world_.paymentGateway().server(), &world_.pageServer(),
                        &world_.rpcGateway().server()})
    s->setReplyFilter({});
}

std::string RandomPlayer::play(const RandomAction& action) {
  ++step_;
  servers_->releaseDue(step_, false);
  // A login move is followed up only by the login steps right after it.
  if (action.kind != Kind::LoginStep && action.kind != Kind::Escape) loginMove_ = LoginScreen::None;
  auto before = ns::Clock::current()->now();
  std::string did = perform(action);
  if (action.kind != Kind::Escape) settle();
  if (hooks_.log) hooks_.log(action.text() + "  # " + did + "  [" + screenName() + "]");
  double seconds = ns::toSeconds(ns::Clock::current()->now() - before);
  if (!ended()) check(action);
  // Stuck only when the app waits for nothing: a request whose reply the servers hold is still
  // out (the payment SDK's gateway request times out in real time, not on the app's clock that
  // the player advances), and the screen it waits behind is no dead end.
  if (!ended() && !hooks_.gameInFront() && !frontOffersControl() && hooks_.networkIdle(0)) {
    ++stuckSteps_;
    stuckSeconds_ += seconds;
    if (stuckSteps_ >= 6 && stuckSeconds_ >= 20)
      fail("stuck", front() + "\nthe front window has offered nothing to tap for " +
                        std::to_string(stuckSteps_) + " steps\n" + ui_.describe());
  } else {
    stuckSteps_ = 0;
    stuckSeconds_ = 0;
  }
  return did;
}

std::string RandomPlayer::perform(const RandomAction& action) {
  auto app = ui::Application::sharedApplication();
  switch (action.kind) {
    case Kind::TapControl: return tapControl(action.a);
    case Kind::TapPoint: return tapPoint(action.a, action.b);
    case Kind::Type: return type(action);
    case Kind::Alert: return alert(action.a);
    case Kind::Back: return back();
    case Kind::Background:
      app->enterBackground();
      return "to the background";
    case Kind::Foreground:
      app->enterForeground();
      return "to the foreground";
    case Kind::Trip: return trip(action.a, action.b);
    case Kind::Post: return post(action.a, action.b);
    case Kind::Advance: return advance(action.a);
    case Kind::Fault: return fault(action);
    case Kind::Wallet: return walletAnswer(action.a);
    case Kind::WalletApp: return walletApp(action.a);
    case Kind::PageTap: return pageTap(action.a);
    case Kind::LoginStep: return loginStep();
    case Kind::PayStep: return payStep(action);
    case Kind::Escape: return escape();
    case Kind::WeChat: return weChat(action.a, action.b);
  }
  return "?";
}

std::string RandomPlayer::describeView(const ui::View::Ptr& view) const {
  std::string text = view->className();
  if (auto t = shownText(*view); !t.empty()) text += " \"" + t.substr(0, 40) + "\"";
  for (auto v = view; v; v = v->superview())
    if (auto c = v->viewController()) return text + " in " + c->className();
  return text;
}

std::shared_ptr<ui::Window> RandomPlayer::coveringWindow() const {
  auto screen = ui::Screen::mainScreen()->bounds();
  cg::Point centre{cg::RectGetMidX(screen), cg::RectGetMidY(screen)};
  for (const auto& w : ui_.visibleWindows())
    if (w->alpha() >= 0.01 && w->hitTest(w->convertPointFromView(centre, nullptr), nullptr)) return w;
  return nullptr;
}

std::vector<ui::View::Ptr> RandomPlayer::tappables() const {
  std::vector<ui::View::Ptr> found;
  const auto windows = ui_.visibleWindows();
  for (const auto& w : windows) {
    std::vector<ui::View::Ptr> candidates;
    collectViews(w, [](const ui::View& v) { return takesTaps(v) || isTextInput(v); }, candidates);
    // Only what a touch would reach: no window in front takes it, and it is what the touch hits.
    for (const auto& v : candidates)
      if (reachableChain(*v) && ui_.canTap(v)) found.push_back(v);
  }
  return found;
}

bool RandomPlayer::frontOffersControl() const {
  if (!ui_.alertButtons().empty()) return true;
  auto covering = coveringWindow();
  for (const auto& v : tappables())
    if (v->window() == covering || !covering) return true;
  return false;
}

bool RandomPlayer::tapAny(const std::string& text) {
  for (const auto& v : ui_.findAllByText(text))
    if (ui_.tap(v)) return true;
  return false;
}

std::string RandomPlayer::tapControl(std::uint32_t n) {
  auto all = tappables();
  if (all.empty()) return "nothing to tap";
  auto view = all[n % all.size()];
  std::string what = describeView(view);
  return (ui_.tap(view) ? "tapped " : "missed ") + what;
}

std::string RandomPlayer::tapPoint(std::uint32_t x, std::uint32_t y) {
  auto screen = ui::Screen::mainScreen()->bounds();
  cg::Point p{screen.size.width * (x % 1000) / 1000.0, screen.size.height * (y % 1000) / 1000.0};
  char where[64];
  std::snprintf(where, sizeof where, "%.0f,%.0f", p.x, p.y);
  return std::string(ui_.tapAt(p) ? "tapped the screen at " : "nothing at ") + where;
}

std::string RandomPlayer::type(const RandomAction& action) {
  std::vector<ui::View::Ptr> inputs;
  for (const auto& v : tappables())
    if (isTextInput(*v)) inputs.push_back(v);
  if (inputs.empty()) return "no text input";
  auto input = inputs[action.a % inputs.size()];
  const std::string& text = texts()[action.b % texts().size()];
  if (!input->isFirstResponder()) ui_.tap(input);
  if (!input->isFirstResponder()) return "could not focus " + describeView(input);
  if (action.c % 2 || text.empty()) {
    std::string now = shownText(*input);
    ui_.deleteBackward(static_cast<int>(ns::utf16::length(now)) + 2);
  }
  ui_.type(text);
  return "typed " + std::to_string(ns::utf16::length(text)) + " units (\"" +
         text.substr(0, 24) + "\") into " + describeView(input);
}

std::string RandomPlayer::alert(std::uint32_t n) {
  auto buttons = ui_.alertButtons();
  if (buttons.empty()) return "no alert";
  long index = static_cast<long>(n % buttons.size());
  std::string title = ui_.alertTitle();
  // An alert in a window another one covers is out of the player's reach.
  if (!ui_.answerAlert(index)) return "could not reach the alert \"" + title + "\"";
  return "answered the alert \"" + title + "\" with " + buttons[static_cast<std::size_t>(index)];
}

std::string RandomPlayer::cancelAlert() {
  long cancel = 0;
  if (auto a = ui_.alertView(); a && a->cancelButtonIndex() >= 0) cancel = a->cancelButtonIndex();
  if (auto c = ui_.alertController())
    for (std::size_t i = 0; i < c->actions().size(); ++i)
      if (c->actions()[i]->style() == ui::AlertActionStyle::Cancel) cancel = static_cast<long>(i);
  return alert(static_cast<std::uint32_t>(cancel));
}

namespace {

// The left-most control in the left half of a bar.
ui::View::Ptr leftItemOf(const ui::View::Ptr& bar) {
  std::vector<ui::View::Ptr> inBar;
  collectViews(bar, [](const ui::View& v) { return takesTaps(v); }, inBar);
  ui::View::Ptr left;
  double leftX = bar->bounds().size.width / 2;
  for (const auto& v : inBar) {
    double x = v->convertPointToView({0, 0}, bar).x;
    if (x < leftX) {
      leftX = x;
      left = v;
    }
  }
  return left;
}

}  // namespace

std::string RandomPlayer::back() {
  auto covering = coveringWindow();
  if (!covering) return "no window";
  std::vector<ui::View::Ptr> bars;
  collectViews(covering, [](const ui::View& v) { return dynamic_cast<const ui::NavigationBar*>(&v) != nullptr; }, bars);
  for (const auto& barView : bars) {
    auto bar = std::static_pointer_cast<ui::NavigationBar>(barView);
    if (auto b = bar->backButton(); b && !b->isHidden() && ui_.tap(b)) return "tapped back in " + describeView(bar);
    if (auto left = leftItemOf(bar); left && ui_.tap(left)) return "tapped the left item " + describeView(left);
  }
  // A bottom toolbar's left item (the web cashier's shut-down button) is the way back of a page
  // without a bar.
  std::vector<ui::View::Ptr> toolbars;
  collectViews(covering, [](const ui::View& v) { return v.className().ends_with("Toolbar"); }, toolbars);
  for (const auto& bar : toolbars) {
    if (auto left = leftItemOf(bar); left && ui_.tap(left))
      return "tapped the toolbar's left item " + describeView(left);
  }
  return "no back item";
}

std::string RandomPlayer::post(std::uint32_t message, std::uint32_t variant) {
  std::string name = messageName(message);
  std::string json;
  if (name == "setRoleInfo") {
    json = roleJson(variant);
  } else if (name == "pay") {
    json = payJson(variant, pays_ + 1);
  } else if (name == "roleLevelUpgrade") {
    json = R"({"action":"roleLevelUpgrade","param":{"roleLevel":)" + std::to_string(variant % 200) + "}}";
  } else if (name == "roleNameUpdate") {
    json = variant % 2 ? R"({"action":"roleNameUpdate","param":{"roleName":"<i>新名字</i>👍%@"}})"
                       : R"({"action":"roleNameUpdate","param":{"roleName":7}})";
  } else if (name == "junk") {
    json = junkMessage(variant);
  } else {
    json = R"({"action":")" + name + R"("})";
  }
  if (!hooks_.post(json)) return "the page could not post " + name;
  // Every message whose action is "pay" is a payment the page asked for, whatever its param.
  const bool pay = name == "pay" || json.find(R"("action":"pay")") != std::string::npos;
  if (pay) ++pays_;
  return "the page posted " + name + (pay ? " #" + std::to_string(pays_) : "") + ": " +
         json.substr(0, 120);
}

std::string RandomPlayer::advance(std::uint32_t n) {
  static const double kSeconds[] = {0.3, 1, 2.5, 5, 10, 31, 65, 125};
  double seconds = kSeconds[n % 8];
  // In steps of at most a second, with the loop turning between them, so that what the timers
  // start (polls, reports) is answered as it would be.
  for (double left = seconds; left > 0; left -= 1) pass(std::min(left, 1.0));
  char text[48];
  std::snprintf(text, sizeof text, "%g s passed", seconds);
  return text;
}

std::string RandomPlayer::fault(const RandomAction& action) {
  const auto& server = serverPaths()[action.a % kServers];
  Servers::Armed armed;
  armed.server = static_cast<ServerId>(action.a % kServers);
  armed.path = server.paths[action.b % server.paths.size()];
  armed.kind = static_cast<FaultKind>(action.c % static_cast<unsigned>(FaultKind::Count));
  armed.holdSteps = action.c / 7 % 6 + 1;
  {
    std::lock_guard lock(servers_->mutex);
    servers_->armed = armed;
  }
  std::string what = faultName(armed.kind);
  if (armed.kind == FaultKind::Hold) what += " for " + std::to_string(armed.holdSteps) + " steps";
  return "the next reply of the " + std::string(server.name) + " server" +
         (armed.path.empty() ? "" : " on " + armed.path) + " will be " + what;
}

void RandomPlayer::noteHandOffs() {
  while (auto next = wallet_.takeHandOff()) {
    handOff_ = next;
    const std::string number = paylaneOrderNumber(next->dataString);
    if (number.empty()) continue;
    std::lock_guard lock(servers_->mutex);
    servers_->handedToWallet.insert(number);
    servers_->outOfApp(number, "went to the wallet");
  }
}

std::string RandomPlayer::walletAnswer(std::uint32_t way) {
  noteHandOffs();
  if (!handOff_) return "the wallet has no order";
  const std::string number = paylaneOrderNumber(handOff_->dataString);
  std::string status = "9000", memo = "支付成功", result, what;
  std::string ended;
  {
    std::lock_guard lock(servers_->mutex);
    if (auto e = servers_->paylaneEnd.find(number); e != servers_->paylaneEnd.end()) ended = e->second;
  }
  // A wallet that has given its word on an order says it again, as a return that comes twice;
  // it never pays an order the provider already ended.
  if (!ended.empty()) way = ended == "9000" ? 0 : ended == "6001" ? 3 : 4;
  switch (way % 6) {
    case 0:
    case 1:
      result = FakeWallet::paidResult(*handOff_);
      break;
    case 2:
      // Paid, but its answer names no order: the app cannot tell which payment it is.
      result = "success=\"true\"";
      what = " naming no order";
      break;
    case 3:
      status = "6001";
      memo = "用户中途取消";
      break;
    case 4:
      status = "4000";
      memo = "系统繁忙";
      break;
    default:
      // An answer for another order, not this one's: nothing of this order moved.
      result = FakePlatformServer::paylaneOrder(999999) + "&success=\"true\"";
      what = " naming another order";
      break;
  }
  // Before answering, the player may come back without an answer and go to the wallet again:
  // after 1 s in the app (its wait for the wallet goes on), or after 5 s (past that wait).
  std::string before;
  if (ended.empty() && way / 6 % 3 != 0) {
    auto app = ui::Application::sharedApplication();
    app->resignActive();
    ui_.settle();
    app->becomeActive();
    before = "came back without an answer, " + advance(way / 6 % 3 == 1 ? 1 : 3) + " in the app";
    app->resignActive();
    ui_.settle();
    before += ", went to the wallet again, " + advance(1) + " there; ";
  }
  if (!number.empty() && ended.empty()) {
    std::lock_guard lock(servers_->mutex);
    if (way % 6 <= 2)
      servers_->paidPaylane(number, "the wallet");
    else if (way % 6 <= 4)
      servers_->refusedPaylane(number, status, "the wallet");
  }
  bool taken = FakeWallet::answer(*handOff_, status, memo, result);
  return before + "the wallet answered " + status + " for " + (number.empty() ? "its order" : number) + what +
         (ended.empty() ? "" : " (again)") + (taken ? "" : " (not taken)");
}

// Which wallet the phone has, and how the provider's web cashier behaves: the wallet app that
// takes the payment SDK's own scheme; none (the payment goes to the web cashier, which pays as
// it loads); the web cashier waiting for the player's tap on it; or that cashier offering the
// wallet by its own link (钱包付款), the wallet taking only the cashier's links.
std::string RandomPlayer::walletApp(std::uint32_t way) {
  FakeWallet::remove();
  const std::uint32_t kind = way % 4;
  const bool waits = kind >= 2;
  world_.setCashierWaitsForTap(waits);
  cashierWalletLink_ = kind == 3;
  world_.setCashierWalletLink(cashierWalletLink_ ? hooks_.returnScheme() : "");
  switch (kind) {
    case 0:
      FakeWallet::install();
      return "the wallet app is installed";
    case 1:
      return "no wallet app; the web cashier pays as it loads";
    case 2:
      return "no wallet app; the web cashier waits for a tap";
  }
  FakeWallet::installForPages();
  return "the wallet app takes the web cashier's links, which offers it (钱包付款)";
}

// The player leaves the app and comes back: at once, or after some seconds away (the clock runs
// on meanwhile, as it does while the player is in another app).
std::string RandomPlayer::trip(std::uint32_t way, std::uint32_t away) {
  static const std::uint32_t kAway[] = {1, 2, 3};  // advance(): 1 s, 2.5 s, 5 s
  auto app = ui::Application::sharedApplication();
  app->resignActive();
  ui_.settle();
  std::string did = "left for a moment";
  if (way % 3 != 0) did = "left (" + advance(kAway[away % 3]) + " away)";
  app->becomeActive();
  return did + " and came back";
}

// From the WeChat pay page to WeChat and back: the player pays there or not, and the platform
// server learns of the payment at once or after some polls (after more than a poll run, never).
std::string RandomPlayer::weChat(std::uint32_t way, std::uint32_t away) {
  static const int kKnownAfter[] = {0, 0, 1, 3, 8, 40};
  if (!hooks_.weChatPage || !hooks_.weChatPage()) return "no WeChat pay page";
  payInWeChat_ = way % 3 != 0;
  weChatKnownAfter_ = kKnownAfter[way / 3 % 6];
  std::string known = std::to_string(weChatKnownAfter_);
  std::string did = trip(1, away);
  payInWeChat_ = false;
  return way % 3 == 0 ? "went to WeChat without paying: " + did
                      : "paid in WeChat (the server knows after " + known + " polls): " + did;
}

std::string RandomPlayer::pageTap(std::uint32_t n) {
  if (!hooks_.pageTap) return "no page tapper";
  return notePageTap(hooks_.pageTap(n));
}

std::string RandomPlayer::notePageTap(const Hooks::PageTap& tap) {
  if (!tap.cashier || tap.tapped.empty()) return tap.did;
  noteHandOffs();
  // Something happened on the cashier: its outcome is the page's, or unknown. Its 取消 moves
  // no money, though the app cannot tell it from the other buttons; but once the page handed
  // the order to the wallet, the page cannot speak for the wallet, which may pay it yet: then
  // only paid or unknown are fair (or the wallet's own word).
  std::lock_guard lock(servers_->mutex);
  const std::string number = servers_->cashierOrder;
  if (number.empty()) return tap.did;
  servers_->outOfApp(number, "was tapped on in the web cashier (\"" + tap.tapped + "\")",
                     tap.tapped != "取消");
  if (tap.finished && tap.tapped == "确认付款") servers_->paidPaylane(number, "the web cashier");
  if (tap.finished && tap.tapped == "取消") {
    if (servers_->handedToWallet.count(number))
      servers_->events.push_back(number + " was cancelled on the web cashier after it went to the "
                                          "wallet, which may still pay it");
    else
      servers_->refusedPaylane(number, "6001", "the web cashier");
  }
  return tap.did;
}

namespace {

// How long, on the clock, a player logging in waits for the login window's next screen.
constexpr double kLoginPatience = 3;

std::shared_ptr<ui::TextField> loginField(UiDriver& ui, const std::string& placeholder) {
  return std::dynamic_pointer_cast<ui::TextField>(ui.findFirst([&](const ui::View& v) {
    auto f = dynamic_cast<const ui::TextField*>(&v);
    return f && f->placeholder() == placeholder;
  }));
}

}  // namespace

bool RandomPlayer::loginShows() const {
  return hooks_.loginShows ? hooks_.loginShows() : !hooks_.gameInFront();
}

RandomPlayer::LoginScreen RandomPlayer::loginScreen() const {
  auto reachable = [&](const ui::View::Ptr& v) { return v && ui_.canTap(v); };
  auto shows = [&](const std::string& text) {
    for (const auto& v : ui_.findAllByText(text))
      if (ui_.canTap(v)) return true;
    return false;
  };
  if (reachable(loginField(ui_, "请输入真实姓名"))) return LoginScreen::RealName;
  if (shows("我知道了")) return LoginScreen::Notice;
  if (shows(LocalWorld::kSubAccount)) return LoginScreen::SubAccount;
  if (reachable(loginField(ui_, "请输入用户名")) && reachable(loginField(ui_, "请输入密码")))
    return LoginScreen::Panel;
  if (shows("账号登录")) return LoginScreen::PasswordTab;
  return LoginScreen::None;
}

std::string RandomPlayer::loginStep() {
  // As a player does: after a move, the window goes on from that screen (a login sent is not sent
  // again while its answer and what follows it are on their way); with nothing to act on yet (a
  // progress box over the window, a screen on its way), the next screen is waited for.
  if (loginShows()) {
    const LoginScreen last = loginMove_;
    waitFor(
        [&] {
          if (!loginShows()) return true;
          if (UiDriver::transitionsRunning()) return false;
          const LoginScreen now = loginScreen();
          return now != LoginScreen::None && now != last;
        },
        kLoginPatience);
  }
  loginMove_ = LoginScreen::None;
  auto fill = [&](const std::shared_ptr<ui::TextField>& f, const std::string& text) {
    if (!f || !ui_.tap(f) || !f->isFirstResponder()) return false;
    ui_.deleteBackward(static_cast<int>(ns::utf16::length(f->text())) + 2);
    return ui_.type(text);
  };
  if (auto name = loginField(ui_, "请输入真实姓名")) {
    if (fill(name, "张三") && fill(loginField(ui_, "请输入身份证号"), "110101199003070011") &&
        tapAny("提交认证")) {
      loginMove_ = LoginScreen::RealName;
      return "filled in the real-name form";
    }
  }
  if (tapAny("我知道了")) {
    loginMove_ = LoginScreen::Notice;
    return "closed the notice";
  }
  if (tapAny(LocalWorld::kSubAccount)) {
    loginMove_ = LoginScreen::SubAccount;
    return "picked the sub-account";
  }
  if (fill(loginField(ui_, "请输入用户名"), LocalWorld::kPlayerName) &&
      fill(loginField(ui_, "请输入密码"), LocalWorld::kPlayerPassword)) {
    // The agreement must be ticked (a random tap may have cleared it).
    for (const auto& v : ui_.findAllByText("我已阅读并同意"))
      if (auto box = std::dynamic_pointer_cast<ui::Button>(v); box && !box->isSelected()) ui_.tap(box);
    for (const auto& v : ui_.findAllByText("登录"))
      if (std::dynamic_pointer_cast<ui::Button>(v) && ui_.tap(v)) {
        loginMove_ = LoginScreen::Panel;
        return "typed the login and tapped 登录";
      }
  }
  // The password login is another tab of the login window.
  if (tapAny("账号登录")) {
    loginMove_ = LoginScreen::PasswordTab;
    return "opened the password login";
  }
  return "no login screen";
}

// A purchase: in the checkout, or, from the game, after the page asked for a payment (of an
// amount the checkout takes), pay way a and tap 立即支付. On the WeChat pay page that follows,
// the player goes on to WeChat at once unless b says to stay (c: how long away).
std::string RandomPlayer::payStep(const RandomAction& action) {
  static const char* kWays[] = {"平台币", "Paylane", "微信"};
  auto payButton = [&] {
    ui::View::Ptr pay;
    for (const auto& v : ui_.findAllByText("立即支付"))
      if (std::dynamic_pointer_cast<ui::Button>(v)) pay = v;
    return pay;
  };
  std::string did;
  ui::View::Ptr pay = payButton();
  // The screen it pays from may be on its way (a window going, a page coming): the player lets
  // the screens come to rest first.
  if (!pay && UiDriver::transitionsRunning()) {
    waitFor([] { return !UiDriver::transitionsRunning(); }, 1);
    pay = payButton();
  }
  if (!pay && hooks_.gameInFront()) {
    // As a game does before it sells: the role is reported, then the payment asked for.
    hooks_.post(roleJson(0));
    did = post(messageNumber("pay"), action.b % 6 + 12 * (action.c % 6)) + "; ";
    waitFor([&] { return (pay = payButton()) && ui_.canTap(pay) && !UiDriver::transitionsRunning(); },
            3);
  }
  if (!pay) return did + "no checkout";
  const std::uint32_t way = action.a % 3;
  const char* name = kWays[way];
  bool picked = tapAny(name);
  bool tapped = ui_.tap(pay);
  did += std::string(picked ? "picked " : "could not pick ") + name +
         (tapped ? ", tapped 立即支付" : ", could not tap 立即支付");
  if (!tapped || way == 0 || action.b % 4 == 0) return did;
  settle();
  if (way == 1) {
    // The web cashier that waits for the player: a tap on it, once it shows.
    // Where the cashier offers the wallet (its third control), every other player takes it.
    const std::uint32_t n = cashierWalletLink_ && action.b / 4 % 2 == 0 ? 2 : action.b / 4;
    Hooks::PageTap tap;
    waitFor([&] { return (tap = hooks_.pageTap ? hooks_.pageTap(n) : tap).cashier &&
                         !tap.tapped.empty(); },
            3);
    return did + "; " + (tap.cashier ? notePageTap(tap) : "no web cashier");
  }
  waitFor([&] { return hooks_.weChatPage && hooks_.weChatPage(); }, 2);
  return did + "; " + weChat(action.b / 4, action.c);
}

// A player who wants the game back: alerts answered (their cancel when they have one), the
// login finished, notices closed, Back; waiting a little when nothing shows.
std::string RandomPlayer::escape() {
  // Enough for the login road twice over (a page that asked twice has two login windows).
  constexpr int kMoves = 30;
  std::string moves, lastLogin;
  auto app = ui::Application::sharedApplication();
  if (app->applicationState() != ui::ApplicationState::Active) {
    app->enterForeground();
    app->becomeActive();
    moves += "; came back to the app";
  }
  for (int move = 0; move < kMoves; ++move) {
    if (hooks_.gameInFront()) return "back at the game" + moves;
    std::string did;
    if (ui_.alertTitle() == "添加新小号" && lastLogin == "tapped 添加小号") {
      // A sub-account list that did not load leaves adding one as the way on.
      auto field = ui_.findFirst([](const ui::View& v) { return isTextInput(v); });
      ui_.typeInto(field, "xiaohao2");
      ui_.answerAlert("确认");
      did = lastLogin = "named a new sub-account";
    } else if (std::string answer = cancelAlert(); answer.rfind("answered ", 0) == 0) {
      // A covered alert waits: what covers it has its own way back.
      did = answer;
    } else if (tapAny("返回游戏")) {
      did = "closed the notice (返回游戏)";
    } else if (tapAny("关闭")) {
      did = "tapped 关闭";
    } else if (std::string login = loginStep(); login != "no login screen" && login != lastLogin) {
      did = lastLogin = login;
    } else if (std::string b = back(); b != "no back item" && b != "no window") {
      did = b;
    } else if (tapAny("返回") || tapAny("取消")) {
      did = "tapped a close button";
    } else if (tapAny("添加小号")) {
      did = lastLogin = "tapped 添加小号";
    } else {
      // 5 s: what is in progress may end. A reply held that long has come or timed out.
      if (move >= 3) servers_->releaseHeld();
      did = advance(3);
      lastLogin.clear();
    }
    moves += "; " + did;
    settle(0.5);
  }
  if (hooks_.gameInFront()) return "back at the game" + moves;
  fail("no-way-back", front() + "\n" + std::to_string(kMoves) + " moves did not bring the game back:" + moves + "\n" + ui_.describe());
  return "no way back" + moves;
}

std::string RandomPlayer::front() const {
  auto w = coveringWindow();
  auto root = w ? w->rootViewController() : nullptr;
  if (!root) return "the front window has no controller";
  std::string text = "the front window's controller is " + root->className();
  auto top = root;
  while (top->presentedViewController()) top = top->presentedViewController();
  if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(top)) {
    if (auto t = nav->topViewController()) {
      text += ", showing " + t->className();
      if (!t->isViewLoaded() || !t->view()->window()) text += ": its view is not in the window";
    } else {
      text += ", with no controller to show";
    }
  }
  return text;
}

// A sentence in English on the screen: three words of Latin letters in a row.
std::string RandomPlayer::englishText() const {
  auto sentence = [](const std::string& text) {
    int words = 0;
    bool inWord = false;
    for (char ch : text) {
      const bool letter = std::isalpha(static_cast<unsigned char>(ch)) || ch == '\'';
      if (letter && !inWord) ++words;
      if (!letter && ch != ' ' && ch != ',' && ch != '.') words = 0;
      inWord = letter;
      if (words >= 3) return true;
    }
    return false;
  };
  for (const std::string& t : {ui_.alertTitle(), ui_.alertMessage()})
    if (sentence(t)) return t;
  std::string found;
  ui_.findFirst([&](const ui::View& v) {
    if (!dynamic_cast<const ui::Label*>(&v) && !dynamic_cast<const ui::Button*>(&v)) return false;
    std::string t = shownText(v);
    if (!sentence(t)) return false;
    found = t;
    return true;
  });
  return found;
}

namespace {
// The clock's step while the player waits: what the app does meanwhile is looked at this often.
constexpr double kTick = 0.05;
}  // namespace

bool RandomPlayer::quiesce() {
  auto loop = ns::RunLoop::main();
  auto idle = [&] { return hooks_.networkIdle(servers_->held()); };
  // A play that has ended waits for nothing more.
  if (ended()) {
    loop->runUntilIdle();
    return idle();
  }
  const auto deadline = std::chrono::steady_clock::now() + busyBound_;
  for (;;) {
    loop->runUntilIdle();
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= decltype(left)::zero() ||
        !loop->runUntil(idle, std::chrono::duration_cast<ns::Duration>(left)))
      break;
    // What the last answer queued runs now; it may have sent the next request.
    loop->runUntilIdle();
    if (idle()) return true;
  }
  // An app that never comes to rest: with its clock standing still, no time-out of its own can
  // end what it waits for.
  ++waitsOverBound_;
  std::string busy;
  if (hooks_.inFlight)
    for (const auto& item : hooks_.inFlight()) busy += "\n  " + item;
  if (busy.empty()) busy = "\n  (nothing the player can name)";
  std::string held;
  for (const auto& name : servers_->heldNames()) held += "\n  " + name;
  fail("busy", "the app was still busy after " + std::to_string(busyBound_.count()) +
                   " s of real time, its clock standing still; in flight:" + busy +
                   (held.empty() ? "" : "\nheld by the servers on purpose (not waited for):" + held) +
                   "\n" + front() + " [" + screenName() + "]");
  return false;
}

void RandomPlayer::pass(double seconds) {
  // The app's clock stops at each of its deadlines on the way until what fell due there is done:
  // a reply in flight is never overtaken by a later timer (a progress box's grace time, a time-out)
  // by chance of the machine's speed.
  const auto& clock = ui_.clock();
  if (!clock) return;
  const ns::TimePoint target = ns::addSaturating(clock->now(), ns::fromSeconds(seconds));
  for (;;) {
    const ns::TimePoint here = clock->now();
    ns::TimePoint step = target;
    for (const auto& observer : ns::Clock::observers())
      if (auto deadline = observer->nextDeadline(); deadline && *deadline > here && *deadline < step)
        step = *deadline;
    clock->advance(step - here);
    quiesce();
    if (step >= target) return;
  }
}

void RandomPlayer::tick(double seconds) {
  for (long n = std::lround(seconds / kTick); n > 0; --n) pass(kTick);
}

bool RandomPlayer::waitFor(const std::function<bool()>& done, double seconds) {
  quiesce();
  for (long n = std::lround(seconds / kTick);; --n) {
    if (done()) return true;
    if (n <= 0) return false;
    pass(kTick);
  }
}

void RandomPlayer::settle(double seconds) {
  quiesce();
  tick(seconds);
}

bool RandomPlayer::fail(std::string kind, std::string detail, bool canGoOn) {
  if (failure_ || ended_) return true;
  if (std::string name = hooks_.known ? hooks_.known(kind, detail) : ""; !name.empty()) {
    if (hooks_.log) hooks_.log("known open fault: " + name + " (" + kind + ")");
    ended_ = !canGoOn;
    return false;
  }
  failure_ = Failure{std::move(kind), std::move(detail)};
  return true;
}

std::string RandomPlayer::screenName() const {
  std::string name;
  for (const auto& w : ui_.visibleWindows()) {
    auto root = w->rootViewController();
    if (!root) continue;
    if (!name.empty()) name += " over ";
    name += root->className();
    for (auto p = root->presentedViewController(); p; p = p->presentedViewController()) {
      name += ">" + p->className();
      if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(p))
        if (auto top = nav->topViewController()) name += "[" + top->className() + "]";
    }
    if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root))
      if (auto top = nav->topViewController()) name += "[" + top->className() + "]";
  }
  if (auto title = ui_.alertTitle(); !title.empty() || !ui_.alertButtons().empty())
    name += " | alert \"" + title + "\"";
  if (auto toast = ui_.toastText(); !toast.empty()) name += " | toast \"" + toast + "\"";
  if (auto input = ui_.findFirst([](const ui::View& v) { return isTextInput(v) && v.isFirstResponder(); }))
    name += " | typing in " + describeView(input);
  return name;
}

void RandomPlayer::check(const RandomAction&) {
  std::size_t results = hooks_.paymentResults();
  if (results > pays_ + extraResults_) {
    if (fail("results",
             std::to_string(results) + " payment results for " + std::to_string(pays_) +
                 " payments the page asked for",
             true))
      return;
    extraResults_ = results - pays_;
  }
  for (const auto& line : servers_->doubleCharges()) {
    if (chargedTwice_.count(line)) continue;
    chargedTwice_.insert(line);
    if (fail("double-charge", line + "\n" + ledger(), true)) return;
  }
  noteHandOffs();
  checkOutcomes();
  if (ended()) return;
  // A screen is judged at rest, as a player judges it: mid-fade its colours are not what it
  // shows. One still moving is judged when next seen at rest.
  std::string name = screenName();
  if (!screens_.count(name) && !UiDriver::transitionsRunning()) {
    screens_.insert(name);
    std::vector<LayoutFinding> unknown;
    // Every toast on the screen (a label on a black box); several may show at once. A fading one
    // lets what lies under it show through.
    std::set<std::string> toasts;
    std::set<std::string> fadingToasts;
    ui_.findFirst([&](const ui::View& v) {
      auto box = v.superview();
      if (dynamic_cast<const ui::Label*>(&v) && box && box->backgroundColor() &&
          *box->backgroundColor() == ui::Color::blackColor()) {
        toasts.insert(shownText(v));
        if (box->presentationAlpha() < 0.99) fadingToasts.insert(shownText(v));
      }
      return false;
    });
    const cg::Rect screen = ui::Screen::mainScreen()->bounds();
    // The screen the player is on: the window in front that takes touches and what is in front
    // of it (what lies behind a page or a login window is not read, nor reached).
    std::vector<std::shared_ptr<ui::Window>> shown;
    const auto covering = coveringWindow();
    for (const auto& w : ui_.visibleWindows()) {
      shown.insert(shown.begin(), w);
      if (w == covering) break;
    }
    for (auto& f : LayoutAudit::check(name, shown)) {
      // A toast or a progress notice is looked at when it shows, not while it fades in or out.
      if (f.rule == LayoutRule::Contrast && (toasts.count(f.text) || f.owner == "SRQProgressHUD") &&
          f.detail.find("drawn at alpha") != std::string::npos)
        continue;
      if (f.rule == LayoutRule::Overlap && fadingToasts.count(f.text)) continue;
      // Text wholly outside the screen shows nothing (a panel moved away and kept); what is cut
      // at the edge is a finding.
      if (f.rule == LayoutRule::OffScreen && !cg::RectIntersectsRect(f.frame, screen)) continue;
      std::string known = hooks_.known ? hooks_.known("layout", f.describe()) : "";
      if (known.empty()) {
        unknown.push_back(std::move(f));
      } else if (hooks_.log) {
        hooks_.log("known open fault: " + known + " (layout)");
      }
    }
    if (!unknown.empty() && fail("layout", LayoutAudit::report(unknown) + "\n" + ui_.describe())) return;
    if (std::string english = englishText(); !english.empty())
      fail("english", name + ": \"" + english + "\" is not in the app's language", true);
  }
}

// Each result of the checkout against what the order's money did: one result an order; an
// order whose money moved, or may have where the app cannot read it, is paid or unknown, never
// failed or cancelled; unknown only where money could have moved; paid only where it did.
void RandomPlayer::checkOutcomes() {
  std::vector<std::string> broken;
  {
    std::lock_guard lock(servers_->mutex);
    broken.swap(servers_->broken);
  }
  for (const auto& line : broken)
    if (fail("charged-again", line + "\n" + ledger(), true)) return;
  if (!hooks_.checkoutResults) return;
  const auto results = hooks_.checkoutResults();
  for (; outcomesSeen_ < results.size(); ++outcomesSeen_) {
    const OrderResult& r = results[outcomesSeen_];
    Servers::Money m;
    {
      std::lock_guard lock(servers_->mutex);
      m = servers_->money[r.order];
    }
    using Outcome = OrderResult::Outcome;
    static const char* kOutcomes[] = {"paid", "unknown", "cancelled", "failed"};
    const std::string heard = std::string(kOutcomes[static_cast<int>(r.outcome)]) + " (\"" +
                              r.message + "\")";
    const std::string order = "game order \"" + r.order + "\"";
    const bool refused = r.outcome == Outcome::Cancelled || r.outcome == Outcome::Failed;
    std::string broke;
    if (++resultsByOrder_[r.order] > 1)
      broke = order + " got another result: " + heard;
    else if (refused && m.charges > 0)
      broke = order + " was paid, and the game heard " + heard;
    else if (refused && m.mayBeUnknown)
      broke = order + " may have been paid where the app cannot see it, and the game heard " + heard;
    else if (r.outcome == Outcome::Unknown && !m.couldMove && !m.maybePaid)
      broke = order + " ended unknown, though nothing could have moved its money";
    else if (r.outcome == Outcome::Paid && m.charges == 0 && !m.maybePaid)
      broke = order + " was reported paid, though no money moved for it";
    if (!broke.empty() && fail(resultsByOrder_[r.order] > 1 ? "results" : "outcome", broke + "\n" + ledger(), true))
      return;
  }
}

void RandomPlayer::finish() {
  servers_->releaseDue(step_, true);
  {
    std::lock_guard lock(servers_->mutex);
    servers_->armed.reset();
  }
  auto app = ui::Application::sharedApplication();
  app->enterForeground();
  // On the phone, handing an order to the wallet leaves this app: the player comes back from it
  // (here the app never left, as the wallet is a stand-in).
  app->resignActive();
  settle();
  app->becomeActive();
  settle();
  // The player comes back to the game; every payment still open then ends, a wallet that
  // never answered included, once its grace has passed.
  for (int round = 0; round < 4 && !ended(); ++round) {
    escape();
    for (int i = 0; i < 5; ++i) {
      advance(4);  // 10 s
      settle();
    }
    if (hooks_.paymentResults() == pays_ + extraResults_ && hooks_.gameInFront()) break;
  }
  if (ended()) return;
  check({});
  if (ended()) return;
  if (hooks_.paymentResults() != pays_ + extraResults_) {
    fail("results", std::to_string(hooks_.paymentResults()) + " payment results for " +
                        std::to_string(pays_) +
                        " payments once everything was closed\n" + ui_.describe());
    return;
  }
  if (hooks_.checkoutOrders)
    for (const auto& order : hooks_.checkoutOrders())
      if (!resultsByOrder_.count(order) &&
          fail("results", "game order \"" + order + "\" got no result from the checkout once everything was closed\n" + ledger()))
        return;
}

std::string RandomPlayer::ledger() const {
  std::lock_guard lock(servers_->mutex);
  std::string text = "what the money did:\n";
  for (const auto& e : servers_->events) text += "  " + e + "\n";
  return text;
}

}  // namespace testkit
