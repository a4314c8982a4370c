/*
 * Checks what SDevice reports about identifiers, network kind, addresses and hardware when the
 * device around it is simulated. Tests install a changed device profile, set network flags through
 * the World fixture or replace the interface list, then call the static getters, which read these
 * settings at the time of the call. The device id is the exception: once chosen it is kept in the
 * keychain and wins over later profile changes, so that test clears the keychain between its
 * cases.
 */
#include <gtest/gtest.h>

#include "gamesdk/SDevice.h"
#include "gamesdk/SDataCenter.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/net/NetworkReachability.h"
#include "platform/security/Keychain.h"
#include "tests/gamesdk/server_road_helpers.h"

namespace {

// The advertising and vendor ids differ, so a returned value shows which source was used.
constexpr const char* kAdId = "11111111-2222-3333-4444-555555555555";
constexpr const char* kVendorId = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";

class DeviceTest : public ::testing::Test {
 protected:
  roadtest::World world;
  // Starts from a fresh test profile on each call, so changes do not add up: a second call drops
  // what the first one changed unless it sets it again.
  void setProfile(const std::function<void(dev::DeviceProfile&)>& change) {
    auto p = roadtest::testProfile();
    change(p);
    dev::DeviceProfile::setCurrent(p);
  }
};

// Accepts 36 characters with dashes at positions 8, 13, 18 and 23 and upper-case hexadecimal
// digits elsewhere. isxdigit also accepts a to f, hence the extra islower test.
bool isUpperUuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i])) || std::islower(s[i]))
      return false;
  }
  return true;
}

TEST_F(DeviceTest, DeviceIdSourcesAndItsKeychainItem) {
  // The advertising id is used only if tracking is on and the id is not all zeros; next comes the
  // vendor id, and with neither a random one is made.
  struct Case {
    const char* name;
    bool tracking;
    std::optional<std::string> adId;
    std::optional<std::string> vendorId;
    std::optional<std::string> expected;  // nullopt: a random UUID
  } cases[] = {
      {"advertising id", true, kAdId, kVendorId, kAdId},
      {"tracking off", false, kAdId, kVendorId, kVendorId},
      {"all-zero advertising id", true, "00000000-0000-0000-0000-000000000000", kVendorId, kVendorId},
      {"no vendor id either", false, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    world.homes.reinstall();
    sec::KeychainQuery all;
    all.itemClass = sec::ItemClass::genericPassword;
    // The query names just the item class, so the id stored by the previous case is removed too.
    // If it stayed, getIDFA would return it and the case would not test its own sources.
    sec::Keychain::shared().remove(all);
    setProfile([&](dev::DeviceProfile& p) {
      p.advertisingTrackingEnabled = c.tracking;
      p.advertisingIdentifier = c.adId;
      p.identifierForVendor = c.vendorId;
    });
    std::string first = SDevice::getIDFA();
    if (c.expected)
      EXPECT_EQ(first, *c.expected) << c.name;
    else
      EXPECT_TRUE(isUpperUuid(first)) << first;
    // For the random case this is the check that ties the stored item to the returned id, since
    // only the form of that id is known beforehand.
    EXPECT_EQ(SDevice::retrieveDeviceIDFromKeychain(), first) << c.name;
    // Later calls read the item, even once the device reports other ids.
    setProfile([](dev::DeviceProfile& p) { p.advertisingIdentifier = "99999999-2222-3333-4444-555555555555"; });
    EXPECT_EQ(SDevice::getIDFA(), first) << c.name;
  }
  EXPECT_EQ(SDevice::keychainService(), "com.mtarnel.vezover2");
}

TEST_F(DeviceTest, VendorIdFallsBackToANewRandomIdEachCall) {
  EXPECT_EQ(SDevice::getIDFV(), kVendorId);
  // An empty vendor id counts as missing. The replacement is not stored, unlike the one from
  // getIDFA, so two calls give different ids.
  setProfile([](dev::DeviceProfile& p) { p.identifierForVendor = ""; });
  std::string a = SDevice::getIDFV(), b = SDevice::getIDFV();
  EXPECT_TRUE(isUpperUuid(a));
  EXPECT_NE(a, b);
}

TEST_F(DeviceTest, NetworkKind) {
  using namespace sc;
  const std::uint32_t cell = kReachabilityFlagsReachable | kReachabilityFlagsIsWWAN;
  // When a radio technology is given, its name decides between 4g, 3g and 2g. With an empty one
  // the flags decide: connection required gives "WWAN", but adding on-demand turns that into
  // "wifi". In the two rows for version 6.1 a transient cellular connection reads as "3g", or as
  // "2g" if a connection is also required.
  struct Case {
    std::uint32_t flags;
    std::string radio, version, expected;
  } cases[] = {
      {kReachabilityFlagsReachable, "", "14.2", "wifi"},
      {0, "", "14.2", "wifi"},  // no route at all still reads as "wifi"
      {cell, "CTRadioAccessTechnologyLTE", "12.1", "4g"},
      {cell, "CTRadioAccessTechnologyWCDMA", "12.1", "3g"},
      {cell, "CTRadioAccessTechnologyEdge", "12.1", "2g"},
      {cell, "CTRadioAccessTechnologyGPRS", "12.1", "2g"},
      {cell, "", "12.1", "wifi"},
      {cell | kReachabilityFlagsConnectionRequired, "", "12.1", "WWAN"},
      {kReachabilityFlagsConnectionRequired, "", "12.1", "WWAN"},
      {kReachabilityFlagsConnectionRequired | kReachabilityFlagsConnectionOnDemand, "", "12.1", "wifi"},
      {cell | kReachabilityFlagsTransientConnection | kReachabilityFlagsConnectionRequired, "", "6.1", "2g"},
      {cell | kReachabilityFlagsTransientConnection, "", "6.1", "3g"},
  };
  for (const auto& c : cases) {
    // Radio and version are set again for each row, because every setProfile call starts over from
    // the test profile.
    setProfile([&](dev::DeviceProfile& p) {
      p.radioAccessTechnology = c.radio;
      p.systemVersion = c.version;
    });
    world.setNetworkFlags(c.flags);
    EXPECT_EQ(SDevice::getNetWorkType(), c.expected) << c.flags << " " << c.radio << " " << c.version;
  }
}

TEST_F(DeviceTest, InterfaceAndHardwareValues) {
  EXPECT_EQ(SDevice::getIPAddress(), "192.168.1.23") << "the last IPv4 address wins";
  EXPECT_EQ(SDevice::getMacAddress(), "02:1A:2B:3C:4D:5E");
  EXPECT_EQ(SDevice::getDeviceCode(), "iPhone12,1");
  EXPECT_EQ(SDevice::getCarrierName(), "中国联通");
  EXPECT_EQ(SDevice::getDevice(), "iPhone");

  dev::NetworkInterface eth;
  // This interface has an IPv4 address and still yields an empty result below, so having an
  // address is not enough: the interface name matters as well.
  eth.name = "eth1";
  eth.ipv4Addresses = {"10.1.1.1"};
  dev::NetworkInterfaces::setFixedList(std::vector<dev::NetworkInterface>{eth});
  setProfile([](dev::DeviceProfile& p) {
    // Without a carrier the name is an empty optional, not an empty string.
    p.carrier.reset();
    p.userInterfaceIdiom = dev::UserInterfaceIdiom::Pad;
  });
  EXPECT_EQ(SDevice::getIPAddress(), "");
  EXPECT_EQ(SDevice::getMacAddress(), "");
  EXPECT_FALSE(SDevice::getCarrierName());
  EXPECT_EQ(SDevice::getDevice(), "iPad");
}

}  // namespace
