// Building one game SDK request's public parameters and form body: read afresh from the device
// (keychain, interfaces, reachability, profile) as every request does, against the same body from
// device values taken once. Both must give the same bytes ("timestamp" pinned by the caller).
#include <benchmark/benchmark.h>

#include <memory>

#include "gamesdk/SDataCenter.h"
#include "gamesdk/SDevice.h"
#include "gamesdk/SHttpUtils.h"
#include "gamesdk/SPluginPlatform.h"
#include "platform/device/NetworkInterfaces.h"
#include "testing/TestHomes.h"

namespace {

class Plugin : public SPluginPlatform {
 public:
  std::optional<std::string> getPlatformKey() override { return "lumora"; }
  std::optional<std::string> getPlatformSDKVersion() override { return "3.3"; }
  ns::Value getPlatformSDKParams() override {
    return ns::Dictionary{{"customChannelId", "c-77"}, {"apple_id", "1234567"}, {"qn_app_key", "qk"}};
  }
};

struct Setup {
  Setup() {
    dev::NetworkInterface en0;
    en0.name = "en0";
    en0.ipv4Addresses = {"192.168.1.23"};
    en0.hardwareAddress = {0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    dev::NetworkInterfaces::setFixedList(std::vector<dev::NetworkInterface>{en0});
    SDataCenter::getInstance()->setAppInfo(
        std::make_shared<SAppInfo>(ns::Dictionary{{"shortName", "vezover2"}}));
  }
  h5test::TestHomes homes;
  Plugin plugin;
  ns::Dictionary caller{{"role", "勇者 Lv.9"}, {"timestamp", "1700000000"}};
};

Setup& setup() {
  static Setup s;
  return s;
}

std::string liveBody() {
  ns::Dictionary params = setup().caller;
  SHttpUtils::addPublicParams(params, setup().plugin);
  return SRequest::dic2HttpStr(params);
}

std::string cachedBody(const SDevice::Values& device) {
  ns::Dictionary params = setup().caller;
  SHttpUtils::addPublicParams(params, setup().plugin, device);
  return SRequest::dic2HttpStr(params);
}

void BM_PublicParamsLive(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(liveBody());
}

void BM_PublicParamsCachedDevice(benchmark::State& state) {
  SDevice::Values device = SDevice::snapshot();
  if (cachedBody(device) != liveBody()) {
    state.SkipWithError("cached device values give another body");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(cachedBody(device));
}

BENCHMARK(BM_PublicParamsLive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PublicParamsCachedDevice)->Unit(benchmark::kMicrosecond);

}  // namespace
