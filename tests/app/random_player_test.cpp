// The seeded random player against the assembled app and the local world. Each play runs in a
// child process of this program (a crash or a sanitizer report ends only the child, and every
// play starts from a fresh app): the child plays an action list, checks the rules after every
// action and writes what it did and its verdict to a report file; the parent runs the plays,
// and on a failure shrinks the list (drops actions while the same failure comes back) and prints
// the seed and the shortest list, which replays as it is.
//   CI: a few fixed seeds, briefly, and the named rows of the faults found so far.
//   Long runs and replays: scripts/monkey (README), through the disabled tests below and these
//   variables: H5_MONKEY_SEEDS ("20", "5-9" or "3,7"), H5_MONKEY_STEPS, H5_MONKEY_JOBS (plays
//   at once), H5_MONKEY_REPLAY (a file of actions, one a line, as a failure prints them).
#include <fcntl.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/ZUGameWebViewController.h"
#include "gamesdk/SRQProgressHUD.h"
#include "paylane/pay/APayNetwork.h"
#include "paylane/pay/http/APJSONRequestOperation.h"
#include "paylane/pay/http/APURLConnectionOperation.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/AlertView.h"
#include "platform/webkit/LegacyWebView.h"
#include "platform/webkit/ScriptText.h"
#include "platform/webkit/WebView.h"
#include "platformsdk/core/KPTSdpNetTool.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/TQLoginVC.h"
#include "platformsdk/core/TQPayPlug.h"
#include "platformsdk/core/TQWebPayVC.h"
#include "platformsdk/core/TavikSDK.h"
#include "platform/uikit/NavigationController.h"
#include "testing/ExitCleanup.h"
#include "testing/FakeWallet.h"
#include "testing/RandomPlayer.h"
#include "tests/app/road_fixture.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using testkit::RandomAction;

constexpr long long kPaid = 6, kNotPaid = 7;
const char* kChildTest = "RandomPlay.DISABLED_Child";

// Faults the random player found that are still open in product code owned elsewhere. A failure
// that matches one (its kind, and a piece of its detail) is logged as known and the play goes on
// where it can; it is not failed. Delete a row when its fix lands.
struct KnownFault {
  const char* name;
  const char* kind;
  std::vector<std::string> matches;  // each must be in the failure's detail
};
// None is open now; a vector, since the list may be empty.
const std::vector<KnownFault> kKnownOpen = {};

std::string knownFault(const std::string& kind, const std::string& detail) {
  for (const auto& k : kKnownOpen) {
    bool all = kind == k.kind;
    for (const auto& m : k.matches) all = all && detail.find(m) != std::string::npos;
    if (all) return k.name;
  }
  return "";
}

std::string env(const char* name, const std::string& otherwise = "") {
  const char* value = std::getenv(name);
  return value && *value ? value : otherwise;
}

// --- The child: one play of the assembled app. ---------------------------------------------

class RandomPlay : public apptest::RoadSession {
 protected:
  bool postFromPage(const std::string& message) {
    auto page = std::dynamic_pointer_cast<ZUGameWebViewController>(
        delegate->window()->rootViewController());
    if (!page || !page->webView()) return false;
    ns::ErrorPtr error;
    ns::Value done = web.evaluate(*page->webView(),
                                  "window.webkit.messageHandlers.SJsToClient.postMessage(" +
                                      wk::quotedForScript(message) + "); 0",
                                  &error);
    return !error && done.isEqual(ns::Value(0L));
  }

  std::size_t paymentResults() const {
    std::size_t n = 0;
    for (const auto& r : results) n += r.type == kPaid || r.type == kNotPaid;
    return n;
  }

  // The game's window is the front-most one that takes a touch at the screen's centre, and
  // nothing is presented over the game or alerts.
  bool gameInFront() {
    if (!ui.alertButtons().empty()) return false;
    auto main = delegate->window();
    if (!main || main->isHidden() || !main->rootViewController() ||
        main->rootViewController()->presentedViewController())
      return false;
    auto screen = main->bounds();
    cg::Point centre{cg::RectGetMidX(screen), cg::RectGetMidY(screen)};
    for (const auto& w : ui.visibleWindows()) {
      if (w == main) return true;
      if (w->alpha() >= 0.01 && w->hitTest(w->convertPointFromView(centre, nullptr), nullptr))
        return false;
    }
    return false;
  }

  // Whether the app has nothing of its own in flight beyond the `held` replies the servers hold
  // back: no request of the platform SDK, of the payment SDK or of the game SDK, and no web view
  // in its windows (hidden ones too) loading a page. A player waits for these, however slow the
  // machine.
  static bool networkIdle(std::size_t held) {
    std::size_t out =
        platformRequests() + APayNetwork::defaultClient()->operationQueue()->operationCount();
    for (const auto& window : ui::Application::sharedApplication()->windows())
      out += loadingWebViews(*window) + gameRequests(*window);
    if (out > held) return false;
    // A request that has ended may still be on its way to the main queue: a platform one on its
    // session's delegate queue, then the processing queue; a payment SDK one on the SDK's
    // processing queue, which reads its reply. The player waits for these as for the request.
    if (NetWorkManager::sharedInstance()->operationQueue()->operationCount() > 0 ||
        KPTSdpNetTool::sharedTool()->operationQueue()->operationCount() > 0)
      return false;
    SDPURLSessionManager::processingQueue()->waitUntilIdle();
    APJSONRequestOperation::processingQueue()->waitUntilIdle();
    return true;
  }
  // What networkIdle waits for, named.
  static std::vector<std::string> inFlight() {
    std::vector<std::string> items;
    auto named = [](const ns::UrlRequest& r) {
      return r.HTTPMethod() + " " + (r.URL() ? r.URL()->absoluteString() : std::string("(no address)"));
    };
    for (const auto& task : NetWorkManager::sharedInstance()->tasks())
      items.push_back("platform SDK request " + named(task->originalRequest()));
    for (const auto& task : KPTSdpNetTool::sharedTool()->tasks())
      items.push_back("platform SDK request " + named(task->originalRequest()));
    for (const auto& op : APayNetwork::defaultClient()->operationQueue()->operations()) {
      auto load = std::dynamic_pointer_cast<APURLConnectionOperation>(op);
      items.push_back(load ? "payment SDK request " + named(load->request()) : "payment SDK operation");
    }
    for (const auto& window : ui::Application::sharedApplication()->windows()) {
      for (std::size_t n = loadingWebViews(*window); n > 0; --n) items.push_back("a web view's load");
      for (std::size_t n = gameRequests(*window); n > 0; --n) items.push_back("a game SDK request (its spinner shows)");
    }
    const std::size_t replies = NetWorkManager::sharedInstance()->operationQueue()->operationCount() +
                                KPTSdpNetTool::sharedTool()->operationQueue()->operationCount();
    if (replies > 0) items.push_back(std::to_string(replies) + " platform SDK replies on their way to main");
    return items;
  }
  // A login window is up until it has closed.
  static bool loginShows() { return !TQLoginVC::openControllers().empty(); }
  static std::size_t platformRequests() {
    return NetWorkManager::sharedInstance()->tasks().size() +
           KPTSdpNetTool::sharedTool()->tasks().size();
  }
  // The game SDK's spinner shows exactly while its request to the game server (an order, a login
  // check) is out; its messages with a time of their own are not that.
  static std::size_t gameRequests(const ui::View& view) {
    if (auto hud = dynamic_cast<const SRQProgressHUD*>(&view))
      return SRQProgressHUD::isVisible() && !hud->fadeOutTimer();
    std::size_t n = 0;
    for (const auto& sub : view.subviews()) n += gameRequests(*sub);
    return n;
  }
  static std::size_t loadingWebViews(const ui::View& view) {
    std::size_t n = 0;
    if (auto legacy = dynamic_cast<const wk::LegacyWebView*>(&view)) n += legacy->isLoading();
    if (auto web = dynamic_cast<const wk::WebView*>(&view)) n += web->isLoading();
    for (const auto& sub : view.subviews()) n += loadingWebViews(*sub);
    return n;
  }

  // Taps the n-th button or link of the front web page other than the game's, as the display
  // delivers a finger's tap. The answer tells whether the tap ended the provider's cashier page
  // with its answer: the page is asked once it has handled the click (a listener of the test's
  // that runs after the page's own), or has gone.
  testkit::RandomPlayer::Hooks::PageTap pageTap(std::uint32_t n) {
    const std::string locate =
        "(function (n) {"
        "  var all = document.querySelectorAll('button, a, input[type=button], input[type=submit]');"
        "  if (!all.length) return '';"
        "  if (window.cashier && !window.PaylaneJSBridge) return '';"
        "  var e = all[n % all.length];"
        "  var box = e.getBoundingClientRect();"
        "  if (box.top < 0 || box.bottom > innerHeight) {"
        "    e.scrollIntoView({block: 'center'});"
        "    box = e.getBoundingClientRect();"
        "  }"
        "  if (!box.width || !box.height) return '';"
        "  window.tapsHandled = window.tapsHandled || 0;"
        "  window.finishedBefore = window.cashier ? window.cashier.finished : 0;"
        "  addEventListener('click', function () { window.tapsHandled++; }, {once: true});"
        "  return (box.left + box.width / 2) + ',' + (box.top + box.height / 2) + ',' +"
        "         String(window.tapsHandled) + ',' +"
        "         (e.textContent || e.value || e.tagName).trim().slice(0, 30);"
        "})(" + std::to_string(n) + ")";
    testkit::RandomPlayer::Hooks::PageTap tap;
    auto page = ui.findFirst([](const ui::View& v) {
      return dynamic_cast<const wk::LegacyWebView*>(&v) || dynamic_cast<const wk::WebView*>(&v);
    });
    auto game = std::dynamic_pointer_cast<ZUGameWebViewController>(
        delegate->window()->rootViewController());
    if (!page || (game && page == game->webView())) {
      tap.did = "no web page but the game's";
      return tap;
    }
    // A page coming in or going away takes no touch, as a finger on it finds.
    if (testkit::UiDriver::transitionsRunning()) {
      tap.did = "the page is moving";
      return tap;
    }
    // A window in front takes the finger.
    if (!ui.canTap(page)) {
      tap.did = "the page is covered";
      return tap;
    }
    for (auto v = page; v; v = v->superview())
      if (auto c = v->viewController()) {
        tap.cashier = c->className() == "MQPWebVC";
        break;
      }
    auto legacy = std::dynamic_pointer_cast<wk::LegacyWebView>(page);
    auto modern = std::dynamic_pointer_cast<wk::WebView>(page);
    auto ask = [&](const std::string& script) {
      return legacy ? legacy->stringByEvaluatingJavaScriptFromString(script)
                    : web.evaluate(*modern, script).stringValue();
    };
    if (legacy && legacy->isLoading()) {
      tap.did = "the page is loading";
      return tap;
    }
    // "x,y,handled,text": the element's centre, the taps the page had handled, its text.
    const std::string found = ask(locate);
    std::vector<std::string> parts;
    for (std::size_t from = 0; parts.size() < 3;) {
      const std::size_t comma = found.find(',', from);
      if (comma == std::string::npos) break;
      parts.push_back(found.substr(from, comma - from));
      from = comma + 1;
      if (parts.size() == 3) parts.push_back(found.substr(from));
    }
    if (parts.size() < 4) {
      tap.did = "nothing to tap in the page";
      return tap;
    }
    double x = 0, y = 0;
    std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), x);
    std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), y);
    const bool delivered = legacy ? web.tapAt(*legacy, {x, y}) : web.tapAt(*modern, {x, y});
    if (!delivered) {
      tap.did = "the page took no tap";
      return tap;
    }
    tap.tapped = parts[3];
    // Handled once the test's listener counted the click; a page that went (a link followed, the
    // cashier closed) answers something else.
    std::string after;
    ns::RunLoop::main()->runUntil(
        [&] {
          after = ask("String(window.tapsHandled) + ',' +"
                      " (window.cashier ? window.cashier.finished - window.finishedBefore : 0)");
          return after.rfind(parts[2] + ",", 0) != 0;
        },
        web.timeout());
    const std::size_t comma = after.find(',');
    tap.finished = comma != std::string::npos && after.substr(comma + 1) != "0";
    tap.did = "tapped \"" + tap.tapped + "\" in " + (tap.cashier ? "the web cashier" : "a page") +
              (tap.finished ? ", which ended the cashier with its answer" : "");
    return tap;
  }

  // The WeChat pay page is the top screen of a navigation shown in a visible window.
  bool weChatPage() {
    for (const auto& w : ui.visibleWindows()) {
      auto root = w->rootViewController();
      for (auto c = root; c; c = c->presentedViewController()) {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(c);
        auto page = std::dynamic_pointer_cast<TQWebPayVC>(nav ? nav->topViewController() : nullptr);
        if (page && page->isGFWXH5 && page->isViewLoaded() && page->view()->window()) return true;
      }
    }
    return false;
  }

  // The checkout behind the facade, with every order it is asked to pay and each result it gives
  // recorded under the game order it names.
  class RecordingCheckout : public TavikSDK::Implementation {
   public:
    RecordingCheckout(std::shared_ptr<TavikSDK::Implementation> inner, RandomPlay& play)
        : inner_(std::move(inner)), play_(play) {}
    void didFinishLaunching() override { inner_->didFinishLaunching(); }
    void loadLoginView(TavikSDK::LoginSuccess success, TavikSDK::LoginFailure failed) override {
      inner_->loadLoginView(std::move(success), std::move(failed));
    }
    void LoginOut() override { inner_->LoginOut(); }
    void loadToPayVC(const std::string& roleid, const std::string& money,
                     const std::string& serverid, const std::string& productName,
                     const std::string& productDesc, const std::string& attach,
                     TavikSDK::PaySuccess success, TavikSDK::PayFailure faild) override {
      using Outcome = testkit::OrderResult::Outcome;
      play_.checkoutOrders.push_back(attach);
      RandomPlay* play = &play_;
      inner_->loadToPayVC(
          roleid, money, serverid, productName, productDesc, attach,
          [play, attach, success](const std::string& message, const std::string& paid) {
            play->checkoutResults.push_back({attach, Outcome::Paid, message});
            if (success) success(message, paid);
          },
          [play, attach, faild](const std::string& message, int64_t code, const std::string& paid) {
            play->checkoutResults.push_back(
                {attach,
                 code == TavikSDK::kPayUnknownCode  ? Outcome::Unknown
                 : code == TavikSDK::kPayCancelCode ? Outcome::Cancelled
                                                    : Outcome::Failed,
                 message});
            if (faild) faild(message, code, paid);
          });
    }
    void SetUserInfoData(const std::string& roleId, const std::string& roleName,
                         const std::string& roleLevel, const std::string& zoneId,
                         const std::string& zoneName, const std::string& attach,
                         TavikSDK::RoleReport block) override {
      inner_->SetUserInfoData(roleId, roleName, roleLevel, zoneId, zoneName, attach,
                              std::move(block));
    }
    void openURL(const std::string& url) override { inner_->openURL(url); }

   private:
    std::shared_ptr<TavikSDK::Implementation> inner_;
    RandomPlay& play_;
  };

  std::vector<std::string> checkoutOrders;
  std::vector<testkit::OrderResult> checkoutResults;

  // One answer of the payment road is slow to come, as on a busy machine: the payment gateway's
  // answer to the payment ("gateway-payment") or the web cashier's page ("cashier-page") is held
  // until the player has waited for it a while (its idle check has found the app busy, with no
  // platform request out, that many times in a row); a player who does not wait never gets it,
  // until the play ends.
  class SlowAnswer {
   public:
    static constexpr int kWaits = 25;
    SlowAnswer(testkit::LocalWorld& world, const std::string& what)
        : gateway_(world.paymentGateway()), page_(what == "cashier-page") {
      if (!page_) {
        gateway_.holdReplies("main");
        return;
      }
      gateway_.server().route("GET", "/cashier", [this](const testkit::RecordedRequest&) {
        std::unique_lock lock(mutex_);
        pageHeld_ = true;
        changed_.wait_for(lock, 120s, [this] { return released_; });
        return testkit::Reply::text(testkit::FakePaymentGateway::cashierPage(),
                                    "text/html; charset=utf-8");
      });
    }
    ~SlowAnswer() { release(); }
    // Called with each answer of the idle check: whether the player waits for something other
    // than the platform's requests.
    void waited(bool waits) {
      if (!held()) return;
      std::lock_guard lock(mutex_);
      asked_ = true;
      waits_ = waits ? waits_ + 1 : 0;
      if (waits_ < kWaits) return;
      given_ = true;
      releaseLocked();
    }
    void release() {
      std::lock_guard lock(mutex_);
      releaseLocked();
    }
    std::string state() {
      const bool heldNow = held();
      std::lock_guard lock(mutex_);
      if (given_) return "held, and given once the player waited";
      return heldNow || asked_ ? "held, and never waited for" : "never asked for";
    }

   private:
    // Asked for and not given yet.
    bool held() {
      {
        std::lock_guard lock(mutex_);
        if (released_) return false;
        if (page_) return pageHeld_;
      }
      for (const auto& request : gateway_.requests())
        if (request.paramJson["action"]["method"].stringValue() == "main") return true;
      return false;
    }
    void releaseLocked() {
      released_ = true;
      changed_.notify_all();
      if (!page_) gateway_.releaseHeld();
    }

    testkit::FakePaymentGateway& gateway_;
    const bool page_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool pageHeld_ = false;
    bool released_ = false;
    bool asked_ = false;
    bool given_ = false;
    int waits_ = 0;
  };

  // A platform reply that never ends: its body comes a byte at a time, often enough that no
  // time-out of the client's ends it, until the play is over (or, bounded, `limit` of real time
  // after it was scripted, so that a player that would wait for ever still ends).
  class EndlessAnswer {
   public:
    EndlessAnswer(testkit::LocalWorld& world, const std::string& path, std::chrono::seconds limit) {
      testkit::Reply reply = testkit::Reply::text(std::string(1 << 20, ' '), "text/html");
      reply.chunkSize = 1;
      const auto until = std::chrono::steady_clock::now() + limit;
      reply.beforeChunk = [state = state_, until](std::size_t) {
        std::unique_lock lock(state->mutex);
        state->changed.wait_for(lock, 100ms, [&] { return state->ended; });
        return !state->ended && std::chrono::steady_clock::now() < until;
      };
      world.platformServer().answerRaw(path, reply);
    }
    ~EndlessAnswer() { end(); }
    void end() {
      {
        std::lock_guard lock(state_->mutex);
        state_->ended = true;
      }
      state_->changed.notify_all();
    }

   private:
    struct State {
      std::mutex mutex;
      std::condition_variable changed;
      bool ended = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
  };
};

TEST_F(RandomPlay, DISABLED_Child) {
  const std::string reportPath = env("H5_MONKEY_REPORT");
  ASSERT_FALSE(reportPath.empty()) << "run by the random player's tests only";
  auto text = testkit::LocalWorld::readFile(env("H5_MONKEY_ACTIONS"));
  ASSERT_TRUE(text) << "no action list";
  std::ofstream report(reportPath, std::ios::app);
  auto write = [&](const std::string& line) { report << line << "\n" << std::flush; };
  const auto actions = testkit::parseActions(*text);
  launch();
  testkit::FakeWallet::remove();
  std::optional<SlowAnswer> slow;
  if (!env("H5_MONKEY_SLOW").empty()) slow.emplace(world, env("H5_MONKEY_SLOW"));
  const std::chrono::seconds busyBound(
      std::stol(env("H5_MONKEY_BUSY_BOUND_S", std::to_string(testkit::RandomPlayer::kBusyBound.count()))));
  std::optional<EndlessAnswer> endless;
  if (!env("H5_MONKEY_ENDLESS").empty()) endless.emplace(world, env("H5_MONKEY_ENDLESS"), 4 * busyBound);
  auto checkout = TavikSDK::implementation();
  ASSERT_TRUE(checkout);
  TavikSDK::setImplementation(std::make_shared<RecordingCheckout>(checkout, *this));
  testkit::RandomPlayer::Hooks hooks;
  hooks.post = [this](const std::string& m) { return postFromPage(m); };
  hooks.paymentResults = [this] { return paymentResults(); };
  hooks.gameInFront = [this] { return gameInFront(); };
  hooks.networkIdle = [&](std::size_t held) {
    const bool idle = networkIdle(held);
    if (slow) slow->waited(!idle && platformRequests() == 0);
    return idle;
  };
  hooks.inFlight = [] { return inFlight(); };
  hooks.loginShows = [] { return loginShows(); };
  hooks.pageTap = [this](std::uint32_t n) { return pageTap(n); };
  hooks.weChatPage = [this] { return weChatPage(); };
  hooks.returnScheme = [] { return TQPayPlug::returnScheme(); };
  hooks.checkoutOrders = [this] { return checkoutOrders; };
  hooks.checkoutResults = [this] { return checkoutResults; };
  // Strict: the rows that show a known fault see it fail.
  if (env("H5_MONKEY_STRICT").empty()) hooks.known = knownFault;
  std::size_t step = 0;
  hooks.log = [&](const std::string& line) { write("step " + std::to_string(step) + " " + line); };
  {
    testkit::RandomPlayer player(world, ui, hooks);
    if (auto ms = env("H5_MONKEY_REPLY_DELAY_MS"); !ms.empty())
      player.setReplyDelay(std::chrono::milliseconds(std::stol(ms)));
    player.setBusyBound(busyBound);
    for (const auto& action : actions) {
      ++step;
      player.play(action);
      if (player.ended()) break;
    }
    if (!player.ended()) {
      write("finishing");
      player.finish();
    }
    if (slow) {
      write("the slow answer was " + slow->state());
      slow->release();
    }
    if (endless) endless->end();
    if (auto f = player.failure()) {
      write("verdict " + f->kind);
      write(f->detail);
      write(player.ledger());
      write("waits over the busy bound: " + std::to_string(player.waitsOverBound()));
    } else {
      write("verdict ok");
    }
  }
  TavikSDK::setImplementation(checkout);
  ui::AlertView::resetForTesting();
}

// --- The parent: plays in child processes, shrinking and printing what fails. -------------

struct Verdict {
  std::string kind;    // "ok", a rule's name, or "crash"
  std::string detail;  // the child's account of it
  std::string log;     // the steps it played, with what each did
};

// The plays' files (action lists, reports, the output of a play that crashed), in a folder of
// this program's that goes when it ends.
const std::filesystem::path& playFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "monkey-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
    testkit::ExitCleanup::removeAtExit(pattern);
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// Plays `actions` in a child process of this program.
Verdict playInChild(const std::vector<RandomAction>& actions, const std::string& label,
                    bool strict = false, const std::vector<std::string>& extraEnvironment = {}) {
  namespace fs = std::filesystem;
  const fs::path& folder = playFolder();
  static std::atomic<int> serial{0};
  const std::string base = (folder / (label + "-" + std::to_string(++serial))).string();
  std::ofstream(base + ".actions") << testkit::actionsText(actions);
  std::remove((base + ".report").c_str());

  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (entry.rfind("H5_MONKEY_", 0) != 0 && entry.rfind("GTEST_", 0) != 0)
      environment.push_back(entry);
  }
  environment.push_back("H5_MONKEY_ACTIONS=" + base + ".actions");
  environment.push_back("H5_MONKEY_REPORT=" + base + ".report");
  if (strict) environment.push_back("H5_MONKEY_STRICT=1");
  environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<std::string> args{"/proc/self/exe", std::string("--gtest_filter=") + kChildTest,
                                "--gtest_also_run_disabled_tests"};
  auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
  };
  auto argv = pointers(args);
  auto envp = pointers(environment);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  const std::string output = base + ".output";
  posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return {"crash", "could not start the child", ""};
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  Verdict verdict;
  std::string report = testkit::LocalWorld::readFile(base + ".report").value_or("");
  std::istringstream lines(report);
  std::string line;
  bool inDetail = false;
  while (std::getline(lines, line)) {
    if (line.rfind("verdict ", 0) == 0) {
      verdict.kind = line.substr(8);
      inDetail = true;
    } else if (inDetail) {
      verdict.detail += line + "\n";
    } else {
      verdict.log += line + "\n";
    }
  }
  const bool exitedWell = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (verdict.kind.empty() || (verdict.kind == "ok" && !exitedWell)) {
    // Died, or a sanitizer spoke at the end: the output says why.
    std::string out = testkit::LocalWorld::readFile(output).value_or("");
    verdict.kind = "crash";
    verdict.detail = (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                          : "exit status " + std::to_string(WEXITSTATUS(status))) +
                     "; the end of its output:\n" +
                     (out.size() > 6000 ? out.substr(out.size() - 6000) : out);
  } else {
    std::remove(output.c_str());
  }
  std::remove((base + ".actions").c_str());
  std::remove((base + ".report").c_str());
  return verdict;
}

// The shortest list that still fails the same way, and the verdict of its last failing play.
std::pair<std::vector<RandomAction>, Verdict> shrink(std::vector<RandomAction> actions,
                                                     Verdict verdict, const std::string& label) {
  std::size_t maxTries = std::stoul(env("H5_MONKEY_SHRINK_TRIES", "48"));
  Verdict last = verdict;
  // The play stopped at the failure: what came after it played no part, unless the failure was
  // met once everything was closed.
  if (verdict.log.find("\nfinishing\n") == std::string::npos) {
    std::size_t played = 0;
    std::istringstream lines(verdict.log);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("step ", 0) == 0) played = std::max<std::size_t>(played, std::stoul(line.substr(5)));
    if (played > 0 && played < actions.size()) {
      std::vector<RandomAction> upTo(actions.begin(), actions.begin() + static_cast<long>(played));
      Verdict v = playInChild(upTo, label + "-shrink");
      if (v.kind == verdict.kind) {
        actions = std::move(upTo);
        last = v;
      }
    }
  }
  auto shorter = testkit::shrinkActions(
      std::move(actions),
      [&](const std::vector<RandomAction>& candidate) {
        Verdict v = playInChild(candidate, label + "-shrink");
        if (v.kind != verdict.kind) return false;
        last = v;
        return true;
      },
      maxTries);
  return {shorter, last};
}

// The account of a failure: seed, the shortest list (with what each action did in its play),
// and the rule broken.
std::string failureReport(const std::string& what, const std::vector<RandomAction>& actions,
                          const Verdict& verdict) {
  std::string text = what + ": " + verdict.kind + "\n";
  text += "shortest action list (" + std::to_string(actions.size()) +
          " actions; put it in a file and replay with scripts/monkey --replay FILE):\n";
  text += testkit::actionsText(actions);
  text += "as played:\n" + verdict.log + "what broke:\n" + verdict.detail;
  return text;
}

std::vector<std::uint64_t> seedsFrom(const std::string& text) {
  std::vector<std::uint64_t> seeds;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    auto dash = part.find('-');
    if (dash != std::string::npos) {
      for (auto s = std::stoull(part.substr(0, dash)); s <= std::stoull(part.substr(dash + 1)); ++s)
        seeds.push_back(s);
    } else if (!part.empty()) {
      if (text.find(',') == std::string::npos && text.find('-') == std::string::npos) {
        for (std::uint64_t s = 1; s <= std::stoull(part); ++s) seeds.push_back(s);
      } else {
        seeds.push_back(std::stoull(part));
      }
    }
  }
  return seeds;
}

// Plays each seed (several at once), shrinks each failure; the failures' reports.
std::vector<std::string> playSeeds(const std::vector<std::uint64_t>& seeds, std::size_t steps,
                                   std::size_t jobs) {
  std::vector<std::string> failures(seeds.size());
  std::atomic<std::size_t> next{0};
  std::mutex printing;
  auto worker = [&] {
    for (std::size_t i; (i = next++) < seeds.size();) {
      const std::string label = "seed-" + std::to_string(seeds[i]);
      auto actions = testkit::randomActions(seeds[i], steps);
      const auto start = std::chrono::steady_clock::now();
      Verdict verdict = playInChild(actions, label);
      {
        std::lock_guard lock(printing);
        std::printf("[monkey] seed %llu, %zu steps: %s (%.0f s)\n%s",
                    static_cast<unsigned long long>(seeds[i]), steps, verdict.kind.c_str(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                    env("H5_MONKEY_VERBOSE").empty() ? "" : verdict.log.c_str());
        std::fflush(stdout);
      }
      if (verdict.kind == "ok") {
        std::lock_guard lock(printing);
        for (std::size_t at = 0; (at = verdict.log.find("known open fault: ", at)) != std::string::npos; ++at)
          std::printf("[monkey] seed %llu met a %s\n", static_cast<unsigned long long>(seeds[i]),
                      verdict.log.substr(at, verdict.log.find('\n', at) - at).c_str());
        continue;
      }
      auto [shortest, last] = shrink(actions, verdict, label);
      failures[i] = failureReport("seed " + std::to_string(seeds[i]), shortest, last);
      std::lock_guard lock(printing);
      std::printf("%s\n", failures[i].c_str());
      std::fflush(stdout);
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t j = 0; j < std::max<std::size_t>(jobs, 1); ++j) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  std::vector<std::string> found;
  for (auto& f : failures)
    if (!f.empty()) found.push_back(std::move(f));
  return found;
}

TEST(RandomPlayer, TheSameSeedPlaysTheSameActionsAndTheListReadsBack) {
  auto first = testkit::randomActions(7, 400);
  EXPECT_EQ(first, testkit::randomActions(7, 400));
  EXPECT_NE(first, testkit::randomActions(8, 400));
  // A longer play of the same seed starts with the same actions.
  auto longer = testkit::randomActions(7, 800);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), longer.begin()));
  // Every kind turns up in a play of this length.
  std::set<RandomAction::Kind> kinds;
  for (const auto& a : first) kinds.insert(a.kind);
  EXPECT_EQ(kinds.size(), 18u);
  // The text form reads back, comments and blank lines aside.
  EXPECT_EQ(testkit::parseActions(testkit::actionsText(first)), first);
  auto read = testkit::parseActions("\n# a comment\ntap-control 3 0 0  # tapped 立即支付\nback 0 0 0\n"
                                    "no-such-kind 1 2 3\ntype x 1 2\n");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].kind, RandomAction::Kind::TapControl);
  EXPECT_EQ(read[0].a, 3u);
  EXPECT_EQ(read[1].kind, RandomAction::Kind::Back);
}

TEST(RandomPlayer, ShrinkingKeepsWhatTheFailureNeedsAndDropsTheRest) {
  // Fails when an action of kind Fault comes before one of kind PayStep: the shortest list is
  // one of each, in that order.
  auto actions = testkit::randomActions(11, 300);
  auto fails = [](const std::vector<RandomAction>& list) {
    bool armed = false;
    for (const auto& a : list) {
      if (a.kind == RandomAction::Kind::Fault) armed = true;
      if (armed && a.kind == RandomAction::Kind::PayStep) return true;
    }
    return false;
  };
  ASSERT_TRUE(fails(actions));
  std::size_t tries = 0;
  auto counted = [&](const std::vector<RandomAction>& list) {
    ++tries;
    return fails(list);
  };
  auto shortest = testkit::shrinkActions(actions, counted, 1000);
  ASSERT_EQ(shortest.size(), 2u) << testkit::actionsText(shortest);
  EXPECT_EQ(shortest[0].kind, RandomAction::Kind::Fault);
  EXPECT_EQ(shortest[1].kind, RandomAction::Kind::PayStep);
  // Bounded: the budget is kept, and what it found so far still fails.
  tries = 0;
  auto partly = testkit::shrinkActions(actions, counted, 5);
  EXPECT_LE(tries, 5u);
  EXPECT_TRUE(fails(partly));
}

// A few fixed seeds, briefly: every rule holds after every step.
TEST(RandomPlayer, FixedSeedsFindNothing) {
  const std::size_t steps = std::stoul(env("H5_MONKEY_CI_STEPS", "120"));
  auto failures = playSeeds({1, 2, 3}, steps, 1);
  std::string all;
  for (const auto& f : failures) all += f + "\n";
  EXPECT_TRUE(failures.empty()) << all;
}

// The open faults the player found, each replayed from the seed that met it with no fault taken
// as known: while the fault is open the play fails its rule; when the fix lands the row fails
// ("ok"): switch its `open` off then, and delete its row of kKnownOpen.
TEST(RandomPlayer, FoundFaultsStillShow) {
  struct Row {
    const char* name;
    std::uint64_t seed;
    std::size_t steps;
    const char* rule;  // the rule it breaks
    bool open;
  };
  const Row rows[] = {
      // platform/uikit NavigationController: fixed, the login window's card comes back.
      {"the login window left empty after a quick Back during a push", 1, 128, "stuck", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Verdict v = playInChild(testkit::randomActions(row.seed, row.steps), "row", true);
    EXPECT_EQ(v.kind, row.open ? row.rule : "ok") << v.detail;
  }
}

// A checkout the game asks for while the login window shows an alert covers that alert: the
// player, out of its reach, leaves the checkout first and answers the alert then.
// Logged in, the login window back (its auto-login under a progress box while the clock passes)
// with its 添加新小号 alert, then the game asks to pay.
constexpr const char* kAlertUnderTheCheckout =
    "post 566 448 258\npost 267 714 437\nwechat 200 576 778\nescape 15 901 351\n"
    "post 652 578 645\ntap-control 30 403 684\npost 300 724 219\ntap-control 405 601 613\n"
    "advance 769 856 450\ntap-control 503 623 798\npost 38 552 166\n";

TEST(RandomPlayer, AnAlertUnderTheCheckoutWaitsUntilThePlayerLeavesIt) {
  Verdict v = playInChild(testkit::parseActions(kAlertUnderTheCheckout), "covered-alert", true);
  EXPECT_EQ(v.kind, "ok") << v.detail << v.log;
  EXPECT_NE(v.log.find("alert \"添加新小号\""), std::string::npos) << v.log;
}

// The payment road slow to answer, as on a busy machine: the player waits for every request in
// flight (the platform SDK's, the payment SDK's, a web view's load), and does not take the
// screen for stuck meanwhile.
TEST(RandomPlayer, ASlowPaymentAnswerIsWaitedFor) {
  // Logs in, pays by the web cashier (no wallet app), then lets time pass.
  auto actions = testkit::parseActions("post 0 0 0\nadvance 1 0 0\n");
  actions.insert(actions.end(), 14, {RandomAction::Kind::LoginStep, 0, 0, 0});
  actions.push_back({RandomAction::Kind::PayStep, 1, 1, 0});
  actions.insert(actions.end(), 8, {RandomAction::Kind::Advance, 3, 0, 0});
  for (const char* slow : {"gateway-payment", "cashier-page"}) {
    SCOPED_TRACE(slow);
    Verdict v = playInChild(actions, std::string("slow-") + slow, true,
                            {std::string("H5_MONKEY_SLOW=") + slow});
    EXPECT_EQ(v.kind, "ok") << v.detail << v.log;
    EXPECT_NE(v.log.find("the slow answer was held, and given once the player waited"),
              std::string::npos)
        << v.log;
  }
}

// A busy machine answers late in real time: with every server's reply 300 ms late, the player
// waits for each, and the list plays exactly as it does with quick answers (also where the app's
// timers fall due while a reply is out).
TEST(RandomPlayer, AListPlaysTheSameWhenEveryAnswerIsSlow) {
  // Logs in, pays by the web cashier, then lets time pass.
  auto pays = testkit::parseActions("post 0 0 0\nadvance 1 0 0\n");
  pays.insert(pays.end(), 8, {RandomAction::Kind::LoginStep, 0, 0, 0});
  pays.push_back({RandomAction::Kind::PayStep, 1, 1, 0});
  pays.insert(pays.end(), 3, {RandomAction::Kind::Advance, 3, 0, 0});
  const struct {
    const char* name;
    std::vector<RandomAction> actions;
    const char* shows;  // what the list's play must have done
  } lists[] = {
      {"pays", pays, "tapped 立即支付"},
      {"alert-under-checkout", testkit::parseActions(kAlertUnderTheCheckout), "tapped UIButton \"添加小号\""},
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(list.name);
    Verdict quick = playInChild(list.actions, std::string("quick-") + list.name, true);
    Verdict slow = playInChild(list.actions, std::string("slow-") + list.name, true,
                               {"H5_MONKEY_REPLY_DELAY_MS=300"});
    EXPECT_EQ(quick.kind, "ok") << quick.detail << quick.log;
    EXPECT_EQ(slow.kind, "ok") << slow.detail;
    EXPECT_EQ(slow.log, quick.log);
    EXPECT_NE(quick.log.find(list.shows), std::string::npos) << quick.log;
  }
}

// A payment gateway reply that comes late, after more of the app's clock than the payment SDK's
// time-out (which runs in real time): the checkout waits behind its 加载中 while the request is
// out, which is no dead end, and goes on once the reply comes.
TEST(RandomPlayer, ACheckoutWaitingForAHeldReplyIsNotStuck) {
  auto actions = testkit::parseActions("post 0 0 0\nadvance 1 0 0\n");
  actions.insert(actions.end(), 14, {RandomAction::Kind::LoginStep, 0, 0, 0});
  // The gateway's next /mgw.htm reply held for six steps; Paylane in the checkout; 10 s steps.
  actions.push_back({RandomAction::Kind::Fault, 2, 1, 1 + 7 * 5});
  actions.push_back({RandomAction::Kind::PayStep, 1, 1, 0});
  actions.insert(actions.end(), 8, {RandomAction::Kind::Advance, 4, 0, 0});
  Verdict v = playInChild(actions, "held-gateway", true);
  EXPECT_EQ(v.kind, "ok") << v.detail << v.log;
  const auto held = v.log.find("toast \"加载中\"");
  EXPECT_NE(held, std::string::npos) << "the reply was not held:\n" << v.log;
  const auto lastStep = v.log.rfind("\nstep ");
  EXPECT_EQ(v.log.find("加载中", lastStep), std::string::npos) << "the checkout still waits:\n" << v.log;
}

// An app that never comes to rest (here a login request whose reply never ends) fails the play
// once the player's wait reaches its bound, and the verdict names what was in flight; the rest
// of the list is not played, and no later wait of the play runs into the bound again: the
// verdict comes after one bound, not one per wait. The bound is shortened for the row; the reply
// still ends, well after it, so that a player that waits for ever, or only notes the wait, ends
// with "ok".
TEST(RandomPlayer, AnAppThatNeverRestsFailsThePlayNamingWhatIsInFlight) {
  auto actions = testkit::parseActions("post 0 0 0\nadvance 1 0 0\n");
  actions.insert(actions.end(), 3, {RandomAction::Kind::Advance, 1, 0, 0});
  Verdict v = playInChild(actions, "endless", true,
                          {"H5_MONKEY_ENDLESS=login/oneRegister", "H5_MONKEY_BUSY_BOUND_S=30"});
  EXPECT_EQ(v.kind, "busy") << v.detail << v.log;
  EXPECT_NE(v.detail.find("platform SDK request POST http"), std::string::npos) << v.detail;
  EXPECT_NE(v.detail.find("/login/oneRegister"), std::string::npos) << v.detail;
  EXPECT_NE(v.detail.find("waits over the busy bound: 1\n"), std::string::npos) << v.detail;
  EXPECT_EQ(v.log.find("\nfinishing\n"), std::string::npos) << v.log;
}

// The long run and the replay of one list, for scripts/monkey.
TEST(RandomPlayer, DISABLED_Seeds) {
  auto seeds = seedsFrom(env("H5_MONKEY_SEEDS", "20"));
  ASSERT_FALSE(seeds.empty()) << "H5_MONKEY_SEEDS: a count, a range \"5-9\" or a list \"3,7\"";
  auto failures = playSeeds(seeds, std::stoul(env("H5_MONKEY_STEPS", "3000")),
                            std::stoul(env("H5_MONKEY_JOBS", "2")));
  std::printf("[monkey] %zu of %zu seeds failed\n", failures.size(), seeds.size());
  EXPECT_TRUE(failures.empty());
}

TEST(RandomPlayer, DISABLED_Replay) {
  auto text = testkit::LocalWorld::readFile(env("H5_MONKEY_REPLAY"));
  ASSERT_TRUE(text) << "H5_MONKEY_REPLAY names a file of actions";
  auto actions = testkit::parseActions(*text);
  Verdict verdict = playInChild(actions, "replay");
  std::printf("%s", verdict.log.c_str());
  EXPECT_EQ(verdict.kind, "ok") << verdict.detail;
}

}  // namespace
