/*
 * Checks the simulated phone that device queries read: a process-wide current profile, and network
 * interfaces looked up by name. A name first passes through the profile's interfaceNames map, then
 * is searched in the host's interfaces or in a fixed list that replaces them. Both the profile and
 * the list are shared state, so a test that sets them affects later lookups until they are reset.
 */
#include <gtest/gtest.h>
#include <net/if.h>

#include <set>

#include "platform/device/DeviceProfile.h"
#include "platform/device/NetworkInterfaces.h"
#include "testing/TestHomes.h"

namespace {

using dev::DeviceProfile;
using dev::NetworkInterface;
using dev::NetworkInterfaces;

TEST(DeviceProfile, DefaultsDescribeAFixedPhone) {
  auto profile = DeviceProfile::current();
  EXPECT_EQ(profile->modelCode, "iPhone10,3");
  EXPECT_EQ(profile->systemName, "iOS");
  EXPECT_EQ(profile->systemVersion, "13.3");
  EXPECT_EQ(profile->preferredLanguages, std::vector<std::string>{"zh-Hans-CN"});
  EXPECT_EQ(profile->screenWidth, 375);
  EXPECT_EQ(profile->screenHeight, 812);
  EXPECT_EQ(profile->screenScale, 3);
  EXPECT_EQ(profile->timeZoneDescription(), "Asia/Shanghai (GMT+8) offset 28800");
  ASSERT_TRUE(profile->carrier);
  EXPECT_EQ(profile->carrier->mobileCountryCode, "460");
  ASSERT_TRUE(profile->advertisingIdentifier);
  EXPECT_EQ(profile->advertisingIdentifier->size(), 36u);
  EXPECT_TRUE(profile->advertisingTrackingEnabled);
  EXPECT_TRUE(profile->interfaceNames.empty());
}

TEST(DeviceProfile, OverridesAreSeenUntilReset) {
  h5test::TestHomes homes;
  // Keeps its own hold on the default profile, so the later check shows that setCurrent swaps the
  // profile instead of editing it in place.
  auto before = DeviceProfile::current();
  DeviceProfile changed;
  changed.modelCode = "iPhone12,1";
  changed.advertisingIdentifier = "00000000-0000-0000-0000-000000000000";
  changed.advertisingTrackingEnabled = false;
  changed.carrier.reset();
  changed.identifierForVendor.reset();
  DeviceProfile::setCurrent(changed);

  auto now = DeviceProfile::current();
  EXPECT_EQ(now->modelCode, "iPhone12,1");
  EXPECT_FALSE(now->carrier);
  EXPECT_FALSE(now->identifierForVendor);
  // A profile taken before keeps its values: readers never see a half-changed profile.
  EXPECT_EQ(before->modelCode, "iPhone10,3");

  DeviceProfile::resetCurrent();
  EXPECT_EQ(DeviceProfile::current()->modelCode, "iPhone10,3");
  EXPECT_TRUE(DeviceProfile::current()->carrier);
}

// Whole hours print without minutes and a zero offset prints as bare GMT. For example, -12600
// seconds is 210 minutes west, giving GMT-3:30, and 20700 is 345 minutes east, giving GMT+5:45.
// The raw seconds always follow the bracketed part.
TEST(DeviceProfile, TimeZoneDescription) {
  struct Case {
    std::string name;
    int offset;
    std::string text;
  } cases[] = {
      {"Asia/Shanghai", 28800, "Asia/Shanghai (GMT+8) offset 28800"},
      {"UTC", 0, "UTC (GMT) offset 0"},
      {"Asia/Kolkata", 19800, "Asia/Kolkata (GMT+5:30) offset 19800"},
      {"America/St_Johns", -12600, "America/St_Johns (GMT-3:30) offset -12600"},
      {"Asia/Kathmandu", 20700, "Asia/Kathmandu (GMT+5:45) offset 20700"},
      {"Pacific/Chatham", 45900, "Pacific/Chatham (GMT+12:45) offset 45900"},
      {"America/Los_Angeles", -28800, "America/Los_Angeles (GMT-8) offset -28800"},
  };
  for (const auto& c : cases) {
    DeviceProfile profile;
    profile.timeZoneName = c.name;
    profile.timeZoneOffsetSeconds = c.offset;
    EXPECT_EQ(profile.timeZoneDescription(), c.text);
  }
}

TEST(DeviceProfile, UptimeSource) {
  DeviceProfile profile;
  double first = profile.uptime();
  EXPECT_GT(first, 0);
  // Two reads may fall on the same clock tick, so equal values are accepted but a decrease is not.
  EXPECT_GE(profile.uptime(), first);
  // Once a source function is set, its value is returned unchanged.
  profile.systemUptime = [] { return 1234.5; };
  EXPECT_EQ(profile.uptime(), 1234.5);
}

TEST(NetworkInterfaces, RealEnumerationFindsLoopback) {
  auto all = NetworkInterfaces::all();
  std::set<std::string> names;
  // insert reports false in second for a name already present, so this requires one entry per
  // interface, however many addresses it has.
  for (const auto& entry : all) EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
  auto loopback = NetworkInterfaces::named("lo");
  // Stops the test here if nothing was found, since the lines below dereference the result.
  ASSERT_TRUE(loopback);
  EXPECT_TRUE(loopback->flags & IFF_LOOPBACK);
  EXPECT_TRUE(loopback->flags & IFF_UP);
  EXPECT_EQ(loopback->ipv4Addresses.front(), "127.0.0.1");
}

TEST(NetworkInterfaces, DeviceNamesMapThroughTheProfile) {
  h5test::TestHomes homes;
  // No host interface is called "en0" here: the device lookup gives nothing, as it should.
  EXPECT_FALSE(NetworkInterfaces::named("en0"));
  EXPECT_EQ(NetworkInterfaces::ipv4AddressOf("en0"), "");

  DeviceProfile profile;
  // The key is the name the device code asks for and the value is the host's name, so a lookup of
  // en0 reads lo and returns 127.0.0.1.
  profile.interfaceNames["en0"] = "lo";
  DeviceProfile::setCurrent(profile);
  EXPECT_EQ(NetworkInterfaces::ipv4AddressOf("en0"), "127.0.0.1");
}

TEST(NetworkInterfaces, FixedListAndMacText) {
  h5test::TestHomes homes;
  // The second entry has no addresses and no hardware bytes, to cover the empty results below.
  NetworkInterfaces::setFixedList(std::vector<NetworkInterface>{
      {"wlan0", IFF_UP, {"192.168.1.20", "10.0.0.2"}, {"fe80::1"}, {0x0a, 0x1b, 0, 0xff, 0x42, 7}},
      {"tun0", IFF_UP, {}, {}, {}},
  });
  DeviceProfile profile;
  profile.interfaceNames["en0"] = "wlan0";
  DeviceProfile::setCurrent(profile);

  EXPECT_EQ(NetworkInterfaces::all().size(), 2u);
  // The list replaces the host's interfaces instead of adding to them, so even loopback is gone.
  EXPECT_FALSE(NetworkInterfaces::named("lo"));
  // With several IPv4 addresses, the first one listed is the answer.
  EXPECT_EQ(NetworkInterfaces::ipv4AddressOf("en0"), "192.168.1.20");
  // Each byte becomes two uppercase hex digits, so 0 prints as 00 and 7 as 07.
  EXPECT_EQ(NetworkInterfaces::named("en0")->macAddress(), "0A:1B:00:FF:42:07");
  // tun0 has no entry in interfaceNames, so it is looked up under its own name.
  EXPECT_EQ(NetworkInterfaces::named("tun0")->macAddress(), "");
  EXPECT_EQ(NetworkInterfaces::ipv4AddressOf("tun0"), "");

  // Passing nullopt returns lookups to the host's real interfaces, whereas an empty vector would
  // still be a list.
  NetworkInterfaces::setFixedList(std::nullopt);
  EXPECT_TRUE(NetworkInterfaces::named("lo"));
}

}  // namespace
