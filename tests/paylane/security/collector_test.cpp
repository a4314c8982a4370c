/*
 * Checks the device data that ASSStaticInfoCollector gathers, the hash over its static part, and
 * the network status derived from reachability flags. Most tests set fields of FixedDeviceFacts,
 * install them for the process, run the collector and compare the resulting dictionary by key. The
 * last test uses the default facts instead and steers them through the device profile and user
 * defaults. As these sources are shared by the process, the fixture resets the facts and the
 * reachability provider after each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "paylane/security/ASSStaticInfoCollector.h"
#include "paylane/security/PlnSecXDeviceInfoMXXTIY.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkReachability.h"
#include "testing/TestHomes.h"
#include "tests/paylane/security/FixedDeviceFacts.h"

namespace {

// "dvcid" turns up under both ID4 and IC2, and "tid" under IC1. The "userid" value appears nowhere
// in the static data; IC5 is filled by updateUserID() instead.
const ns::Value kArgs =
    ns::Dictionary{{"dvcid", "DVC"}, {"tid", "TID"}, {"umidtoken", ""}, {"userid", "U"}};

class CollectorTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion as well, so fixed facts or a fake reachability provider cannot
  // leak into the next test.
  void TearDown() override {
    PlnSecXDeviceFacts::setCurrent(nullptr);
    sc::NetworkReachability::setProviderForTesting(nullptr);
  }

  // The dictionary a run hashes: the static keys and IC4.
  static ASSStaticInfoCollector collect(const FixedDeviceFacts& facts,
                                        const ns::Value& args = kArgs) {
    // The facts must be in place before generateStaticInfo() asks for them.
    facts.install();
    ASSStaticInfoCollector collector;
    collector.generateStaticInfo(args);
    collector.updateIC4(std::string("IC4-ID"));
    return collector;
  }
};

TEST_F(CollectorTest, StaticKeysValuesAndHash) {
  const ASSStaticInfoCollector collector = collect(FixedDeviceFacts{});
  // clang-format off
  const ns::Dictionary expected{
      {"IE1", "ios"}, {"IE4", "iPhone10,3"}, {"IE5", "13.3"}, {"IE6", "test-phone"},
      {"IE7", "iPhone10,3"}, {"IE8", "中国移动"}, {"IE10", "deviceinfo-iossdk-v1001"},
      {"ID1", ""}, {"ID2", ""}, {"ID3", "ADV-UUID"}, {"ID4", "DVC"},
      {"ID5", "a6c9cfc2d1a19d7f9eec8b3a44b8d61528fc507c"}, {"ID7", "375*667"}, {"ID8", "375"},
      {"ID9", "667"}, {"ID10", "6"}, {"ID11", "0"}, {"ID12", "3221225472"},
      {"ID13", "64000000000"}, {"ID15", ""}, {"ID16", ""}, {"ID17", "VENDOR-UUID"},
      {"ID18", "Asia/Shanghai (GMT+8) offset 28800"}, {"ID19", "zh-Hans-CN"},
      {"IA1", "com.example.game"}, {"IA2", "42"}, {"IA3", "APSecSecuritySDK"},
      {"IA4", "1.3.4.20180409"}, {"IC1", "TID"}, {"IC2", "DVC"}, {"IC3", ""}, {"IC4", "IC4-ID"}};
  // clang-format on
  const ns::Dictionary all = collector.collectAllStaticData();
  // Same entries, in the order environment, device, application, custom.
  EXPECT_EQ(all.allKeys(), expected.allKeys());
  EXPECT_TRUE(all == expected);
  // A literal hash catches any change in the hashed data, even one made in the expected dictionary
  // as well. A different build version, for instance, is enough to change it.
  EXPECT_EQ(collector.getCurrentStaticInfoHash(), "cc2b7547470256e0e8e708428916695254cf625c");
}

TEST_F(CollectorTest, DynamicKeysComeAfterTheHashAndDoNotChangeIt) {
  FixedDeviceFacts facts;
  ASSStaticInfoCollector collector = collect(facts);
  // Taken before any dynamic key is added, as the reference for the fresh runs further down.
  const std::string hash = collector.getCurrentStaticInfoHash();
  collector.updateDynamicInfo();
  collector.updateUserID("user-7");
  const ns::Dictionary all = collector.collectAllStaticData();
  EXPECT_EQ(all["IL3"], ns::Value("aa:bb:cc:dd:ee:ff"));
  // Seconds and microseconds are joined and printed with six decimals, and the uptime has the same
  // format.
  EXPECT_EQ(all["IE11"], ns::Value("1577836800.500000"));
  EXPECT_EQ(all["IE12"], ns::Value("1234.500000"));
  EXPECT_EQ(all["IC5"], ns::Value("user-7"));
  EXPECT_TRUE(all["IE13"].isString());
  // The 32 static keys, IC4 among them, plus five later ones: IL3, IE11, IE12, IE13 and IC5.
  EXPECT_EQ(all.count(), 37u);
  for (const char* absent : {"ID6", "ID14", "IE2", "IE3", "IE9"})
    EXPECT_FALSE(all.contains(absent));

  // A new Wi-Fi network, a reboot or another user: same static hash.
  facts.bssid = "11:22:33:44:55:66";
  facts.boot = PlnSecXBootTime{1600000000, 0};
  facts.uptime = 9;
  // collect() installs the edited facts and starts a new collector, so the first collector and its
  // hash are not touched.
  EXPECT_EQ(collect(facts).getCurrentStaticInfoHash(), hash);
  // A new build of the app: another hash.
  facts.buildVersion = "43";
  EXPECT_NE(collect(facts).getCurrentStaticInfoHash(), hash);
}

TEST_F(CollectorTest, AbsentAnswersAndOddArguments) {
  FixedDeviceFacts facts;
  facts.carrier.reset();  // no SIM
  facts.bssid.reset();    // not on Wi-Fi
  facts.boot.reset();     // boot-time read fails
  facts.advertisingId.reset();
  facts.vendorId.reset();
  facts.disk.reset();
  facts.languages = ns::Array{};
  ASSStaticInfoCollector collector =
      collect(facts, ns::Dictionary{{"dvcid", 12345}});  // no "tid", a number as "dvcid"
  collector.updateDynamicInfo();
  const ns::Dictionary all = collector.collectAllStaticData();
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"IE8", "WiFi"},    {"IL3", ""},  {"IE11", "-1.000000"}, {"ID3", ""}, {"ID17", ""},
      {"ID13", "(null)"}, {"ID19", ""}, {"IC1", ""},           {"ID4", ""}, {"IC2", ""}};
  for (const auto& [key, value] : expected) EXPECT_EQ(all[key], ns::Value(value)) << key;
  // The codes come from the carrier, so without one they are absent rather than empty.
  EXPECT_FALSE(PlnSecXDeviceInfoMXXTIY::getMobileNetworkCode());
  EXPECT_FALSE(PlnSecXDeviceInfoMXXTIY::getMobileCountryCode());

  // collect() had set IC4; passing no value removes the key instead of leaving it empty.
  collector.updateIC4(std::nullopt);
  EXPECT_FALSE(collector.collectAllStaticData().contains("IC4"));
}

TEST_F(CollectorTest, FailingQueriesGiveDefaultsAndEveryKey) {
  FixedDeviceFacts facts;
  // Each query now throws. The collector has to catch this for itself, as an exception leaving
  // collect() would fail the test.
  facts.raises = true;
  ASSStaticInfoCollector collector = collect(facts);
  collector.updateDynamicInfo();
  // An empty user ID still creates IC5, which is needed to reach the full 37 keys.
  collector.updateUserID("");
  const ns::Dictionary all = collector.collectAllStaticData();
  EXPECT_EQ(all.count(), 37u);
  // A query that throws gives other defaults than one without an answer: the disk size is "0" and
  // not "(null)", the boot time is empty and not "-1.000000", and the carrier is empty and not
  // "WiFi".
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"IE4", ""},   {"IE7", ""},
      {"IE8", ""},   {"ID7", ""},
      {"ID10", "0"}, {"ID12", "0"},
      {"ID13", "0"}, {"IE11", ""},
      {"IA1", ""},   {"ID5", "da39a3ee5e6b4b0d3255bfef95601890afd80709"}};
  for (const auto& [key, value] : expected) EXPECT_EQ(all[key], ns::Value(value)) << key;
}

TEST_F(CollectorTest, NetworkStatusFromFlags) {
  constexpr std::uint32_t R = sc::kReachabilityFlagsReachable,
                          T = sc::kReachabilityFlagsTransientConnection,
                          CR = sc::kReachabilityFlagsConnectionRequired,
                          OT = sc::kReachabilityFlagsConnectionOnTraffic,
                          IR = sc::kReachabilityFlagsInterventionRequired,
                          W = sc::kReachabilityFlagsIsWWAN;
  struct Case {
    std::uint32_t flags;
    std::string version;
    std::optional<std::string> radio;
    long status;
  };
  // Without W, a reachable host gives 1. Adding CR turns that into 0, OT brings back 1, and IR
  // makes it 0 again. With W on 13.3 the radio technology decides: 3 for LTE, 4 for HSDPA, 5 for
  // Edge, GPRS and CDMA1x, and 2 when unknown. On 6.1 the flags decide instead, so R, W and T give
  // 4 even though the radio says LTE, and adding CR gives 5.
  const std::vector<Case> cases = {
      {0, "13.3", std::nullopt, 0},
      {CR | W, "13.3", "CTRadioAccessTechnologyLTE", 0},  // not reachable
      {R, "13.3", std::nullopt, 1},
      {R | CR, "13.3", std::nullopt, 0},
      {R | CR | OT, "13.3", std::nullopt, 1},
      {R | CR | OT | IR, "13.3", std::nullopt, 0},
      {R | W, "13.3", "CTRadioAccessTechnologyLTE", 3},
      {R | W, "13.3", "CTRadioAccessTechnologyEdge", 5},
      {R | W, "13.3", "CTRadioAccessTechnologyGPRS", 5},
      {R | W, "13.3", "CTRadioAccessTechnologyCDMA1x", 5},
      {R | W, "13.3", "CTRadioAccessTechnologyHSDPA", 4},
      {R | W, "13.3", std::nullopt, 2},
      {R | W | T, "6.1", "CTRadioAccessTechnologyLTE", 4},  // older system: technology unread
      {R | W | T | CR, "6.1", std::nullopt, 5},
  };
  for (const Case& c : cases) {
    // Fresh facts for each case, filled in before install() because that call takes a copy.
    FixedDeviceFacts facts;
    facts.version = c.version;
    facts.radio = c.radio;
    facts.install();
    EXPECT_EQ(PlnSecXReachabilityMXXTIY::networkStatusForFlags(c.flags), c.status)
        << std::hex << c.flags << " " << c.version;
    // The lambda refers to an entry of the local table, so it must not outlive this test;
    // TearDown() removes it. Feeding the same flags through the host lookup shows that both ways
    // agree.
    sc::NetworkReachability::setProviderForTesting(
        [&c](const sc::NetworkReachability&) { return c.flags; });
    EXPECT_EQ(PlnSecXDeviceInfoMXXTIY::getReachabilityStatusForHost("gw.example"), c.status);
  }
}

TEST_F(CollectorTest, LinuxFactsComeFromTheDeviceProfileAndTheHomeVolume) {
  h5test::TestHomes homes;  // puts the profile back afterwards
  dev::DeviceProfile profile;
  profile.modelCode = "iPhone12,1";
  profile.hostName = "phone-7";
  profile.screenWidth = 414;
  profile.screenHeight = 896;
  // No carrier in the profile leads to "WiFi" under IE8, just as with the fixed facts.
  profile.carrier.reset();
  profile.wifi = dev::WifiNetwork{"home", "0:1:2:3:4:5"};
  // A boot time of zero counts as unknown and is reported as "-1.000000".
  profile.bootTime = 0;
  profile.processorCount = 2;
  dev::DeviceProfile::setCurrent(profile);
  ns::UserDefaults::standardUserDefaults()->setObject(ns::Array{ns::Value("de-DE")},
                                                      "AppleLanguages");
  // A null pointer selects the default facts, which read the profile set above.
  PlnSecXDeviceFacts::setCurrent(nullptr);

  // collect() is not used here because it would install fixed facts over the defaults.
  ASSStaticInfoCollector collector;
  collector.generateStaticInfo(kArgs);
  collector.updateDynamicInfo();
  const ns::Dictionary all = collector.collectAllStaticData();
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"IE4", "iPhone12,1"},  {"IE7", "iPhone12,1"}, {"IE6", "phone-7"}, {"IE8", "WiFi"},
      {"ID7", "414*896"},     {"ID10", "2"},         {"ID11", "0"},      {"IE11", "-1.000000"},
      {"IL3", "0:1:2:3:4:5"}, {"ID19", "de-DE"}};
  for (const auto& [key, value] : expected) EXPECT_EQ(all[key], ns::Value(value)) << key;
  // The size of the volume the app home is on.
  const std::string disk = all["ID13"].stringValue();
  // The size differs between machines, so only its form is checked. The digit test rules out
  // "(null)", the text for a missing size, and the last check rules out "0", the result of a
  // failed query.
  EXPECT_FALSE(disk.empty());
  EXPECT_EQ(disk.find_first_not_of("0123456789"), std::string::npos) << disk;
  EXPECT_NE(disk, "0");
  // Drops the "AppleLanguages" setting so that later tests do not see "de-DE".
  ns::UserDefaults::resetStandardUserDefaults();
}

}  // namespace
