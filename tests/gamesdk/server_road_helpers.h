// Fixtures of the server-road suites: a platform plugin with settable answers, and a world with
// fresh homes, a main bundle with an Info.plist, a fixed device (profile, "en0", reachability),
// the game SDK server stand-in wired as the API base, and the plugin registered.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gamesdk/SPluginPlatform.h"
#include "platform/device/DeviceProfile.h"
#include "testing/FakeGameServer.h"
#include "testing/TestHomes.h"
#include "tests/gamesdk/gamesdk_helpers.h"

namespace roadtest {

class TestPlatformPlugin : public SPluginPlatform {
 public:
  std::optional<std::string> key = "lumora";
  std::optional<std::string> version = "3.3";
  ns::Value sdkParams;
  ns::Value customParams;
  ns::Value user;
  bool userCenter = false;
  int logins = 0;
  int initialized = 0;

  std::optional<std::string> getPlatformKey() override { return key; }
  std::optional<std::string> getPlatformSDKVersion() override { return version; }
  ns::Value getPlatformSDKParams() override { return sdkParams; }
  ns::Value getCustomRequestParams() override { return customParams; }
  ns::Value getUser() override { return user; }
  bool hasPlatformUserCenter() override { return userCenter; }
  void doLogin() override { ++logins; }
  void initialize() override { ++initialized; }
};

// The device the suites pretend to be, "en0" included.
dev::DeviceProfile testProfile();

class World {
 public:
  World();
  ~World();

  // Runs the main loop until `done` holds or the real-time bound passes.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds bound = std::chrono::seconds(10));
  // Sets the reachability flags every target answers and announces the change.
  void setNetworkFlags(std::uint32_t flags);

  h5test::TestHomes homes;
  gamesdktest::TempFolder bundleFolder;
  std::unique_ptr<gamesdktest::ScopedMainBundle> bundle;
  testkit::FakeGameServer server;
  std::shared_ptr<TestPlatformPlugin> plugin = std::make_shared<TestPlatformPlugin>();
  std::shared_ptr<std::uint32_t> flags;
};

}  // namespace roadtest
