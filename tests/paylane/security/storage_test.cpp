/*
 * Checks what the security library stores on the device and the helpers it stores it with:
 * enciphered strings, keychain items, the device id, switches and the app list sent by the server,
 * gateway selection, and the two base64 codecs. Most storage tests follow one path: save through
 * the production class, drop the copy in memory or reinstall the app, then load again, so that the
 * value can only have come from the keychain. Settings and environment mode are held by classes
 * and not by objects, which is why the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "paylane/security/ASSCommonUtils.h"
#include "paylane/security/ASSSecurityBase64Codec.h"
#include "paylane/security/ASSSettingModel.h"
#include "paylane/security/ASSStorageAccesser.h"
#include "paylane/security/PlnSecXCryptoBase64Codec.h"
#include "paylane/security/PlnSecXLocalStorage.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Gzip.h"
#include "platform/security/Keychain.h"
#include "testing/TestHomes.h"

namespace {

// Must equal the service name PlnSecXLocalStorage saves under, because KeychainSavesAndErrors uses
// it to query the keychain directly.
constexpr const char* kService = "mwd.wrbsne.yenkdhu.ngdoraycunns.X6pgmf-dflnmfylv";

class StorageTest : public ::testing::Test {
 protected:
  // The settings outlive a single test, so each test starts from the defaults and from environment
  // mode 0.
  void SetUp() override {
    ASSSettingModel::clearSetting();
    ASSApplistModel::clearSetting();
    ASSCommon::setupEnvironmentMode(0);
  }
  void TearDown() override { ASSSettingModel::clearSetting(); }

  // Reads the keychain's backing file as raw bytes, going round the keychain interface, to show
  // what is really on disk.
  static std::string keychainFileText() {
    std::ifstream in(sec::Keychain::shared().filePath(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // Takes text that is already enciphered and replaces the whole file, so a second call in one
  // test leaves only the later content.
  static void writeLegacyFile(const std::string& content) {
    std::ofstream(ns::AppHome::current()->documents() + "/SecureSdkPrivateStore.store") << content;
  }

  h5test::TestHomes homes_;
};

TEST_F(StorageTest, StoredStringsKnownAnswerAndRoundTrips) {
  // AES-128-CBC, zero IV, PKCS#7, standard base64.
  EXPECT_EQ(ASSCommonUtils::encryptWithAESandBASE64(std::string("abc")), "pxun5GvvvEZe0ru/7HjJFA==");
  EXPECT_EQ(ASSCommonUtils::decryptStringWithBASE64andAES(std::string("pxun5GvvvEZe0ru/7HjJFA==")),
            "abc");
  // The lengths exercise the padding: 16 bytes fill a block exactly and gain a whole extra one,
  // giving 32, while 1000 bytes grow by 8 to 1008. The Chinese text covers bytes outside ASCII.
  for (const std::string& plain : std::vector<std::string>{"x", "exactly16bytes!!", "系统繁忙，请稍后再试", std::string(1000, 'z')}) {
    auto cipher = ASSCommonUtils::encryptWithAESandBASE64(plain);
    ASSERT_TRUE(cipher) << plain;
    EXPECT_EQ(ASSCommonUtils::decryptStringWithBASE64andAES(cipher), plain);
  }
  // Empty input is refused like absent input; it does not become a block of pure padding.
  EXPECT_FALSE(ASSCommonUtils::encryptWithAESandBASE64(std::string()));
  EXPECT_FALSE(ASSCommonUtils::encryptWithAESandBASE64(std::nullopt));
  // Not base64, missing padding, a cipher text with bad padding.
  for (const char* bad : {"%%%", "pxun5GvvvEZe0ru/7HjJFA", "AAAAAAAAAAAAAAAAAAAAAA==", ""}) {
    // The second text is the known answer above without its "==", so the padding is required here.
    EXPECT_FALSE(ASSCommonUtils::decryptStringWithBASE64andAES(std::string(bad))) << bad;
  }
}

TEST_F(StorageTest, KeychainHoldsNothingReadable) {
  auto model = std::make_shared<ASSStorageModel>();
  model->pldid = "PLDID-SECRET";
  model->localToken = "TOKEN-SECRET";
  model->staticInfoHash = "HASH-SECRET";
  model->timeStamp = "1700000000";
  ASSStorageAccesser::saveStorageModel(model);
  ASSStorageAccesser::saveTrustData(std::string("TRUST-SECRET"));
  ASSStorageAccesser::saveCurrentLoginTime(std::string("1700000000.000000"));

  const std::string file = keychainFileText();
  // Without this check the searches below would also pass on a file that is missing or empty.
  ASSERT_FALSE(file.empty());
  // "SECRET" is the common ending of four saved values, so one search covers them all. The member
  // names are searched for as well, because the structure of the model must be hidden along with
  // its contents.
  for (const char* secret : {"SECRET", "pldid", "statichash", "1700000000"}) {
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;
  }

  // Loading everything back shows that the values were enciphered and not simply dropped.
  auto loaded = ASSStorageAccesser::loadStorageModelFromKeychain();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->pldid, "PLDID-SECRET");
  EXPECT_EQ(loaded->localToken, "TOKEN-SECRET");
  EXPECT_EQ(loaded->staticInfoHash, "HASH-SECRET");
  EXPECT_EQ(loaded->timeStamp, "1700000000");
  EXPECT_EQ(ASSStorageAccesser::loadTrustData(), "TRUST-SECRET");
  EXPECT_EQ(ASSStorageAccesser::loadLastLoginTime(), "1700000000.000000");
}

TEST_F(StorageTest, ForeignModelMembersThatAreNotStringsAreAbsent) {
  // Writes the JSON straight into the item the model is loaded from, which allows contents that
  // saveStorageModel would not produce. The stored names differ from the members: statichash fills
  // staticInfoHash and token fills localToken.
  ASSStorageAccesser::saveEnciphered("com.paylane.securesdk.storage",
                                     std::string(R"({"pldid":12,"statichash":null,"token":"T"})"));
  auto model = ASSStorageAccesser::loadStorageModelFromKeychain();
  ASSERT_TRUE(model);
  EXPECT_FALSE(model->pldid);
  EXPECT_FALSE(model->staticInfoHash);
  // One unusable member does not spoil the rest: the number and the null are dropped while the
  // string beside them is kept.
  EXPECT_EQ(model->localToken, "T");
  EXPECT_FALSE(model->timeStamp);

  ASSStorageAccesser::saveEnciphered("com.paylane.securesdk.storage", std::string("not json"));
  model = ASSStorageAccesser::loadStorageModelFromKeychain();
  // An item that exists but does not parse gives a model without members. A null model is kept for
  // the case where no item exists, as FreshInstallAndRandomId checks.
  ASSERT_TRUE(model);
  EXPECT_FALSE(model->pldid);

  // A reply whose members are not strings gives no token either.
  auto fromReply = ASSStorageModel::storageModelWithResponse(
      ns::Dictionary{{"pldid", 5}, {"token", "tk"}, {"time", ns::Array{}}}, "h");
  EXPECT_FALSE(fromReply->pldid);
  EXPECT_EQ(fromReply->localToken, "tk");
  EXPECT_FALSE(fromReply->timeStamp);
}

TEST_F(StorageTest, FreshInstallAndRandomId) {
  EXPECT_FALSE(ASSStorageAccesser::loadStorageModelFromKeychain());
  EXPECT_FALSE(ASSStorageAccesser::loadPreviousPldid());
  EXPECT_FALSE(ASSStorageAccesser::loadLastLoginTime());

  const std::string id = ASSStorageAccesser::getRandomizedID();
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[8], '-');
  // The id has the 36 character UUID form with its hex letters in upper case. A change of case
  // would make a different id for whoever compares it as text.
  EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos);
  EXPECT_EQ(ASSStorageAccesser::getRandomizedID(), id);
  homes_.reinstall();  // the keychain stays with the device
  // The app's files are gone after the reinstall, so the same id can only come from the keychain.
  EXPECT_EQ(ASSStorageAccesser::getRandomizedID(), id);
}

TEST_F(StorageTest, LegacyFileIdIsTakenOverOnce) {
  writeLegacyFile("e9UerTjKxUt3IXTWZXlnbhoAw-QOrtkMECcQVGq89Xg=");  // {"pldidc":"OLD-IC4"}
  // An id in the old file wins over making a new one, and this call also copies it to the
  // keychain. The checks after the reinstall depend on that copy.
  EXPECT_EQ(ASSStorageAccesser::getRandomizedID(), "OLD-IC4");
  homes_.reinstall();  // file gone, keychain item stays
  EXPECT_EQ(ASSStorageAccesser::loadPldidc(), "OLD-IC4");
  EXPECT_EQ(ASSStorageAccesser::getRandomizedID(), "OLD-IC4");
}

TEST_F(StorageTest, EmptyLegacyIdIsGivenButNotStored) {
  writeLegacyFile("rrt1Dkb-3EqkSx6mWYBVBg==");  // {"pldidc":""}
  EXPECT_EQ(ASSStorageAccesser::getRandomizedID(), "");
  EXPECT_FALSE(ASSStorageAccesser::loadPldidc());
  writeLegacyFile("garbage!");
  // The call before stored nothing, so the file is consulted again. Text that cannot be read
  // counts as no id, and a new one of 36 characters is made.
  EXPECT_EQ(ASSStorageAccesser::getRandomizedID().size(), 36u);
}

TEST_F(StorageTest, PreviousPldidFromSharedItem) {
  PlnSecXKCStore::setPassword("Qbt1KcMpzNeEo2xB_gXwRb34wi5eeQFKDc0PlYJy1mI", "sec_sdk_shared",
                              "password");
  // This item has no base64 padding: 43 characters for 32 bytes. It is accepted all the same.
  EXPECT_EQ(ASSStorageAccesser::loadPreviousPldid(), "PREV-1");
  // {"pldid":{"value":42}}: a number is not a token id.
  PlnSecXKCStore::setPassword("Qbt4VnPgpScVx1uU_dCkGs_Crko4LWneyhT93_lMHHW=", "sec_sdk_shared",
                              "password");
  EXPECT_FALSE(ASSStorageAccesser::loadPreviousPldid());
  // "+" and "/" do not belong to the web-safe alphabet used by the two items above.
  PlnSecXKCStore::setPassword("bad+/text", "sec_sdk_shared", "password");
  EXPECT_FALSE(ASSStorageAccesser::loadPreviousPldid());
}

TEST_F(StorageTest, KeychainSavesAndErrors) {
  // The result is the length of the saved text: 5 for "value".
  EXPECT_EQ(PlnSecXLocalStorage::saveStringToKeychain("k", std::string("value")), 5);
  // An empty string returns 0 and leaves the earlier value in place, as the next line shows.
  EXPECT_EQ(PlnSecXLocalStorage::saveStringToKeychain("k", std::string()), 0);
  EXPECT_EQ(PlnSecXLocalStorage::loadStringFromKeychain("k"), "value");
  EXPECT_EQ(PlnSecXLocalStorage::saveStringToKeychain("k", std::string("other")), 5);
  EXPECT_EQ(PlnSecXLocalStorage::loadStringFromKeychain("k"), "other");

  sec::KeychainQuery query;
  query.itemClass = sec::ItemClass::genericPassword;
  query.service = std::string(kService);
  query.account = "k";
  query.returnAttributes = true;
  // Asks for all matches so that a duplicate would show: the second save under "k" must update the
  // item and not add another.
  query.matchLimit = sec::MatchLimit::all;
  std::vector<sec::KeychainAttributes> found;
  ASSERT_EQ(sec::Keychain::shared().copyMatching(query, &found), sec::errSecSuccess);
  ASSERT_EQ(found.size(), 1u);
  // Such an item can be read in the background once the device has been unlocked after a restart,
  // and it does not move to another device.
  EXPECT_EQ(found[0].accessible, sec::Accessibility::afterFirstUnlockThisDeviceOnly);

  PlnSecXError error;
  PlnSecXKCStoreQuery bad;
  bad.service = "s";
  // The query has a service but no account or password, so it fails with the library's own code
  // and domain and not with a keychain status.
  EXPECT_FALSE(bad.save(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), "com.paylane.plnsecx.kcstore");
  EXPECT_EQ(error->code(), -1001);
  EXPECT_EQ(error->localizedDescription(), "KCStoreErrorBadArguments");

  // Cleared so that the next check cannot pass on the error left from the bad query.
  error = nullptr;
  EXPECT_FALSE(PlnSecXLocalStorage::loadStringFromKeychain("missing", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), sec::errSecItemNotFound);
  // Zero is the success status, so there is no error to build.
  EXPECT_FALSE(PlnSecXKCStoreQuery::errorWithCode(0));
  // A code without a text of its own falls back to a common one.
  EXPECT_EQ(PlnSecXKCStoreQuery::errorWithCode(-9)->localizedDescription(), "errSecDefault");
}

TEST_F(StorageTest, ReplySwitches) {
  struct Case {
    // The inputs are the two members of the server's reply. The expected values follow as the
    // three key switches, the log switch, and whether anything was written to the keychain.
    ns::Value vkeyon, logon;
    bool token, data, gid, log, saved;
  };
  // The characters of vkeyon stand for token, data and gid in that order: "101" gives on, off, on,
  // and in "0110" the fourth character has no effect. The defaults are on, off, off, with logging
  // on. The number 101 is not read as text and changes nothing. For logon, "0" and "x" turn
  // logging off, while "11" leaves it on.
  const Case cases[] = {
      {"101", {}, true, false, true, true, true},
      {"100", {}, true, false, false, true, false},  // nothing differs from the defaults
      {"10", {}, true, false, false, true, false},
      {101, {}, true, false, false, true, false},
      {{}, "11", true, false, false, true, false},
      {{}, "0", true, false, false, false, true},
      {"0110", "x", false, true, true, false, true},
  };
  for (const auto& c : cases) {
    ASSSettingModel::clearSetting();
    // Clearing the settings in memory is not enough: an item left by an earlier row would be taken
    // for one saved by this row.
    PlnSecXLocalStorage::deleteItemFromKeychain("com.paylane.asssecuresdk.config");
    ns::Dictionary reply;
    reply.setObject("vkeyon", c.vkeyon);
    reply.setObject("logon", c.logon);
    ASSSettingAccesser::updateSettingModel(reply);
    EXPECT_EQ(ASSSettingModel::getVkeySwitchInTokenMode(), c.token);
    EXPECT_EQ(ASSSettingModel::getVkeySwitchInDataMode(), c.data);
    EXPECT_EQ(ASSSettingModel::getGidSwitch(), c.gid);
    EXPECT_EQ(ASSSettingModel::getLogUploadSwitch(), c.log);
    EXPECT_EQ(PlnSecXLocalStorage::loadStringFromKeychain("com.paylane.asssecuresdk.config")
                  .has_value(),
              c.saved);
    if (c.saved) {  // restored at the next start
      // Empties the copy in memory first, so that for "101" the gid switch, off by default, can
      // come back on only from the stored item.
      ASSSettingModel::clearSetting();
      ASSSettingModel::initializeSettings();
      EXPECT_EQ(ASSSettingModel::getGidSwitch(), c.gid);
      EXPECT_EQ(ASSSettingModel::getLogUploadSwitch(), c.log);
    }
  }
}

TEST_F(StorageTest, StoredSwitchMustBeTheNumberOne) {
  ASSStorageAccesser::saveEnciphered("com.paylane.asssecuresdk.config",
                                     std::string(R"({"loguploadon":"1","gidon":1})"));
  ASSSettingModel::initializeSettings();
  // A member that is present but is the text "1" switches logging off, although its default is on.
  // Only a missing member leaves the default alone.
  EXPECT_FALSE(ASSSettingModel::getLogUploadSwitch());
  EXPECT_TRUE(ASSSettingModel::getGidSwitch());
  EXPECT_TRUE(ASSSettingModel::getVkeySwitchInTokenMode());  // missing member keeps its value
}

TEST_F(StorageTest, AppListSavedAndRestored) {
  ASSApplistModel::setAppSchemeVersion("v2");
  ASSApplistModel::setAppSchemeList(ns::Array{"a", "b"});
  ASSApplistModel::saveSetting();
  // Clears memory only; the saved list stays in the keychain for initializeSettings to bring back.
  ASSApplistModel::clearSetting();
  // With no version in memory, "v2" counts as new. After the restore the same version no longer
  // does.
  EXPECT_TRUE(ASSSettingAccesser::verifyVersionUpdated(ns::Dictionary{{"appver", "v2"}}));
  ASSApplistModel::initializeSettings();
  EXPECT_EQ(ASSApplistModel::getAppSchemeVersion(), ns::Value("v2"));
  EXPECT_EQ(ASSApplistModel::getAppSchemeList(), ns::Value(ns::Array{"a", "b"}));
  EXPECT_FALSE(ASSSettingAccesser::verifyVersionUpdated(ns::Dictionary{{"appver", "v2"}}));
  EXPECT_TRUE(ASSSettingAccesser::verifyVersionUpdated(ns::Dictionary{{"appver", "v3"}}));
  ASSApplistModel::setInRequest(true);
  // The same "v3" was accepted two lines earlier; a request already under way holds back a second
  // one.
  EXPECT_FALSE(ASSSettingAccesser::verifyVersionUpdated(ns::Dictionary{{"appver", "v3"}}));
  EXPECT_FALSE(ASSSettingAccesser::verifyVersionUpdated(ns::Dictionary{}));
}

TEST_F(StorageTest, GatewayByEnvironmentAndWhitelist) {
  // Modes 1 and -1 must give the same address as 0. The row for 0 has to stay first, because it
  // fills the value the later rows are compared with.
  const std::pair<int, const char*> modes[] = {{0, "https"}, {1, "https"}, {-1, "https"},
                                               {2, "http"}, {3, "http"}};
  std::string production;
  for (auto [mode, scheme] : modes) {
    ASSCommon::setupEnvironmentMode(mode);
    const std::string url = ASSCommon::getRPCURL();
    EXPECT_EQ(url.substr(0, url.find(':')), scheme) << mode;
    EXPECT_EQ(url.substr(url.size() - 8), "/mgw.htm");
    EXPECT_FALSE(ASSCommon::getServerHost().empty());
    if (mode == 0) production = url;
    if (mode == 1 || mode == -1) {
      EXPECT_EQ(url, production);
    }
  }
  // The mode is shared by the whole process, so it is put back before going on.
  ASSCommon::setupEnvironmentMode(0);

  // The boundary is 8.4.2, compared number by number: "8.4.10" passes because 10 is greater than
  // 2, although as text it would sort lower. "8.4" lacks the third part and counts as older.
  const std::pair<const char*, bool> versions[] = {
      {"8.4.1", false}, {"8.4.2", true}, {"8.4.10", true}, {"9.0", true}, {"8.4", false}};
  for (auto [version, expected] : versions) {
    dev::DeviceProfile profile;
    profile.systemVersion = version;
    dev::DeviceProfile::setCurrent(profile);
    EXPECT_EQ(ASSCommon::useURLWhitelist(), expected) << version;
  }
}

TEST(CommonUtilsTest, Strings) {
  EXPECT_TRUE(ASSCommonUtils::isBlankString(std::nullopt));
  EXPECT_TRUE(ASSCommonUtils::isBlankString(std::string("")));
  EXPECT_TRUE(ASSCommonUtils::isBlankString(std::string("   ")));
  // Only spaces make a string blank; a tab or a newline counts as content.
  EXPECT_FALSE(ASSCommonUtils::isBlankString(std::string(" \t")));
  EXPECT_FALSE(ASSCommonUtils::isBlankString(std::string("\n")));

  // Pairs come out in key order whatever their order in the dictionary, and the last pair ends
  // with "&" too. Any digest taken over this text depends on both.
  EXPECT_EQ(ASSCommonUtils::stringFromSortedDictionary(
                ns::Dictionary{{"b", "2"}, {"A", "1"}, {"c", "3"}}),
            "A=1&b=2&c=3&");
  EXPECT_EQ(ASSCommonUtils::stringFromSortedDictionary({}), "");
  EXPECT_EQ(ASSCommonUtils::sha1FromString("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(ASSCommonUtils::md5FromString(std::string("abc")), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_FALSE(ASSCommonUtils::md5FromString(std::nullopt));

  const ns::Value dict = ns::Dictionary{{"s", "v"}, {"n", 1}};
  EXPECT_EQ(ASSCommonUtils::getValueFromDictionary(dict, "s", "d"), ns::Value("v"));
  // The member exists but is a number, so the default is returned just as for a missing
  // dictionary.
  EXPECT_EQ(ASSCommonUtils::getValueFromDictionary(dict, "n", "d"), ns::Value("d"));
  EXPECT_EQ(ASSCommonUtils::getValueFromDictionary(ns::Value(), "s", "d"), ns::Value("d"));
}

TEST(CommonUtilsTest, UploadEncoding) {
  auto text = ASSCommonUtils::gzipAndBase64String("log line\n");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find_first_of("+/"), std::string::npos);
  auto bytes = ns::base64::decode(*text, ns::base64::urlSafe());
  ASSERT_TRUE(bytes);
  ASSERT_GT(bytes->size(), 4u);
  // The marker comes before the compressed bytes, so a reader must skip four bytes before
  // unpacking, as the upload test in errorlog_test.cpp also does.
  EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "gzip");
  auto plain = ns::gunzip(ns::ByteSpan(bytes->data() + 4, bytes->size() - 4));
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->begin(), plain->end()), "log line\n");
  EXPECT_FALSE(ASSCommonUtils::gzipAndBase64String(""));
  EXPECT_FALSE(ASSCommonUtils::encodeBase64Data(ns::Data{}));
}

TEST(CommonUtilsTest, Json) {
  EXPECT_EQ(ASSJsonWrapper::convertToJsonStringWithDictionary(ns::Dictionary{{"a", 1}}),
            R"({"a":1})");
  // Only containers are turned into text; a bare string is refused.
  EXPECT_FALSE(ASSJsonWrapper::convertToJsonStringWithDictionary(ns::Value("scalar")));
  // The length is passed explicitly because the literal contains a zero byte. Parsing ends at that
  // byte, so "junk" does not make the text invalid. Despite the method's name, an array is
  // returned as an array.
  EXPECT_EQ(ASSJsonWrapper::convertoDictionaryWithJsonString(std::string("[1]\0junk", 8)),
            ns::Value(ns::Array{1}));
  EXPECT_TRUE(ASSJsonWrapper::convertoDictionaryWithJsonString(std::string("{")).isNil());
  EXPECT_TRUE(ASSJsonWrapper::convertoDictionaryWithJsonData(std::nullopt).isNil());
}

// Both codec names, every form (data, bytes, text), through one table of texts.
TEST(Base64CodecTest, DecodingRules) {
  // One row gives a text and what each alphabet makes of it. In the "Zh==" row, "h" is 33, binary
  // 100001: its first two bits complete the byte "f" and the other four, 0001, are left over. They
  // are not zero, so the text is refused, while "g", 100000, passes. This leaves one spelling for
  // each sequence of bytes, apart from white space and optional padding.
  struct Case {
    const char* text;
    const char* standard;  // nullptr: refused
    const char* webSafe;
  } cases[] = {
      {"Zm9v", "foo", "foo"},
      {"Zm8=", "fo", "fo"},
      {"Zg==", "f", "f"},
      {"", "", ""},
      {" Zm\r\n9v\t\v\f", "foo", "foo"},  // white space anywhere is skipped
      {"Zg=\n= ", "f", "f"},              // also between and after the padding
      {"Zg", nullptr, "f"},               // padding required only by the standard forms
      {"Zm8", nullptr, "fo"},
      {"Zg=", nullptr, nullptr},  // wrongly counted padding
      {"Zg===", nullptr, nullptr},
      {"Zm9v=", nullptr, nullptr},
      {"Zm9vY", nullptr, nullptr},  // a single left-over character
      {"Zm9vY===", nullptr, nullptr},
      {"Zg==Zg==", nullptr, nullptr},  // decoding stops at the first "="; more is refused
      {"Zg==x", nullptr, nullptr},
      {"Zh==", nullptr, nullptr},  // bits beyond the last byte must be zero
      {"Zm9=", nullptr, nullptr},
      {"Zm9v!", nullptr, nullptr},        // outside both alphabets
      {"Zm\xC3\xA9v", nullptr, nullptr},  // not ASCII
      {"-_8=", nullptr, "\xFB\xFF"},      // each alphabet refuses the other's characters
      {"+/8=", "\xFB\xFF", nullptr},
  };
  // Tells refusal from an empty result: nullptr expects no value at all, while "" expects a value
  // holding zero bytes.
  auto same = [](const std::optional<ns::Data>& got, const char* want) {
    if (!want) return !got.has_value();
    return got && std::string(got->begin(), got->end()) == want;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    const ns::Data data(text.begin(), text.end());
    EXPECT_TRUE(same(ASSSecurityBase64Codec::decodeString(text), c.standard));
    EXPECT_TRUE(same(ASSSecurityBase64Codec::decodeData(data), c.standard));
    EXPECT_TRUE(same(ASSSecurityBase64Codec::decodeBytes(text.data(), text.size()), c.standard));
    EXPECT_TRUE(same(PlnSecXCryptoBase64Codec::decodeString(text), c.standard));
    EXPECT_TRUE(same(ASSSecurityBase64Codec::webSafeDecodeString(text), c.webSafe));
    EXPECT_TRUE(same(ASSSecurityBase64Codec::webSafeDecodeData(data), c.webSafe));
    EXPECT_TRUE(
        same(ASSSecurityBase64Codec::webSafeDecodeBytes(text.data(), text.size()), c.webSafe));
    EXPECT_TRUE(same(PlnSecXCryptoBase64Codec::webSafeDecodeString(text), c.webSafe));
  }
  // A null pointer with a length is refused before anything is read from it.
  EXPECT_FALSE(ASSSecurityBase64Codec::decodeBytes(nullptr, 4));
}

TEST(Base64CodecTest, EncodingPadsStandardAlwaysAndWebSafeWhenAsked) {
  // The last row shows where the alphabets part: FB FF splits into 62, 63 and 60, which is "+/8"
  // in the standard one and "-_8" in the web-safe one. Two bytes leave a gap of one character,
  // filled by "=" when padding is wanted.
  struct Case {
    std::string bytes;
    const char* standard;
    const char* webSafePadded;
    const char* webSafe;
  } cases[] = {
      {"f", "Zg==", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v", "Zm9v"},
      {"\xFB\xFF", "+/8=", "-_8=", "-_8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.standard);
    const ns::Data data(c.bytes.begin(), c.bytes.end());
    const std::string standard = c.standard;
    EXPECT_EQ(ASSSecurityBase64Codec::stringByEncodingData(data), standard);
    EXPECT_EQ(ASSSecurityBase64Codec::stringByEncodingBytes(c.bytes.data(), c.bytes.size()),
              standard);
    // The data forms return the same characters as the string forms, held as bytes.
    EXPECT_EQ(ASSSecurityBase64Codec::encodeData(data), ns::Data(standard.begin(), standard.end()));
    EXPECT_EQ(ASSSecurityBase64Codec::encodeBytes(c.bytes.data(), c.bytes.size()),
              ns::Data(standard.begin(), standard.end()));
    EXPECT_EQ(PlnSecXCryptoBase64Codec::stringByEncodingData(data), standard);
    EXPECT_EQ(ASSSecurityBase64Codec::stringByWebSafeEncodingData(data, true), c.webSafePadded);
    EXPECT_EQ(ASSSecurityBase64Codec::stringByWebSafeEncodingData(data, false), c.webSafe);
    EXPECT_EQ(
        ASSSecurityBase64Codec::stringByWebSafeEncodingBytes(c.bytes.data(), c.bytes.size(), false),
        c.webSafe);
    const std::string padded = c.webSafePadded;
    EXPECT_EQ(ASSSecurityBase64Codec::webSafeEncodeData(data, true),
              ns::Data(padded.begin(), padded.end()));
    EXPECT_EQ(ASSSecurityBase64Codec::webSafeEncodeBytes(c.bytes.data(), c.bytes.size(), true),
              ns::Data(padded.begin(), padded.end()));
    // What each encoder gives, its decoder takes back.
    EXPECT_EQ(ASSSecurityBase64Codec::decodeString(standard), data);
    // The unpadded form is used here on purpose, since the web-safe decoder has to accept it.
    EXPECT_EQ(PlnSecXCryptoBase64Codec::webSafeDecodeString(c.webSafe), data);
  }
  // Encoding nothing gives nothing.
  EXPECT_FALSE(ASSSecurityBase64Codec::encodeData(ns::Data{}));
  EXPECT_FALSE(ASSSecurityBase64Codec::stringByEncodingBytes(nullptr, 0));
  EXPECT_FALSE(ASSSecurityBase64Codec::stringByWebSafeEncodingData(ns::Data{}, true));
  // The length decides, not the pointer: valid memory with length 0 also gives no value.
  EXPECT_FALSE(PlnSecXCryptoBase64Codec::webSafeEncodeBytes("x", 0, false));
}

}  // namespace
