// The process entry. Runs the application headless; by default against the loopback world (the
// game SDK server stand-in and a demo game page), printing the bridge traffic as it happens and
// ending when the demo page's round is over.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "app/AppDelegate.h"
#include "app/ZUGameWebViewController.h"
#include "gamesdk/SDataCenter.h"
#include "gamesdk/SPluginPlatform.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/Application.h"
#include "platformsdk/core/DecodeGzipBase64.h"
#include "platformsdk/core/TQApi.h"
#include "testing/LocalWorld.h"

namespace {

struct Options {
  std::optional<std::string> page;
  std::optional<std::string> gameServer;
  std::string bundle = H5_RESOURCES_DIR;
  std::string demoPage = H5_DEMO_PAGE;
  double seconds = 60;
};

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: h5shell [--page URL] [--game-server URL] [--bundle DIR] [--demo-page FILE]\n"
               "               [--seconds N]\n"
               "  --page URL         game page address (default: the demo page on loopback)\n"
               "  --game-server URL  game SDK server base (default: the loopback stand-in)\n"
               "  --bundle DIR       main bundle folder (default: the source tree's resources)\n"
               "  --demo-page FILE   the demo game page served on loopback\n"
               "  --seconds N        run at most N seconds (default 60); with the demo page,\n"
               "                     reaching it is a failure\n");
}

// nullopt after printing why the arguments are unusable.
std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      usage(stdout);
      std::exit(0);
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "h5shell: %s needs a value\n", name.c_str());
      return std::nullopt;
    }
    std::string value = argv[++i];
    if (name == "--page") {
      options.page = value;
    } else if (name == "--game-server") {
      options.gameServer = value;
    } else if (name == "--bundle") {
      options.bundle = value;
    } else if (name == "--demo-page") {
      options.demoPage = value;
    } else if (name == "--seconds") {
      char* end = nullptr;
      options.seconds = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end || !(options.seconds > 0)) {
        std::fprintf(stderr, "h5shell: --seconds wants a positive number, not \"%s\"\n", value.c_str());
        return std::nullopt;
      }
    } else {
      std::fprintf(stderr, "h5shell: unknown option %s\n", name.c_str());
      usage(stderr);
      return std::nullopt;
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

}  // namespace

int main(int argc, char** argv) {
  auto options = parse(argc, argv);
  if (!options) return 2;

  ns::setLogSink([](std::string_view line) { say("[log] " + std::string(line)); });
  ns::Bundle::setMainBundlePath(options->bundle);

  // The loopback world stands in for whatever the options do not point elsewhere.
  std::optional<testkit::LocalWorld> world;
  bool demo = !options->page;
  std::string pageHtml;
  if (demo) {
    auto html = testkit::LocalWorld::readFile(options->demoPage);
    if (!html) {
      std::fprintf(stderr, "h5shell: cannot read the demo page %s\n", options->demoPage.c_str());
      return 2;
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
  ZUGameWebViewController::setGamePageAddress(page);
  SDataCenter::getInstance()->setApiURL(0, api);
  say("[start] game page: " + page);
  say("[start] game SDK server: " + api);
  if (world) {
    TQApi::setApiBase(world->platformApiBase());
    DecodeGzipBase64::setKeyTable(testkit::LocalWorld::platformKeyTable());
    say("[start] platform server: " + world->platformApiBase());
  }

  ZUGameWebViewController::setBridgeTrace([](const std::string& line) { say("[bridge] " + line); });

  bool finished = false;
  if (world && demo) {
    world->onFinished([&finished](const std::string& summary) {
      ns::dispatchMain([&finished, summary] {
        say("[page] round over: " + summary);
        finished = true;
        ui::stopApplicationMain();
      });
    });
  }
  ns::dispatchMainAfter(std::chrono::duration_cast<ns::Duration>(std::chrono::duration<double>(options->seconds)),
                        [] {
                          say("[stop] time is up");
                          ui::stopApplicationMain();
                        });

  int status = 0;
  try {
    // The delegate is made by its class name, as the platform's entry does.
    std::string delegateName = AppDelegate().className();
    status = ui::ApplicationMain(argc, argv, delegateName);
  } catch (const ns::Exception& e) {
    say("[fatal] uncaught exception " + e.name() + ": " + e.reason());
    return 1;
  }
  if (world) {
    for (const auto& form : world->gameServer().forms())
      say("[game server] " + form.method + " " + form.target);
    for (const auto& request : world->platformServer().received())
      say("[platform server] " + request.raw.method + " " + request.path);
  }
  if (status == 0 && demo && !finished) status = 1;
  say("[stop] exit status " + std::to_string(status));
  return status;
}
