/*
 * Checks the semicolon-separated user agent that APEX assembles, and the stored values that feed
 * it: device ids, the tid with its client key, the network type and the kernel name. Fixture tests
 * set a device profile or seed the keychain and user defaults, then read the APEX getters or split
 * the agent into items. The clock, device facts, gateway URLs and security manager are shared by
 * the whole process, so the fixture sets them up for each test and resets what could outlive it.
 * Reading has side effects that the tests rely on: building an agent stores missing ids, and
 * reading the tid can delete it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PayFixture.h"
#include "paylane/identity/DVCDevice.h"
#include "paylane/pay/APKKeychainBindings.h"
#include "paylane/pay/UIDevice+APEX.h"
#include "paylane/security/ASSSecureSdk.h"
#include "paylane/security/ASSSettingModel.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/UserDefaults.h"
#include "testing/FakeRpcGateway.h"
#include "tests/paylane/security/FixedDeviceFacts.h"

namespace {

using testkit::RpcReply;

// The method a token run reports to. The "pldid" in its scripted reply, P1, comes back as the last
// item of the user agent.
constexpr const char* kReport = "paylane.security.vkeyDFP.staticData.report";

class DeviceInfoTest : public paytest::PayTest {
 protected:
  DeviceInfoTest() {
    clock_ = ns::ManualClock::install();
    facts_.install();
    // All three URLs are the same fake, so a token run has no other host to reach.
    ASSCommon::setGatewayURLs(gateway_.url(), gateway_.url(), gateway_.url());
    ASSCommon::setupEnvironmentMode(0);
    ASSSecurityManager::resetSharedInstanceForTesting();
    DVCDevice::resetForTesting();
    gateway_.rescript(kReport, RpcReply::success(R"({"success":true,"pldid":"P1","token":"T1",)"
                                                 R"("currentTime":"1735700000000"})"));
  }
  // facts_ is destroyed right after this body, so the current device facts are unset here first.
  // The security manager is dropped before them, while the facts it may use still exist.
  ~DeviceInfoTest() override {
    ASSSecurityManager::resetSharedInstanceForTesting();
    PlnSecXDeviceFacts::setCurrent(nullptr);
    DVCDevice::resetForTesting();
    ns::Clock::setCurrent(nullptr);
  }

  // Starts from a default profile on each call, so fields an earlier call changed do not carry
  // over into the next case of a loop.
  static void setProfile(const std::function<void(dev::DeviceProfile&)>& edit) {
    dev::DeviceProfile profile;
    edit(profile);
    dev::DeviceProfile::setCurrent(profile);
  }
  static void setDefault(const char* key, const ns::Value& value) {
    ns::UserDefaults::standardUserDefaults()->setObject(value, key);
  }
  // Reads the store directly, because the APEX getters may create or delete the very value a test
  // wants to look at. An absent key gives an empty optional.
  static std::optional<std::string> keychain(const char* key) {
    return APKKeychainBindings::sharedKeychainBindings()->stringForKey(key);
  }
  // Splits the text between the parentheses at semicolons and keeps empty items, so an index means
  // the same field in each agent: "a;;b" gives "a", "" and "b".
  static std::vector<std::string> items(const std::string& agent) {
    std::string prefix = "Msp/15.5.7 (";
    EXPECT_EQ(agent.rfind(prefix, 0), 0u) << agent;
    EXPECT_EQ(agent.back(), ')');
    std::string body = agent.substr(prefix.size(), agent.size() - prefix.size() - 1);
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = body.find(';', start)) != std::string::npos; start = at + 1) {
      out.push_back(body.substr(start, at - start));
    }
    // The text after the last semicolon has no separator to end it, so the loop misses it. A body
    // without semicolons yields this one item.
    out.push_back(body.substr(start));
    return out;
  }

  std::shared_ptr<ns::ManualClock> clock_;
  FixedDeviceFacts facts_;
  testkit::FakeRpcGateway gateway_;
};

// Pins the whole agent text. The height 1024.4 is cut to 1024, "iPad7,(5)" becomes "iPad7,5" and
// "Home;(5G)" becomes "Home5G", since separators inside a value would break the list. The
// 30-character udid fills two items of 15, and the stored payment type is appended as "_game".
TEST_F(DeviceInfoTest, UserAgentFromConfiguredDeviceAndToken) {
  setProfile([](dev::DeviceProfile& p) {
    p.userInterfaceIdiom = dev::UserInterfaceIdiom::Pad;
    p.systemVersion = "13.3";
    p.screenWidth = 768;
    p.screenHeight = 1024.4;
    p.localeIdentifier = "en_GB";
    p.modelCode = "iPad7,(5)";
    p.wifi = dev::WifiNetwork{"Home;(5G)", "aa:bb:cc:dd:ee:ff"};
  });
  auto kc = APKKeychainBindings::sharedKeychainBindings();
  kc->setObject(std::string("abcdefghijklmno0123456789pqrst"), "udid");
  kc->setObject(std::string("imei00000000001"), "vimei");
  kc->setObject(std::string("imsi00000000002"), "vimsi");
  APEX::saveTid(ns::Value("TID-1"), ns::Value("CLIENTKEY-10"));
  setDefault("pln_paymenttype", ns::Value("game"));

  // One finished token run leaves the token id the next user agent carries.
  ASSSecureSdk::initToken(0, ns::Value(ns::Dictionary{{"tid", ""}, {"userid", ""}}));
  // The token run works on this queue, so an agent read before it drains could lack P1.
  ASSSecurityManager::sharedInstance()->asyncTaskQueue()->waitUntilAllOperationsAreFinished();

  std::string agent = APEX::userAgent();
  EXPECT_EQ(agent,
            "Msp/15.5.7 (iPad 13.3;Darwin 14.0.0;en_GB;http;768*1024;16.0;wifi;-1;-1;1;"
            "abcdefghijklmno;0123456789pqrst;CLIENTKEY-10;APPLE;iPad7,5;00:00:00:00:00:00;-1;-1;"
            "sdk-ios-lite_game;imsi00000000002;imei00000000001;Home5G;aa:bb:cc:dd:ee:ff;P1)");

  EXPECT_EQ(APEX::tid(), "TID-1");
  EXPECT_EQ(ns::UserDefaults::standardUserDefaults()->stringForKey("clientKey"), "CLIENTKEY-10");
}

// A missing network leaves items 21 and 22 empty but present, so the items after them keep their
// places.
TEST_F(DeviceInfoTest, UserAgentWithoutWifiOrTokenKeepsAllItems) {
  setProfile([](dev::DeviceProfile& p) {
    p.systemVersion = "6.1";
    p.wifi.reset();
  });
  auto list = items(APEX::userAgent());
  ASSERT_EQ(list.size(), 24u);
  EXPECT_EQ(list[0], "iOS 6.1");
  EXPECT_EQ(list[1], "Darwin 13.0.0");
  EXPECT_EQ(list[6], "3g");
  EXPECT_EQ(list[18], "sdk-ios-lite");
  EXPECT_EQ(list[21], "");
  EXPECT_EQ(list[22], "");
  // Ids were made and kept, and the unsaved client key is a fresh 10-character text.
  EXPECT_EQ(list[10] + list[11], keychain("udid"));
  EXPECT_EQ(list[19], keychain("vimsi"));
  EXPECT_EQ(list[20], keychain("vimei"));
  EXPECT_EQ(list[19].size(), 15u);
  EXPECT_EQ(list[12].size(), 10u);
  EXPECT_FALSE(ns::UserDefaults::standardUserDefaults()->stringForKey("clientKey"));

  // A gateway-given key with the list's own separators would shift or end the items.
  APEX::saveTid(ns::Value("TID-2"), ns::Value("KEY;(x)-0123"));
  list = items(APEX::userAgent());
  ASSERT_EQ(list.size(), 24u);
  // The stored key has 12 characters and its cleaned form only 9. The cleaned text is used all the
  // same, not replaced by a fresh key.
  EXPECT_EQ(list[12], "KEYx-0123");
}

TEST_F(DeviceInfoTest, NetworkTypeAndKernel) {
  struct Case {
    std::string version;
    std::optional<dev::WifiNetwork> wifi;
    std::string radio;
    std::string network;
    std::string kernel;
  };
  // On the 6.1 and 5.1 systems the radio is ignored and the answer is "3g". On 13.3 a network
  // counts as wifi only with a name: one with just an address falls through to the radio. An
  // unlisted radio name is returned as it stands, and an empty one gives "unknown".
  const std::vector<Case> cases = {
      {"6.1", std::nullopt, "CTRadioAccessTechnologyLTE", "3g", "Darwin 13.0.0"},
      {"5.1", std::nullopt, "", "3g", "Darwin 11.0.0"},
      {"13.3", dev::WifiNetwork{"net", ""}, "CTRadioAccessTechnologyLTE", "wifi", "Darwin 14.0.0"},
      {"13.3", dev::WifiNetwork{"", "aa:bb"}, "CTRadioAccessTechnologyEdge", "edge",
       "Darwin 14.0.0"},
      {"13.3", std::nullopt, "CTRadioAccessTechnologyCDMAEVDORevB", "cdmaevb", "Darwin 14.0.0"},
      {"13.3", std::nullopt, "CTRadioAccessTechnologyeHRPD", "hrpd", "Darwin 14.0.0"},
      {"13.3", std::nullopt, "CTRadioAccessTechnologyNRNSA", "CTRadioAccessTechnologyNRNSA",
       "Darwin 14.0.0"},
      {"13.3", std::nullopt, "", "unknown", "Darwin 14.0.0"},
  };
  for (const auto& c : cases) {
    setProfile([&](dev::DeviceProfile& p) {
      p.systemVersion = c.version;
      p.wifi = c.wifi;
      p.radioAccessTechnology = c.radio;
    });
    EXPECT_EQ(APEX::networkType(), c.network) << c.version << " " << c.radio;
    EXPECT_EQ(APEX::kernelName(), c.kernel) << c.version;
  }
}

TEST_F(DeviceInfoTest, BadStoredUdidIsReplaced) {
  // The first has the right length, 30, but contains a hyphen; the second has only valid
  // characters but is one short.
  for (std::string bad : {"abcdefghij-lmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwxyz012"}) {
    APKKeychainBindings::sharedKeychainBindings()->setObject(bad, "udid");
    auto list = items(APEX::userAgent());
    std::string made = *keychain("udid");
    EXPECT_NE(made, bad);
    EXPECT_EQ(made.size(), 30u);
    EXPECT_EQ(made.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    EXPECT_EQ(list[10], made.substr(0, 15));
    EXPECT_EQ(list[11], made.substr(15));
    EXPECT_EQ(APEX::imsi(), made.substr(0, 15));
    EXPECT_EQ(APEX::imei(), made.substr(15));
  }
  // A good one is kept.
  EXPECT_EQ(APEX::udid(), APEX::udid());
  // Two calls agree only if the value is stored, not made anew each time.
  EXPECT_EQ(APEX::virtualImei(), APEX::virtualImei());
}

// A tid is usable only with a client key that is a string of at least 10 characters. Otherwise
// reading the tid removes both entries. The 13-digit number fails because it is not a string.
TEST_F(DeviceInfoTest, TidIsDroppedWhenItsClientKeyIsTooShortOrGone) {
  struct Case {
    ns::Value key;
    bool kept;
  };
  const std::vector<Case> cases = {
      {ns::Value("123456789"), false},
      {ns::Value("1234567890"), true},
      {ns::Value(1234567890123LL), false},
      {ns::Value(), false},
  };
  for (const auto& c : cases) {
    // Stored again for each case, because a refused case has just deleted it.
    APKKeychainBindings::sharedKeychainBindings()->setObject(std::string("T"), "tid");
    setDefault("clientKey", c.key);
    EXPECT_EQ(APEX::tid().has_value(), c.kept) << ns::describe(c.key);
    if (!c.kept) {
      EXPECT_FALSE(keychain("tid"));
      EXPECT_TRUE(ns::UserDefaults::standardUserDefaults()->objectForKey("clientKey").isNil());
    }
  }
}

// The two parts are saved independently: an empty tid or a nil key is skipped and leaves what is
// stored for it untouched.
TEST_F(DeviceInfoTest, SaveTidStoresEitherPart) {
  APEX::saveTid(ns::Value(""), ns::Value("KEY-0123456"));
  EXPECT_FALSE(keychain("tid"));
  EXPECT_EQ(APEX::clientKey(), "KEY-0123456");
  APEX::saveTid(ns::Value("T2"), ns::Value());
  EXPECT_EQ(keychain("tid"), "T2");
  EXPECT_EQ(APEX::clientKey(), "KEY-0123456");
  // Both survive a new process: they are stored, not only cached.
  newProcess();
  // The key stored with it has 11 characters, enough for the tid to survive this read.
  EXPECT_EQ(APEX::tid(), "T2");

  APEX::clearTid();
  EXPECT_FALSE(keychain("tid"));
  // With nothing stored, each call makes a new key and does not save it, so the two differ.
  std::string a = APEX::clientKey(), b = APEX::clientKey();
  EXPECT_EQ(a.size(), 10u);
  EXPECT_NE(a, b);
}

TEST(DeviceInfoSafeString, Cleaning) {
  EXPECT_EQ(APEX::getSafeString(ns::Value("a;b(c)d")), "abcd");
  EXPECT_EQ(APEX::getSafeString(ns::Value("")), "");
  EXPECT_EQ(APEX::getSafeString(ns::Value()), "");
  EXPECT_EQ(APEX::getSafeString(ns::Value(42)), "");
  EXPECT_EQ(APEX::currentVersion(), "15.5.7");
}

}  // namespace
