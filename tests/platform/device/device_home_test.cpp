/*
 * Checks how simulated storage is split between a device and the apps installed on it. The device
 * home holds the keychain and pasteboard folders and stays in place, while each install gets an
 * app home of its own. The tests change the process-wide current homes through a TestHomes object
 * and read them back through the static accessors.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/device/DeviceHome.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/security/Keychain.h"
#include "testing/TestHomes.h"

namespace {

namespace fs = std::filesystem;

// Masks off the file type bits, leaving permissions and the setuid, setgid and sticky bits. A
// failed stat gives 0, which can't match the 0700 expected below.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(DeviceHome, FoldersAreMadeOnDemandAndPrivate) {
  h5test::TestHomes homes;
  auto device = dev::DeviceHome::current();
  EXPECT_EQ(device, homes.device());
  for (const std::string& folder : {device->keychainFolder(), device->pasteboardFolder()}) {
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_EQ(modeOf(folder), 0700u) << folder;
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(device->root()));
  }
}

TEST(TestHomes, ReinstallKeepsTheDeviceAndEmptiesTheApp) {
  // Declared outside the block so the path can still be checked once the destructor of homes has
  // run.
  std::string root;
  {
    h5test::TestHomes homes;
    root = homes.root();
    auto& fm = ns::FileManager::defaultManager();
    auto first = ns::AppHome::current();
    // One file goes into the app's documents and one into the device's keychain folder; only the
    // second may outlive the reinstall.
    ASSERT_TRUE(fm.createFileAtPath(first->documents() + "/f", ns::dataFromString("1")));
    ASSERT_TRUE(
        fm.createFileAtPath(homes.device()->keychainFolder() + "/k", ns::dataFromString("2")));

    auto second = homes.reinstall();
    EXPECT_EQ(ns::AppHome::current(), second);
    EXPECT_NE(second->root(), first->root());
    EXPECT_FALSE(fm.fileExistsAtPath(first->root()));
    EXPECT_FALSE(fm.fileExistsAtPath(second->documents() + "/f"));
    EXPECT_TRUE(fm.fileExistsAtPath(dev::DeviceHome::current()->keychainFolder() + "/k"));

    auto other = homes.secondApp();
    EXPECT_EQ(ns::AppHome::current(), second);  // not switched until asked
    homes.use(other);
    EXPECT_EQ(ns::homeDirectory(), other->root());
    EXPECT_EQ(dev::DeviceHome::current(), homes.device());
  }
  EXPECT_FALSE(fs::exists(root));
}

TEST(TestHomes, KeychainItemsSurviveAReinstall) {
  h5test::TestHomes homes;
  sec::Keychain::setUpShared("", "TEAM.com.example.game");
  sec::KeychainAttributes item;
  item.itemClass = sec::ItemClass::genericPassword;
  item.service = std::string("com.example.game");
  item.account = "device-id";
  item.valueData = ns::dataFromString("36-char-id");
  ASSERT_EQ(sec::Keychain::shared().add(item), sec::errSecSuccess);

  // The keychain is not set up again after this, so the query must find the item through the same
  // shared setup.
  homes.reinstall();
  sec::KeychainQuery query;
  query.itemClass = sec::ItemClass::genericPassword;
  query.account = "device-id";
  query.returnData = true;
  std::vector<sec::KeychainAttributes> found;
  ASSERT_EQ(sec::Keychain::shared().copyMatching(query, &found), sec::errSecSuccess);
  EXPECT_EQ(ns::stringFromData(found.at(0).valueData.value()), "36-char-id");
  // rfind with position 0 matches only at the start, so 0 means the keychain file path begins with
  // the device root.
  EXPECT_EQ(sec::Keychain::shared().filePath().rfind(homes.device()->root(), 0), 0u);
  sec::Keychain::setUpShared("");
}

}  // namespace
