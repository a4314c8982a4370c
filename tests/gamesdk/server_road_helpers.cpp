/*
 * Builds and tears down the process-wide surroundings the suites run in: main bundle, user
 * defaults, device profile, network interface, reachability, API base and plugin list. The World
 * constructor installs these in shared objects, and the destructor undoes the plugin, reachability
 * and interface settings, so two worlds should not be alive at once. Tests then steer the network
 * through setNetworkFlags and let queued work happen through runUntil.
 */
#include "tests/gamesdk/server_road_helpers.h"

#include "gamesdk/SDataCenter.h"
#include "gamesdk/SPluginManager.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkReachability.h"

namespace roadtest {

dev::DeviceProfile testProfile() {
  dev::DeviceProfile p;
  p.modelCode = "iPhone12,1";
  p.systemVersion = "14.2";
  p.screenWidth = 414;
  p.screenHeight = 896;
  p.advertisingIdentifier = "11111111-2222-3333-4444-555555555555";
  p.advertisingTrackingEnabled = true;
  p.identifierForVendor = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";
  p.carrier = dev::Carrier{"中国联通", "460", "01", "cn", true};
  p.radioAccessTechnology = "CTRadioAccessTechnologyLTE";
  return p;
}

World::World() : flags(std::make_shared<std::uint32_t>(sc::kReachabilityFlagsReachable)) {
  bundleFolder.write("Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.game</string>
<key>CFBundleShortVersionString</key><string>1.4.0</string>
<key>CFBundleVersion</key><string>140</string>
<key>CFBundleDisplayName</key><string>游戏 Demo</string>
</dict></plist>
)");
  // The plist has to be in the folder before the folder becomes the main bundle, so that its
  // values are there to be read.
  bundle = std::make_unique<gamesdktest::ScopedMainBundle>(bundleFolder.path());
  ns::UserDefaults::resetStandardUserDefaults();
  dev::DeviceProfile::setCurrent(testProfile());
  dev::NetworkInterface en0;
  en0.name = "en0";
  en0.ipv4Addresses = {"10.0.0.7", "192.168.1.23"};
  en0.hardwareAddress = {0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  dev::NetworkInterfaces::setFixedList(std::vector<dev::NetworkInterface>{en0});
  // The provider is stored globally and may be asked after this world is gone; the weak pointer
  // then yields 0, which means not reachable, instead of a dangling read.
  std::weak_ptr<std::uint32_t> weak = flags;
  sc::NetworkReachability::setProviderForTesting([weak](const sc::NetworkReachability&) {
    auto f = weak.lock();
    return f ? *f : 0u;
  });

  auto center = SDataCenter::getInstance();
  center->setApiURL(0, server.apiBase());
  center->setAppInfo(std::make_shared<SAppInfo>(ns::Dictionary{{"shortName", "vezover2"}}));
  center->setDebugEnabled(false);
  SPluginManager::getInstance()->setPlugins({plugin});
}

World::~World() {
  // The members are still alive while this body runs, so the shared objects let go of the plugin
  // and provider before the world's own parts disappear.
  SPluginManager::getInstance()->setPlugins({});
  sc::NetworkReachability::setProviderForTesting(nullptr);
  dev::NetworkInterfaces::setFixedList(std::nullopt);
  ns::UserDefaults::resetStandardUserDefaults();
  // Let connections that were cancelled or finished release what they hold.
  ns::RunLoop::main()->runUntilIdle();
}

bool World::runUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  return ns::RunLoop::main()->runUntil(done, bound);
}

void World::setNetworkFlags(std::uint32_t value) {
  *flags = value;
  // The provider reads the shared value when asked, so the new flags must be written before the
  // targets are evaluated again.
  sc::NetworkReachability::reevaluateAll();
}

}  // namespace roadtest
