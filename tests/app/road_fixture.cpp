/*
 * Runs the app inside one process against loopback servers and plays the user's part by finding
 * views by their text and tapping them. The constructor points the app at the local world and
 * installs page observers that write `loaded` and `results`; the other methods act on the screen
 * or read those two. Waiting is done by polling: `until` moves the manual clock and runs the main
 * loop until a condition holds, and many conditions do the tapping themselves. `launch` has to
 * come first, since `post` reaches the page through the delegate's window.
 */
#include "tests/app/road_fixture.h"

#include "tools/h5run/LocalWorldLink.h"
#include "app/ZUGameWebViewController.h"
#include "gamesdk/SPluginPlatform.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/TQPayVC.h"

namespace apptest {

namespace {

using namespace std::chrono_literals;

// A page that only carries the game's calls; the test posts them.
const char* kPage = R"(<!doctype html><meta charset="utf-8"><title>road</title>
<script>window.SClientToJs = function (text) {};</script>)";

}  // namespace

// Creates the plugin by its registered class name, so no launched app is needed; the constructor
// calls this while building `world`. An unknown class or a missing key gives an empty string.
std::string platformKey() {
  auto probe = ns::ClassRegistry::create<SPluginPlatform>("SPlatformWrapper");
  return probe ? probe->getPlatformKey().value_or("") : "";
}

std::string shortName() {
  ns::Value description = AppDelegate::appDescription();
  const std::string* name = description["shortName"].asString();
  return name ? *name : "";
}

// The addresses are set here, before `launch`, so that the page and the SDKs find the loopback
// servers on their first request.
RoadSession::RoadSession()
    : world(kPage, ZUGameWebViewController::kGamePagePath, shortName(), platformKey()) {
  ns::Bundle::setMainBundlePath(H5_RESOURCES_DIR);
  localrun::connect(world);
  NetWorkManager::sharedInstance()->setTimeoutInterval(kPlatformTimeout);
  ZUGameWebViewController::setGamePageAddress(world.gamePageUrl());
  ZUGameWebViewController::PageObserver observer;
  observer.loaded = [this](const std::string&) { loaded = true; };
  // A result without a text message is still recorded, with an empty one, because `resultAfter`
  // goes by the number of entries.
  observer.result = [this](long long type, const ns::Value& result) {
    const std::string* message = result["message"].asString();
    results.push_back({type, message ? *message : ""});
  };
  ZUGameWebViewController::setPageObserver(observer);
}

// The observer is held outside this object and its callbacks capture `this`, so it is replaced by
// an empty one before the fixture goes away.
RoadSession::~RoadSession() { ZUGameWebViewController::setPageObserver({}); }

// A failed ASSERT leaves only this function; a caller that must stop too has to check for the
// fatal failure itself.
void RoadSession::launch() {
  app->setDelegate(delegate);
  ASSERT_TRUE(app->launch());
  app->becomeActive();
  ASSERT_TRUE(until([&] { return loaded; })) << "the page did not load";
  pass(0.5);
}

// Each check of the condition moves the clock 0.02 s before asking `done`, so `done` may run many
// times and has to tolerate repeats. One manual second takes 50 checks.
bool RoadSession::until(const std::function<bool()>& done, ns::Duration limit) {
  return ns::RunLoop::main()->runUntil(
      [&] {
        ui.advance(0.02);
        return done();
      },
      limit);
}

void RoadSession::pass(double seconds) {
  for (double t = 0; t < seconds; t += 0.02) {
    ui.advance(0.02);
    // The condition is false on purpose: the loop gets its full 1 ms of real time per step, so
    // pass(2.5) takes about 125 steps and at least about an eighth of a real second.
    ns::RunLoop::main()->runUntil([] { return false; }, 1ms);
  }
}

void RoadSession::post(const std::string& json) {
  auto page =
      std::dynamic_pointer_cast<ZUGameWebViewController>(delegate->window()->rootViewController());
  // `json` goes into the script as it stands, so it must bring its own quotes, as `payJson` does.
  // The closing `0` gives the script a plain number as its value.
  web.evaluate(*page->webView(),
               "window.webkit.messageHandlers.SJsToClient.postMessage(" + json + "); 0");
}

// The outer single quotes make the JSON a script string. `price` is inserted unescaped as a JSON
// string and `n` ends up in extendInfo: payJson(3) carries "6.00" and "order-3".
std::string RoadSession::payJson(int n, const std::string& price) {
  return R"('{"action":"pay","param":{"productId":"gem.60","productName":"60 gems",)"
         R"("productDesc":"A pouch of gems","productPrice":")" +
         price + R"(","productCount":1,)"
                 R"("productType":1,"coinName":"gem","coinRate":10,"extendInfo":"order-)" +
         std::to_string(n) +
         R"(","roleId":"10001","roleName":"Ash","zoneId":"1","zoneName":"Dawn",)"
         R"("partyName":"Wardens","roleLevel":12,"roleVipLevel":0,"balance":30,"isNewRole":0}}')";
}

std::string RoadSession::setRoleJson() {
  return R"('{"action":"setRoleInfo","param":{"roleId":"10001","roleName":"Ash","zoneId":"1",)"
         R"("zoneName":"Dawn","partyName":"Wardens","roleLevel":12,"roleVipLevel":0,"balance":30,)"
         R"("isNewRole":0}}')";
}

// `from` is the size of `results` noted before an action. With 2 noted, this stays empty until a
// third result arrives and then returns results[2].
std::optional<RoadSession::Result> RoadSession::resultAfter(std::size_t from) const {
  if (results.size() > from) return results[from];
  return std::nullopt;
}

std::shared_ptr<ui::Button> RoadSession::button(const std::string& title) {
  for (const auto& v : ui.findAllByText(title))
    if (auto b = std::dynamic_pointer_cast<ui::Button>(v); b && b->currentTitle() == title) return b;
  return nullptr;
}

// Unlike tapping what `button` returns, this goes on to the next button of the same title when one
// doesn't take the tap.
bool RoadSession::tapButton(const std::string& title) {
  for (const auto& v : ui.findAllByText(title))
    if (auto b = std::dynamic_pointer_cast<ui::Button>(v); b && b->currentTitle() == title)
      if (ui.tap(v)) return true;
  return false;
}

bool RoadSession::tapAny(const std::string& text) {
  for (const auto& v : ui.findAllByText(text))
    if (ui.tap(v)) return true;
  return false;
}

std::shared_ptr<ui::TextField> RoadSession::field(const std::string& placeholder) {
  return std::dynamic_pointer_cast<ui::TextField>(ui.findFirst([&](const ui::View& v) {
    auto f = dynamic_cast<const ui::TextField*>(&v);
    return f && f->placeholder() == placeholder;
  }));
}

// Name and password are the constants `typeLogin` enters, so the reply fits the player who logs
// in. The numeric-looking fields are sent as strings.
testkit::Reply RoadSession::loginReply() {
  auto text = [](const char* s) { return ns::Value(std::string(s)); };
  return world.platformServer().scrambledReply(
      testkit::FakePlatformServer::zbc(1, {{"b", text(testkit::LocalWorld::kPlayerName)},
                                           {"c", text(testkit::LocalWorld::kPlayerPassword)},
                                           {"d", text("local-sign")},
                                           {"sid", text("local-sid")},
                                           {"rz", text("0")},
                                           {"isck", text("1")},
                                           {"nrz", text("1")}}));
}

// True means the login button was tapped, not that the login succeeded.
bool RoadSession::typeLogin() {
  if (!until([&] { return tapAny("账号登录"); }, 20s)) return false;
  for (auto [placeholder, text] : {std::pair{"请输入用户名", testkit::LocalWorld::kPlayerName},
                                   std::pair{"请输入密码", testkit::LocalWorld::kPlayerPassword}}) {
    auto f = field(placeholder);
    if (!f || !ui.tap(f)) return false;
    // Clears text already in the field, up to 64 characters; otherwise the new text would be added
    // to it.
    ui.deleteBackward(64);
    ui.type(text);
  }
  return tapButton("登录");
}

bool RoadSession::finishLogin() {
  return until([&] {
    // Closing the notice returns false to keep polling, since the sub-account still has to be
    // tapped on a later check. When no notice shows, the sub-account is tapped directly.
    if (tapAny("我知道了")) return false;
    return tapAny(testkit::LocalWorld::kSubAccount);
  });
}

bool RoadSession::closeNotice(std::string* status) {
  return until(
      [&] {
        for (const auto& v : ui.findAllByText("返回游戏")) {
          auto b = std::dynamic_pointer_cast<ui::Button>(v);
          auto card = b ? b->superview() : nullptr;
          if (!card) continue;
          std::string text;
          // The card's last direct label is taken as its status. The button itself is not a label
          // and is passed over.
          for (const auto& sub : card->subviews())
            if (auto label = std::dynamic_pointer_cast<ui::Label>(sub)) text = label->text();
          // The payment is still in progress, so the notice stays open and the next check reads it
          // again.
          if (text == "支付中...") return false;
          if (status) *status = text;
          return ui.tap(v);
        }
        return false;
      },
      60s);
}

bool RoadSession::payWith(const std::string& way) {
  pass(2.5);  // the payment SDK refuses a second order within 2 s
  // Both taps belong to one check: if the pay button can't be tapped yet, the next check selects
  // the way again before retrying.
  return until([&] { return tapAny(way) && tapButton("立即支付"); }, 20s);
}

bool RoadSession::tapCheckoutBack() {
  for (const auto& w : app->windows()) {
    auto root = w->isHidden() ? nullptr : w->rootViewController();
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(
        root ? root->presentedViewController() : nullptr);
    // The checkout is recognised by the controller at the bottom of the presented navigation
    // stack.
    auto vc = nav && !nav->viewControllers().empty()
                  ? std::dynamic_pointer_cast<TQPayVC>(nav->viewControllers().front())
                  : nullptr;
    auto item = vc ? vc->navigationItem()->leftBarButtonItem() : nullptr;
    auto container = item ? item->customView() : nullptr;
    if (!container || container->subviews().empty()) continue;
    // The tap goes to the first view inside the item's custom view, not to the container around
    // it.
    return ui.tap(container->subviews().front());
  }
  return false;
}

}  // namespace apptest
