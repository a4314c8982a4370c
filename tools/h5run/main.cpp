// The demo run: the application headless against the loopback world (the servers' stand-ins and
// a demo game page), with a scripted player working the platform's screens, printing the bridge
// traffic and the page's console as they happen, ending when the demo page's round is over with
// a short summary. Options point it at another page or game SDK server. Problems a user can cause
// (a bad option, a page that does not load, a game SDK server that cannot be reached), a road
// that did not complete, a saved screen that fails the layout audit and a screen that never came
// to be ready to save (at rest, in front, its web pages painted) end the run with a plain message on stderr and a non-zero status.
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppDeployment.h"
#include "app/ZUGameWebViewController.h"
#include "gamesdk/SDataCenter.h"
#include "gamesdk/SPluginPlatform.h"
#include "platform/device/DeviceHome.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/TextUtils.h"
#include "platform/foundation/Url.h"
#include "platform/security/CryptoLibrary.h"
#include "platform/uikit/Application.h"
#include "platformsdk/core/DecodeGzipBase64.h"
#include "platformsdk/core/TQApi.h"
#include "testing/ExitCleanup.h"
#include "testing/LocalWorld.h"
#include "testing/LoginPlayer.h"
#include "testing/UiDriver.h"
#include "testing/WireTranscript.h"
#include "tools/h5run/LocalWorldLink.h"
#include "tools/h5run/ScreenKeeper.h"
#include "tools/h5run/WebPages.h"

namespace {

constexpr double kMaxSeconds = 86400;
constexpr int kUsageError = 2;
constexpr int kRunError = 1;

struct Options {
  std::optional<std::string> page;
  std::optional<std::string> gameServer;
  std::string bundle = H5_RESOURCES_DIR;
  std::string demoPage = H5_DEMO_PAGE;
  double seconds = 120;
  bool keep = false;
  std::optional<std::string> screens;
};

void usage(std::FILE* to) {
  std::fprintf(
      to,
      "usage: h5run [--page URL] [--game-server URL] [--seconds N] [--keep] [--screens DIR]\n"
      "             [--bundle DIR] [--demo-page FILE] [--help]\n"
      "Runs the game shell headless. Without options it serves a demo game page and a stand-in\n"
      "game SDK server on loopback, plays one round and prints what happened.\n"
      "  --page URL         game page address (http, https or file); default: the demo page\n"
      "  --game-server URL  game SDK server base address (http or https); default: the stand-in\n"
      "  --seconds N        stop after N seconds (0 < N <= 86400, default 120); with the demo\n"
      "                     page, a round that has not ended by then is a failure, and so is\n"
      "                     one whose road (login, four payments, user centre, account\n"
      "                     switch) did not complete\n"
      "  --keep             keep the app's temporary home folders and the wire transcript of\n"
      "                     the loopback servers, and print where they are\n"
      "  --screens DIR      save a PNG of each screen the scripted player meets in DIR, once\n"
      "                     it is at rest, in front and its web pages have painted; each must\n"
      "                     pass the layout audit, and a screen not ready after 15 s fails\n"
      "                     the run\n"
      "  --bundle DIR       main bundle folder (default: the source tree's resources)\n"
      "  --demo-page FILE   the demo game page served on loopback\n"
      "  --help             this text\n");
}

// The address when it is one the run can use: http or https with a host, or (pages only) file.
std::optional<std::string> webAddress(const std::string& text, bool fileAllowed) {
  auto url = ns::Url::URLWithString(text);
  if (!url) return std::nullopt;
  std::string scheme = ns::text::asciiLowercase(url->scheme());
  if ((scheme == "http" || scheme == "https") && !url->host().empty()) return text;
  if (fileAllowed && scheme == "file" && !url->path().empty()) return text;
  return std::nullopt;
}

// nullopt after printing why the arguments are unusable.
std::optional<Options> parse(int argc, char** argv) {
  Options options;
  auto fail = [](const std::string& message) {
    std::fprintf(stderr, "h5run: %s (see --help)\n", message.c_str());
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      usage(stdout);
      std::exit(0);
    }
    if (name == "--keep") {
      options.keep = true;
      continue;
    }
    const bool known = name == "--page" || name == "--game-server" || name == "--bundle" ||
                       name == "--demo-page" || name == "--seconds" || name == "--screens";
    if (!known) return fail("unknown option \"" + name + "\"");
    if (i + 1 >= argc) return fail(name + " needs a value");
    std::string value = argv[++i];
    if (name == "--page") {
      if (!webAddress(value, true))
        return fail("--page wants an http, https or file address, not \"" + value + "\"");
      options.page = value;
    } else if (name == "--game-server") {
      if (!webAddress(value, false))
        return fail("--game-server wants an http or https address, not \"" + value + "\"");
      // The base is joined with paths as it stands: it ends with "/".
      if (value.back() != '/') value += '/';
      options.gameServer = value;
    } else if (name == "--screens") {
      std::error_code error;
      std::filesystem::create_directories(value, error);
      if (error || !std::filesystem::is_directory(value))
        return fail("--screens wants a folder it can write to, not \"" + value + "\"");
      options.screens = value;
    } else if (name == "--bundle") {
      options.bundle = value;
    } else if (name == "--demo-page") {
      options.demoPage = value;
    } else {
      char* end = nullptr;
      double seconds = 0;
      {
        ns::text::CLocaleScope cLocale;  // "1.5" is the same option under any locale
        seconds = std::strtod(value.c_str(), &end);
      }
      // Bounded, so the timer's deadline cannot overflow (1e10, inf and nan are refused).
      if (end == value.c_str() || *end || !std::isfinite(seconds) || !(seconds > 0) ||
          seconds > kMaxSeconds)
        return fail("--seconds wants a number of seconds above 0 and at most 86400, not \"" +
                    value + "\"");
      options.seconds = seconds;
    }
  }
  return options;
}

// Log lines come from any thread; one line at a time.
void say(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::cout << line << std::endl;
}

void complain(const std::string& line) {
  std::cout.flush();
  std::fprintf(stderr, "h5run: %s\n", line.c_str());
}

// The app and device homes of this run, in fresh temporary folders; removed at the end unless
// the user asked to keep them.
class RunHomes {
 public:
  explicit RunHomes(bool keep) : keep_(keep) {
    app_ = make("h5run-app-");
    device_ = make("h5run-device-");
    if (!app_.empty()) ns::AppHome::setCurrent(std::make_shared<ns::AppHome>(app_));
    if (!device_.empty()) dev::DeviceHome::setCurrent(std::make_shared<dev::DeviceHome>(device_));
  }
  ~RunHomes() {
    if (keep_) {
      say("[stop] kept the app home " + app_ + " and the device home " + device_);
      return;
    }
    for (const auto& folder : {app_, device_}) {
      if (folder.empty()) continue;
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
      // The web engine's own processes write site data into the app home until they end, which
      // is with this process: it ends them as it exits, then removes the folders again.
      testkit::ExitCleanup::removeAtExit(folder);
    }
  }
  const std::string& appHome() const { return app_; }
  RunHomes(const RunHomes&) = delete;
  RunHomes& operator=(const RunHomes&) = delete;

 private:
  static std::string make(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    if (!mkdtemp(pattern.data())) {
      complain("cannot make a temporary folder under " + std::string(tmp && *tmp ? tmp : "/tmp") +
               ": " + std::strerror(errno));
      return std::string();
    }
    return pattern;
  }

  bool keep_;
  std::string app_;
  std::string device_;
};

// What the page was told, for the summary at the end.
struct Outcome {
  std::optional<std::string> loaded;
  std::optional<std::string> login;  // "logged in as ..." or "failed ..."
  std::vector<std::string> paid;
  std::vector<std::string> notPaid;
};

std::string field(const ns::Value& result, const char* key) {
  const std::string* text = result[key].asString();
  return text ? *text : std::string();
}

void noteResult(Outcome& outcome, long long type, const ns::Value& result) {
  switch (type) {
    case 2: {
      std::string user = field(result, "userId");
      outcome.login = user.empty() ? "logged in" : "logged in as user " + user;
      break;
    }
    case 3:
      outcome.login =
          "failed (code " + field(result, "code") + ": " + field(result, "message") + ")";
      break;
    case 4:
      outcome.login = "logged out for an account switch";
      break;
    case 6:
      outcome.paid.push_back("payment " +
                             std::to_string(outcome.paid.size() + outcome.notPaid.size() + 1));
      break;
    case 7:
      outcome.notPaid.push_back(field(result, "message"));
      break;
    default:
      break;
  }
}

// The road the demo page and the scripted player go: its four payments, in this order.
using Wallet = testkit::LoginPlayer::Payment::Wallet;
const std::vector<testkit::LoginPlayer::Payment>& roadPayments() {
  // Platform coins; Paylane with the wallet app installed, which answers through the safepay
  // return; Paylane without it, through the gateway's cashier page; WeChat's pay page with its
  // status poll.
  static const std::vector<testkit::LoginPlayer::Payment> payments{
      {"平台币"}, {"Paylane", Wallet::Installed}, {"Paylane", Wallet::Missing}, {"微信"}};
  return payments;
}

// What of the road did not happen (login, every payment, the user centre, the account switch and
// the second login), for the message; empty when all of it did.
std::string roadMissing(const std::string& summary, const Outcome& outcome,
                        const testkit::LoginPlayer& player) {
  std::vector<std::string> missing;
  if (summary.rfind("logged in", 0) != 0 || player.logins() < 1)
    missing.push_back("the login through the platform login window");
  if (outcome.paid.size() < roadPayments().size())
    missing.push_back("the payments (" + std::to_string(outcome.paid.size()) + " of " +
                      std::to_string(roadPayments().size()) + " completed)");
  if (!player.userCentreOpened()) missing.push_back("the user centre");
  if (summary.find("switched account and logged in again") == std::string::npos ||
      player.logins() < 2)
    missing.push_back("the account switch and the second login");
  std::string text;
  for (const auto& part : missing) text += (text.empty() ? "" : ", ") + part;
  return text;
}

void summarize(const Outcome& outcome, testkit::LocalWorld* world) {
  say("[summary] game page: " + (outcome.loaded ? "loaded " + *outcome.loaded : "not loaded"));
  say("[summary] login: " + outcome.login.value_or("none"));
  std::string payments = std::to_string(outcome.paid.size()) + " completed";
  if (!outcome.notPaid.empty()) {
    payments += ", " + std::to_string(outcome.notPaid.size()) + " failed (";
    for (std::size_t i = 0; i < outcome.notPaid.size(); ++i)
      payments += (i ? "; " : "") + outcome.notPaid[i];
    payments += ")";
  }
  say("[summary] payments: " + payments);
  if (world) {
    std::string paths;
    for (const auto& form : world->gameServer().forms())
      paths += (paths.empty() ? "" : ", ") + form.path;
    say("[summary] game SDK server stand-in received: " + (paths.empty() ? "nothing" : paths));
    for (const auto& request : world->platformServer().received())
      say("[platform server] " + request.raw.method + " " + request.path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  cc::keepCryptoForProcess();
  auto options = parse(argc, argv);
  if (!options) return kUsageError;

  RunHomes homes(options->keep);
  ns::setLogSink([](std::string_view line) { say("[log] " + std::string(line)); });
  ns::Bundle::setMainBundlePath(options->bundle);

  // The loopback world stands in for whatever the options do not point elsewhere.
  std::optional<testkit::LocalWorld> world;
  bool demo = !options->page;
  std::string pageHtml;
  if (demo) {
    auto html = testkit::LocalWorld::readFile(options->demoPage);
    if (!html) {
      complain("cannot read the demo page " + options->demoPage);
      return kUsageError;
    }
    pageHtml = std::move(*html);
  }
  if (demo || !options->gameServer) {
    // The stand-in answers under the address the platform plugin will build.
    std::string platformKey;
    if (auto probe = ns::ClassRegistry::create<SPluginPlatform>("SPlatformWrapper"))
      platformKey = probe->getPlatformKey().value_or("");
    ns::Value description = AppDelegate::appDescription();
    const std::string* shortName = description["shortName"].asString();
    world.emplace(pageHtml, ZUGameWebViewController::kGamePagePath, shortName ? *shortName : "",
                  platformKey);
  }
  std::string page = demo ? world->gamePageUrl() : *options->page;
  std::string api = options->gameServer ? *options->gameServer : world->apiBase();
  if (options->gameServer) {
    if (auto why = AppDeployment::unreachable(api)) {
      complain("the game SDK server " + api + " cannot be reached: " + *why);
      return kRunError;
    }
  }
  ZUGameWebViewController::setGamePageAddress(page);
  if (world) localrun::connect(*world);
  SDataCenter::getInstance()->setApiURL(0, api);
  say("[start] game page: " + page);
  say("[start] game SDK server: " + api);
  if (world) {
    say("[start] platform server: " + world->platformApiBase());
    say("[start] payment gateway: " + world->paymentGateway().baseUrl());
    say("[start] security RPC gateway: " + world->rpcGateway().url());
  }

  ZUGameWebViewController::setBridgeTrace([](const std::string& line) { say("[bridge] " + line); });
  int status = 0;
  Outcome outcome;
  ZUGameWebViewController::PageObserver observer;
  observer.loaded = [&outcome, &status, &page](const std::string& url) {
    if (!outcome.loaded &&
        !ZUGameWebViewController::isGamePageOrigin(ns::Url::URLWithString(url))) {
      // The engine refuses some addresses without an error (ports it blocks) and shows a blank
      // page instead.
      complain("the game page " + page + " did not load: the web engine showed " + url +
               " instead (it refuses some ports, such as 1)");
      status = kRunError;
      ui::stopApplicationMain();
      return;
    }
    if (!outcome.loaded) say("[page] loaded " + url);
    outcome.loaded = url;
  };
  observer.failed = [&outcome, &status](const std::string& url, const std::string& reason) {
    if (outcome.loaded) {
      say("[page] a later load failed: " + url + ": " + reason);
      return;
    }
    complain("the game page " + url + " did not load: " + reason);
    status = kRunError;
    ui::stopApplicationMain();
  };
  observer.console = [](const std::string& level, const std::string& text) {
    say("[console." + level + "] " + text);
  };
  observer.result = [&outcome](long long type, const ns::Value& result) {
    noteResult(outcome, type, result);
  };
  ZUGameWebViewController::setPageObserver(observer);

  // The platform SDK logs in against the loopback platform server through its login window,
  // where a scripted player types the account's name and password as a person would.
  std::shared_ptr<testkit::LoginPlayer> player;
  std::shared_ptr<h5run::ScreenKeeper> screens;
  if (world) {
    player = std::make_shared<testkit::LoginPlayer>(
        testkit::LocalWorld::kPlayerName, testkit::LocalWorld::kPlayerPassword,
        testkit::LocalWorld::kSubAccount, [](const std::string& line) { say("[player] " + line); });
    // The page's four payments, then the user-centre step, after which the page switches
    // accounts.
    player->setPayments(roadPayments());
    // The cashier waits for the player's tap on its pay button, as it does for a person.
    world->setCashierWaitsForTap(true);
    player->setPageTapper([](const std::string& text) {
      testkit::UiDriver ui(testkit::UiDriver::Attached{});
      return h5run::tapInPage(ui, text);
    });
    if (options->screens) {
      screens = std::make_shared<h5run::ScreenKeeper>(
          *options->screens, [](const std::string& line) { say("[screens] " + line); });
      player->setScreenKeeper([screens](const std::string& name, const ui::View::Ptr& shown) {
        const bool kept = screens->keep(name, shown);
        // A screen that never came to be ready has failed the run: the screens after it would
        // each wait as long again.
        if (!screens->unready().empty()) ui::stopApplicationMain();
        return kept;
      });
    }
    if (demo) player->onUserCentreStep([&world] { world->openGate("account-switch"); });
    ns::dispatchMain([player] { player->start(); });
  }

  bool finished = false;
  std::string roundSummary;
  if (world && demo) {
    world->onFinished([&finished, &roundSummary, &player](const std::string& summary) {
      ns::dispatchMain([&finished, &roundSummary, summary, &player] {
        say("[page] round over: " + summary);
        roundSummary = summary;
        if (player && player->pickedSubAccount() && summary.rfind("logged in", 0) == 0)
          say("[login] logged in through the platform login window: the page received action 3");
        if (player && summary.find("payment answers 7,7,7,7") != std::string::npos)
          say("[pay] paid in platform coins, by Paylane's wallet, by Paylane's cashier page and "
              "by WeChat through the checkout: the page received action 7 for each");
        if (summary.find("switched account and logged in again") != std::string::npos)
          say("[switch] the account switch logged out (action 5) and the player logged in again "
              "(action 3)");
        finished = true;
        ui::stopApplicationMain();
      });
    });
  }
  ns::dispatchMainAfter(
      std::chrono::duration_cast<ns::Duration>(std::chrono::duration<double>(options->seconds)),
      [] {
        say("[stop] time is up");
        ui::stopApplicationMain();
      });

  try {
    // The delegate is made by its class name, as the platform's entry does.
    std::string delegateName = AppDelegate().className();
    if (int code = ui::ApplicationMain(argc, argv, delegateName); code != 0) status = code;
  } catch (const ns::Exception& e) {
    complain("uncaught exception " + e.name() + ": " + e.reason());
    return kRunError;
  }
  ZUGameWebViewController::setPageObserver({});
  const std::string limit = ns::text::stringFromDouble(options->seconds);
  if (status == 0 && screens && !screens->unready().empty()) {
    complain(screens->unready().front() + ": the run stopped there");
    status = kRunError;
  } else if (status == 0 && !outcome.loaded) {
    complain("the game page " + page + " did not finish loading within " + limit + " seconds");
    status = kRunError;
  } else if (status == 0 && demo && !finished) {
    complain(std::string("the demo page's round did not end within ") + limit + " seconds");
    status = kRunError;
  } else if (status == 0 && demo) {
    if (std::string missing = roadMissing(roundSummary, outcome, *player); !missing.empty()) {
      complain("the road did not complete: " + missing + " (the page's round: " + roundSummary +
               ")");
      status = kRunError;
    }
  }
  if (status == 0 && screens && screens->findings() > 0) {
    complain(std::to_string(screens->findings()) +
             " layout findings on the saved screens (the [screens] lines above)");
    status = kRunError;
  }
  summarize(outcome, world ? &*world : nullptr);
  if (world && options->keep && !homes.appHome().empty()) {
    std::string path = homes.appHome() + "/wire-transcript.txt";
    std::ofstream(path) << testkit::wireTranscript(*world);
    say("[stop] kept the wire transcript " + path);
  }
  if (screens)
    say("[stop] saved " + std::to_string(screens->saved().size()) + " screens in " +
        *options->screens + (screens->findings() == 0 ? ", each passing the layout audit" : ""));
  say("[stop] exit status " + std::to_string(status));
  return status;
}
