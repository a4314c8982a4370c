// The process entry of the application: runs it with the application delegate made by its class
// name, as the platform's entry does, against the addresses its bundle (the "resources" folder
// beside the program) names in Deployment.json. Before anything starts, an unusable file or a
// server that does not answer ends it with a message and a non-zero status; so does a game page
// that does not load. SIGINT or SIGTERM ends it as the system ends an app: the termination event,
// then status 0. Its data stays between runs in the user's data folder. The headless demo run against loopback stand-ins of the servers is a separate
// program (tools/h5run).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppDeployment.h"
#include "app/ZUGameWebViewController.h"
#include "platform/device/DeviceHome.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Url.h"
#include "platform/security/CryptoLibrary.h"
#include "platform/uikit/Application.h"

namespace {

constexpr int kRunError = 1;
constexpr int kBundleError = 2;

void complain(const std::string& line) { std::fprintf(stderr, "h5shell: %s\n", line.c_str()); }

// The app's data (user defaults, caches, payment logs) and the device's (keychain, pasteboards)
// outlive a run, as on a phone: saved accounts, the session and the device identifiers are still
// there the next time the player starts the game. They live in the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share), under h5shell/, one app home per bundle identifier.
bool usePersistentHomes(const ns::Bundle& bundle) {
  std::string data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    data = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    data = std::string(home) + "/.local/share";
  } else {
    complain("neither XDG_DATA_HOME nor HOME names a folder for the app's data");
    return false;
  }
  std::string identifier = bundle.bundleIdentifier().value_or("");
  // The identifier becomes a folder name: nothing that could leave the folder.
  if (identifier.empty() || identifier.find('/') != std::string::npos ||
      identifier.find("..") != std::string::npos)
    identifier = "app";
  ns::AppHome::setCurrent(std::make_shared<ns::AppHome>(data + "/h5shell/" + identifier));
  dev::DeviceHome::setCurrent(std::make_shared<dev::DeviceHome>(data + "/h5shell/device"));
  return true;
}

// The signal handler only writes a byte to this pipe; the main loop watches the other end, so
// the app ends on its own thread, between two turns.
int stopPipe[2] = {-1, -1};

void onStopSignal(int) {
  const char byte = 1;
  const ssize_t written = write(stopPipe[1], &byte, 1);
  (void)written;  // a full pipe already holds a stop
}

class StopOnSignal : public ns::RunLoopSource {
 public:
  bool prepare(std::vector<pollfd>& fds, int&) override {
    fds.push_back(pollfd{stopPipe[0], POLLIN, 0});
    return false;
  }
  bool check(std::span<const pollfd> fds) override {
    return !fds.empty() && (fds[0].revents & POLLIN) != 0;
  }
  void dispatch() override {
    char bytes[16];
    while (read(stopPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (stopping_) return;
    stopping_ = true;
    // Ended by the user: a game page still loading, whose load the ending cuts, is no failure.
    ZUGameWebViewController::setPageObserver({});
    ui::Application::sharedApplication()->terminate();
    ui::stopApplicationMain();
  }

 private:
  bool stopping_ = false;
};

bool watchStopSignals() {
  if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // A second signal while the app ends takes the default way out.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0)
    return false;
  ns::RunLoop::main()->addSource(std::make_shared<StopOnSignal>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  cc::keepCryptoForProcess();
  auto bundle = ns::Bundle::mainBundle();
  std::string problem;
  auto deployment = bundle ? AppDeployment::fromBundle(*bundle, &problem) : std::nullopt;
  if (!deployment) {
    complain(bundle ? problem : "no bundle beside the program");
    return kBundleError;
  }
  if (!usePersistentHomes(*bundle)) return kRunError;
  const std::pair<const char*, const std::string*> servers[] = {
      {"game SDK server", &deployment->gameServer},
      {"platform server", &deployment->platformServer}};
  for (const auto& [name, address] : servers) {
    if (auto why = AppDeployment::unreachable(*address)) {
      complain(std::string("the ") + name + " " + *address + " cannot be reached: " + *why);
      return kRunError;
    }
  }
  deployment->apply();
  if (!watchStopSignals()) {
    complain("cannot watch for the signals that end the app");
    return kRunError;
  }

  // The first load of the game page decides whether the app can run at all; later loads (the
  // reload when the network comes back) are the page's business.
  int status = 0;
  bool loaded = false;
  const std::string page = deployment->gamePage;
  ZUGameWebViewController::PageObserver observer;
  observer.loaded = [&loaded, &status, &page](const std::string& url) {
    if (loaded) return;
    if (!ZUGameWebViewController::isGamePageOrigin(ns::Url::URLWithString(url))) {
      // The engine refuses some addresses without an error and shows a blank page instead.
      complain("the game page " + page + " did not load: the web engine showed " + url +
               " instead");
      status = kRunError;
      ui::stopApplicationMain();
      return;
    }
    loaded = true;
  };
  observer.failed = [&loaded, &status](const std::string& url, const std::string& reason) {
    if (loaded) return;
    complain("the game page " + url + " did not load: " + reason);
    status = kRunError;
    ui::stopApplicationMain();
  };
  ZUGameWebViewController::setPageObserver(observer);

  try {
    std::string delegateName = AppDelegate().className();
    if (int code = ui::ApplicationMain(argc, argv, delegateName); code != 0) status = code;
  } catch (const ns::Exception& e) {
    // Starting without a display, say: a plain message instead of an abort.
    complain(e.name() + ": " + e.reason());
    status = kRunError;
  }
  ZUGameWebViewController::setPageObserver({});
  return status;
}
