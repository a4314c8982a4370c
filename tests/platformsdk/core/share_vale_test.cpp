/*
 * Checks the SDK's shared state object: where it finds its configuration and what it keeps across
 * a restart. Tests write property lists into a bundle folder of their own, make it the main bundle
 * and then ask the shared instance. Since that instance keeps what it has found, a test that needs
 * a fresh reading drops it first. The session tests also reset the standard defaults, so that
 * values must come back from storage and not from memory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/uikit/NSString+URLEncode.h"
#include "testing/TestHomes.h"

namespace {

namespace fs = std::filesystem;
using ns::Value;

// Each test begins and ends without a shared instance, so nothing read from one test's bundle is
// seen by the next.
class ShareValeTest : public ::testing::Test {
 protected:
  ShareValeTest() { ShareVale::distroyInstance(); }
  ~ShareValeTest() override {
    ShareVale::distroyInstance();
    ns::Bundle::setMainBundlePath("");
  }

  // A bundle folder of this test, with "TQ.plist" when given.
  std::string makeBundle(const std::string& name, const Value& tqPlist, const Value& info = {}) {
    // The name must differ between bundles of one test, or files left by an earlier call would
    // still be in the folder.
    std::string path = homes.root() + "/" + name + ".app";
    fs::create_directories(path);
    // A nil list writes no file at all, which is how a test gets a bundle without configuration.
    if (!tqPlist.isNil()) {
      EXPECT_TRUE(ns::PropertyList::writeToFile(tqPlist, path + "/TQ.plist", true));
    }
    if (!info.isNil()) {
      EXPECT_TRUE(ns::PropertyList::writeToFile(info, path + "/Info.plist", true));
    }
    ns::Bundle::setMainBundlePath(path);
    return path;
  }

  // A new process on the same app home: the shared state and the defaults are read afresh.
  static void restart() {
    // Both steps are needed: the first drops the values held by the shared instance, the second
    // those held by the loaded defaults.
    ShareVale::distroyInstance();
    ns::UserDefaults::resetStandardUserDefaults();
  }

  // As a member it is built before the constructor's body and destroyed after the destructor's, so
  // the app home exists while the shared state is being dropped.
  h5test::TestHomes homes;
};

// Reads the real resource folder, so a change to the identifiers in its lists has to be matched
// here.
TEST_F(ShareValeTest, ConfigurationFromTheShippedBundle) {
  ns::Bundle::setMainBundlePath(H5_RESOURCES_DIR);
  auto s = ShareVale::sharedInstance();
  EXPECT_EQ(s->gameID(), "1042");
  EXPECT_EQ(s->appID(), "2001");
  EXPECT_EQ(s->appKey(), "tq-test-appkey-7f3a");
  // No channel folder, no Info.plist channel: "TAVIK_AGENT" without its space and newline.
  EXPECT_EQ(s->chanelid(), "10086");
  EXPECT_EQ(s->phoneType(), "3");
  EXPECT_EQ(s->version(), dev::DeviceProfile::current()->systemVersion);
  EXPECT_EQ(s->getTQPlist()["TAVIK_GAMEID"], Value("1042"));
}

// The order is the channel folder's entry, then "channel" in Info.plist, then "TAVIK_AGENT" in
// TQ.plist with its blanks trimmed, so " 77 \n" gives "77". A source that is empty or of the wrong
// type is passed over and doesn't end the search.
TEST_F(ShareValeTest, ChannelPrecedence) {
  Value tq(ns::Dictionary{{"TAVIK_AGENT", " 77 \n"}});
  struct Case {
    const char* what;
    Value info;
    const char* folderEntry;  // nullptr: no folder; "": a plain file at the folder's path
    const char* channel;
  } cases[] = {
      {"folder entry first", Value(ns::Dictionary{{"channel", "info"}}), "c42", "c42"},
      {"Info.plist next", Value(ns::Dictionary{{"channel", "info"}}), nullptr, "info"},
      {"empty Info.plist channel falls through", Value(ns::Dictionary{{"channel", ""}}), nullptr,
       "77"},
      {"a plain file lists nothing", Value(), "", "77"},
      {"a channel that is not text counts as absent", Value(ns::Dictionary{{"channel", 5}}),
       nullptr, "77"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A numbered folder for each row, "b0.app" to "b4.app", keeps the first row's channel folder
    // out of the later rows.
    std::string path = makeBundle("b" + std::to_string(n++), tq, c.info);
    if (c.folderEntry && *c.folderEntry) {
      fs::create_directories(path + "/TQAppInfo/Channel/" + c.folderEntry);
      // A second entry makes the choice visible: "c42" must win over "zz-later".
      fs::create_directories(path + "/TQAppInfo/Channel/zz-later");
    } else if (c.folderEntry) {
      fs::create_directories(path + "/TQAppInfo");
      std::ofstream(path + "/TQAppInfo/Channel") << "x";
    }
    // Without this the second row would still be asking the instance that had answered "c42".
    ShareVale::distroyInstance();
    EXPECT_EQ(ShareVale::sharedInstance()->chanelid(), c.channel) << c.what;
  }
}

// A failed lookup is not remembered, but a successful one is. The same instance is used
// throughout: it finds no game, then "9" once the list exists, and stays at "9" after the list
// says "10".
TEST_F(ShareValeTest, MissingConfigurationIsLookedUpAgain) {
  std::string path = makeBundle("empty", Value());
  auto s = ShareVale::sharedInstance();
  EXPECT_TRUE(s->getTQPlist().isNil());
  EXPECT_FALSE(s->gameID());
  EXPECT_FALSE(s->appID());
  EXPECT_FALSE(s->appKey());
  EXPECT_FALSE(s->chanelid());
  ASSERT_TRUE(ns::PropertyList::writeToFile(
      Value(ns::Dictionary{{"TAVIK_GAMEID", "9"}, {"TAVIK_APPID", 3}}), path + "/TQ.plist", true));
  EXPECT_EQ(s->gameID(), "9");
  EXPECT_EQ(s->appID(), "3") << "an integer typed into the list is kept as its text";
  // Once found, the value is kept.
  ASSERT_TRUE(ns::PropertyList::writeToFile(Value(ns::Dictionary{{"TAVIK_GAMEID", "10"}}),
                                            path + "/TQ.plist", true));
  EXPECT_EQ(s->gameID(), "9");
}

// With tracking off the identifier is the one from createUUID, which must return the same text
// when called again for the comparison to hold. The choice is made at the first call, so turning
// tracking on changes nothing until the instance is replaced.
TEST_F(ShareValeTest, AdvertisingOrDeviceIdentifier) {
  dev::DeviceProfile profile;
  profile.advertisingTrackingEnabled = false;
  dev::DeviceProfile::setCurrent(profile);
  auto s = ShareVale::sharedInstance();
  std::string id = s->idfaStr();
  EXPECT_EQ(id, URLEncode::createUUID());
  // 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(id.size(), 36u);
  profile.advertisingTrackingEnabled = true;
  dev::DeviceProfile::setCurrent(profile);
  EXPECT_EQ(s->idfaStr(), id) << "decided once for the process";

  restart();
  EXPECT_EQ(ShareVale::sharedInstance()->idfaStr(), *profile.advertisingIdentifier);
}

TEST_F(ShareValeTest, SessionSurvivesARestart) {
  makeBundle("app", Value());
  auto s = ShareVale::sharedInstance();
  EXPECT_EQ(s->loginStyle(), 0u);
  EXPECT_FALSE(s->isNotAutoLogin());
  s->setLoginStyle(1);
  s->setUserName(Value("player1"));
  s->setPassWord(Value("secret"));
  s->setSid(Value(4242));  // a number from a reply stays a number
  s->setIsRz(Value("1"));
  s->setSubUserName(Value("小号1"));
  s->setNoticeId(Value("n7"));
  s->setLoginToken(Value("tk"));
  s->setIsNotAutoLogin(true);
  // These four are plain fields set directly, unlike the setters above, and nothing stores them.
  s->isHideSuspend = true;
  s->iosWapBoxUrl = Value("http://box");
  s->xiaohao_id = Value(5);
  s->xiaohao_nickName = Value("nick");

  restart();
  auto after = ShareVale::sharedInstance();
  // Makes sure the values below are read by a new object and not by the one that was filled.
  EXPECT_NE(after, s);
  EXPECT_EQ(after->loginStyle(), 1u);
  EXPECT_EQ(after->userName(), Value("player1"));
  EXPECT_EQ(after->passWord(), Value("secret"));
  EXPECT_EQ(after->sid(), Value(4242));
  EXPECT_EQ(after->isRz(), Value("1"));
  EXPECT_EQ(after->subUserName(), Value("小号1"));
  EXPECT_EQ(after->noticeId(), Value("n7"));
  EXPECT_EQ(after->loginToken(), Value("tk"));
  EXPECT_TRUE(after->isNotAutoLogin());
  // In-memory values end with the process.
  EXPECT_FALSE(after->isHideSuspend);
  EXPECT_TRUE(after->iosWapBoxUrl.isNil());
  EXPECT_TRUE(after->xiaohao_id.isNil());
  EXPECT_TRUE(after->xiaohao_nickName.isNil());

  // Stored under the "TQ_" keys of the standard defaults.
  auto defaults = ns::UserDefaults::standardUserDefaults();
  // The key names are spelled out because they are a stored format: renaming one would lose the
  // session saved by an earlier run.
  EXPECT_EQ(defaults->objectForKey("TQ_username"), Value("player1"));
  EXPECT_EQ(defaults->objectForKey("TQ_LoginStyle").intValue(), 1);
  EXPECT_EQ(defaults->objectForKey("TQ_pwd"), Value("secret"));
  EXPECT_EQ(defaults->objectForKey("TQ_isNotAutoLogin"), Value(true));

  // A logout keeps the password; nil removes a value.
  after->setLoginStyle(2);
  after->setUserName(Value(""));
  after->setLoginToken(Value());
  restart();
  auto third = ShareVale::sharedInstance();
  EXPECT_EQ(third->loginStyle(), 2u);
  EXPECT_EQ(third->userName(), Value(""));
  // Never set again after the first run, so it has now come through two restarts.
  EXPECT_EQ(third->passWord(), Value("secret"));
  EXPECT_TRUE(third->loginToken().isNil());
}

}  // namespace
