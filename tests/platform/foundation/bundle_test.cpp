/*
 * Tests bundle lookup against an app bundle written to a temporary directory. The fixture lays out
 * the files, registers the folder as the main bundle and clears any language override. The tests
 * then follow the look-ups from there: Info.plist values, resources by name, images by screen
 * scale and localized strings by language. The main bundle path and the language provider are
 * process-wide, so both are reset around every test. Many files are left out or broken on purpose,
 * because the gaps decide which fallback is taken.
 */
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/PropertyList.h"

namespace {

namespace fs = std::filesystem;
using ns::Bundle;
using ns::Dictionary;
using ns::Value;

class BundleTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "bundle_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The bundle sits one level below the temporary directory, which is why TearDown removes the
    // parent of root_.
    root_ = pattern + "/App.app";

    Dictionary info;
    info.setObject("CFBundleIdentifier", Value("com.h5shell.game"));
    info.setObject("CFBundleShortVersionString", Value("1.2.0"));
    info.setObject("CFBundleVersion", Value("120"));
    info.setObject("CFBundleName", Value("h5shell"));
    info.setObject("CFBundleDevelopmentRegion", Value("en"));
    info.setObject("channel", Value("appstore"));
    info.setObject("UISupportedInterfaceOrientations",
                   Value(ns::Array{Value("UIInterfaceOrientationLandscapeLeft"),
                                   Value("UIInterfaceOrientationLandscapeRight")}));
    write("Info.plist", ns::stringFromData(*ns::PropertyList::dataWithPropertyList(Value(info))));

    write("backgroundImage.jpg", "jpg");
    // The image sets have gaps: icon has no 2x file, SResources.bundle/info has no 1x file and
    // TQ_nav_back has only a 2x one. The expected scales in the image test depend on these gaps.
    write("icon.png", "1x");
    write("icon@3x.png", "3x");
    write("TQ.plist", "<plist><dict/></plist>");
    write("root.cer", "c");
    write("other.cer", "c");
    write("SResources.bundle/sdkParams.json", "{}");
    write("SResources.bundle/info@2x.png", "2x");
    write("SResources.bundle/info@3x.png", "3x");
    write("TQSDK.bundle/TQ_nav_back@2x.png", "2x");
    write("TQSDK.bundle/TQRefresh.bundle/arrow@2x.png", "2x");
    write("PaylaneSDK.bundle/bridge.js", "js");
    write("Localizable.strings", "\"WiFi\" = \"WiFi\"; \"Cellular\" = \"蜂窝\";");
    // The key "only_en" is in the English table alone, and the table "Other" exists only in
    // English. The string test uses the two to tell a missing key from a missing table.
    write("en.lproj/SLocalizable.strings",
          "\"login\" = \"Log in\"; \"only_en\" = \"English only\";");
    write("en.lproj/Other.strings", "\"k\" = \"from en\";");
    write("zh-Hans.lproj/SLocalizable.strings", "\"login\" = \"登录\";");
    write("zh-Hans.lproj/help.txt", "帮助");
    write("zh-Hant.lproj/SLocalizable.strings", "\"login\" = \"登錄\";");
    write("ko.lproj/SLocalizable.strings", "\"login\" = ");  // broken
    // Comes after all files are written, so the main bundle finds the complete layout.
    Bundle::setMainBundlePath(root_);
    Bundle::setPreferredLanguagesProvider(nullptr);
  }

  void TearDown() override {
    Bundle::setMainBundlePath("");
    Bundle::setPreferredLanguagesProvider(nullptr);
    fs::remove_all(fs::path(root_).parent_path());
  }

  // Creates the parent folders as needed and replaces an existing file, which lets a test swap the
  // Info.plist written by SetUp.
  void write(const std::string& relative, const std::string& contents) {
    fs::path path = fs::path(root_) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
  }

  std::string at(const std::string& relative) const {
    return (fs::path(root_) / relative).string();
  }

  // The provider keeps its own copy of the list, so it stays valid after this call returns.
  // Look-ups made afterwards see the new order, also on bundles already open.
  void languages(std::vector<std::string> list) {
    Bundle::setPreferredLanguagesProvider([list] { return list; });
  }

  std::string root_;
};

TEST_F(BundleTest, MainBundleAndInfoKeys) {
  auto main = Bundle::mainBundle();
  ASSERT_TRUE(main);
  EXPECT_EQ(main->bundlePath(), root_);
  // A trailing slash makes no difference, and the main bundle's path gives back the same object.
  EXPECT_EQ(Bundle::bundleWithPath(root_ + "/"), main);
  EXPECT_EQ(main->bundleIdentifier(), "com.h5shell.game");
  EXPECT_EQ(main->shortVersionString(), "1.2.0");
  EXPECT_EQ(main->bundleVersion(), "120");
  EXPECT_EQ(main->displayName(), "h5shell");  // no display name: the bundle name
  EXPECT_EQ(*main->objectForInfoDictionaryKey("channel").asString(), "appstore");
  EXPECT_EQ(main->objectForInfoDictionaryKey("UISupportedInterfaceOrientations").count(), 2u);
  EXPECT_TRUE(main->objectForInfoDictionaryKey("missing").isNil());

  // Bundles without an Info.plist, or with a broken one, have an empty dictionary.
  auto sdk = Bundle::bundleWithPath(at("TQSDK.bundle"));
  ASSERT_TRUE(sdk);
  EXPECT_EQ(sdk->infoDictionary().count(), 0u);
  EXPECT_FALSE(sdk->bundleIdentifier());
  // The plist stops before its value and closing tags. The bundle itself must still open, with an
  // empty dictionary instead of a nil one.
  write("PaylaneSDK.bundle/Info.plist", "<plist><dict><key>CFBundleIdentifier</key>");
  auto paylane = Bundle::bundleWithPath(at("PaylaneSDK.bundle"));
  EXPECT_TRUE(paylane->infoDictionary().isDictionary());
  EXPECT_FALSE(paylane->bundleIdentifier());

  EXPECT_EQ(Bundle::bundleWithPath(at("NoSuch.bundle")), nullptr);
}

// The development region decides the fallback localization and the platform's own texts. A main
// Info.plist that cannot be read is logged with the reader's error, whose text asks for the
// region of the very bundle being read: that look-up sees no region instead of waiting on itself.
TEST_F(BundleTest, DevelopmentRegion) {
  // No fr.lproj exists, so the preferred language matches nothing and the development region alone
  // decides the localization.
  languages({"fr"});
  // The region is returned as written, "zh_CN", while the localization is the matching folder,
  // "zh-Hans". An empty, non-text or unreadable region gives "en" for both.
  struct Case {
    const char* name;
    std::string info;  // the main Info.plist
    std::string region;
    std::vector<std::string> localizations;
  } cases[] = {
      {"Chinese",
       "<plist><dict><key>CFBundleDevelopmentRegion</key><string>zh_CN</string></dict></plist>",
       "zh_CN",
       {"zh-Hans"}},
      {"empty",
       "<plist><dict><key>CFBundleDevelopmentRegion</key><string></string></dict></plist>",
       "en",
       {"en"}},
      {"not a text",
       "<plist><dict><key>CFBundleDevelopmentRegion</key><true/></dict></plist>",
       "en",
       {"en"}},
      {"unreadable", "<plist><dict><key>CFBundleDevelopmentRegion</key>", "en", {"en"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write("Info.plist", c.info);
    Bundle::setMainBundlePath(root_);  // reads the file afresh
    auto main = Bundle::mainBundle();
    EXPECT_EQ(main->developmentRegion(), c.region);
    EXPECT_EQ(main->preferredLocalizations(), c.localizations);
  }
}

TEST_F(BundleTest, FindsResourcesInsideTheBundleOnly) {
  auto main = Bundle::mainBundle();
  // A subfolder may come as its own argument or as part of the name, and an empty type means that
  // the name already has its extension. "../App.app/icon" would lead back to the existing icon.png
  // and is still refused, so a path that climbs out is rejected even when it ends inside the
  // bundle. The same goes for ".." in the subdirectory or the type.
  struct Case {
    std::string name, type, subdirectory;
    std::optional<std::string> expected;
  } cases[] = {
      {"backgroundImage", "jpg", "", at("backgroundImage.jpg")},
      {"TQ.plist", "", "", at("TQ.plist")},
      {"TQSDK", "bundle", "", at("TQSDK.bundle")},
      {"sdkParams", "json", "SResources.bundle", at("SResources.bundle/sdkParams.json")},
      {"SResources.bundle/sdkParams", "json", "", at("SResources.bundle/sdkParams.json")},
      {"help", "txt", "", std::nullopt},  // only in zh-Hans, not a preferred localization here
      {"missing", "png", "", std::nullopt},
      {"", "png", "", std::nullopt},
      {"../App.app/icon", "png", "", std::nullopt},
      {"/etc/passwd", "", "", std::nullopt},
      {"icon", "png", "..", std::nullopt},
      {"icon", "../png", "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(main->pathForResource(c.name, c.type, c.subdirectory), c.expected)
        << c.name << "." << c.type;

  // The same query gave nothing in the table above. Only the language list has changed, and
  // "zh-Hans-CN" matches the folder zh-Hans.lproj.
  languages({"zh-Hans-CN"});
  EXPECT_EQ(main->pathForResource("help", "txt"), at("zh-Hans.lproj/help.txt"));

  // A single dot means the top of the bundle. The result is sorted by name: root.cer was written
  // first but is listed second.
  EXPECT_EQ(main->pathsForResourcesOfType("cer", "."),
            (std::vector<std::string>{at("other.cer"), at("root.cer")}));

  // Nested bundles by path, and resources inside them.
  auto sdk = Bundle::bundleWithPath(*main->pathForResource("TQSDK", "bundle"));
  ASSERT_TRUE(sdk);
  auto refresh = Bundle::bundleWithPath(*sdk->pathForResource("TQRefresh", "bundle"));
  ASSERT_TRUE(refresh);
  // Plain resource look-up takes "@2x" as an ordinary part of the name; scales matter only to the
  // image look-up.
  EXPECT_EQ(refresh->pathForResource("arrow@2x", "png"),
            at("TQSDK.bundle/TQRefresh.bundle/arrow@2x.png"));
  auto paylane = Bundle::bundleWithPath(*main->pathForResource("PaylaneSDK", "bundle"));
  EXPECT_EQ(paylane->pathForResource("bridge", "js"), at("PaylaneSDK.bundle/bridge.js"));
}

TEST_F(BundleTest, ImagesFollowTheScreenScale) {
  auto main = Bundle::mainBundle();
  struct Case {
    std::string name;
    double screenScale;
    std::optional<std::string> file;
    double scale;
  } cases[] = {
      {"SResources.bundle/info", 3, "SResources.bundle/info@3x.png", 3},
      {"SResources.bundle/info", 2, "SResources.bundle/info@2x.png", 2},
      {"SResources.bundle/info", 1, "SResources.bundle/info@2x.png", 2},  // no 1x file
      {"SResources.bundle/info.png", 3, "SResources.bundle/info@3x.png", 3},
      {"icon", 2, "icon@3x.png", 3},  // 2x screens try 2, 3, then 1
      {"icon", 1, "icon.png", 1},
      {"backgroundImage.jpg", 3, "backgroundImage.jpg", 1},
      {"TQSDK.bundle/TQ_nav_back", 3, "TQSDK.bundle/TQ_nav_back@2x.png", 2},
      {"TQSDK.bundle/TQRefresh.bundle/arrow@2x", 1, "TQSDK.bundle/TQRefresh.bundle/arrow@2x.png",
       2},
      {"backgroundImage", 3, std::nullopt, 0},  // no extension given: only png is tried
      {"missing", 2, std::nullopt, 0},
      {"", 2, std::nullopt, 0},
      {"TQSDK.bundle/", 2, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    auto found = main->pathForImageResource(c.name, c.screenScale);
    ASSERT_EQ(found.has_value(), c.file.has_value()) << c.name << " @" << c.screenScale;
    // Rows that expect nothing end here, before the file and the result are dereferenced.
    if (!found) continue;
    EXPECT_EQ(found->path, at(*c.file)) << c.name << " @" << c.screenScale;
    EXPECT_EQ(found->scale, c.scale) << c.name << " @" << c.screenScale;
  }
  // The extension list replaces the default of png alone, so the name that found nothing in the
  // table now reaches the jpg file.
  auto jpeg = main->pathForImageResource("backgroundImage", 3, {"png", "jpg"});
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->path, at("backgroundImage.jpg"));
}

TEST_F(BundleTest, LocalizedStringsFollowThePreferredLanguages) {
  auto main = Bundle::mainBundle();
  // A region or script is matched to the nearest folder: "zh-HK" has none of its own and uses
  // zh-Hant. Languages are tried in order, so with "th" unavailable the second entry decides, and
  // "fr" alone ends at the English development region.
  struct Case {
    std::vector<std::string> languages;
    std::string expected;
  } cases[] = {
      {{"zh-Hans-CN"}, "登录"}, {{"zh-HK"}, "登錄"}, {{"zh-Hant-TW"}, "登錄"},
      {{"en-GB"}, "Log in"},    {{"fr"}, "Log in"},  {{"th", "zh-Hant"}, "登錄"},
      {{"ko"}, "Log in"},  // the Korean table is broken: the development region's serves
  };
  for (const auto& c : cases) {
    languages(c.languages);
    EXPECT_EQ(main->localizedStringForKey("login", "default", "SLocalizable"), c.expected)
        << c.languages[0];
  }

  // The fallback works by table and not by key. The zh-Hans table exists, so a key it lacks is not
  // looked up in English, although the English table has it.
  languages({"zh-Hans"});
  // Missing keys give the default, or the key when there is no default.
  EXPECT_EQ(main->localizedStringForKey("only_en", "", "SLocalizable"), "only_en");
  EXPECT_EQ(main->localizedStringForKey("only_en", "fallback", "SLocalizable"), "fallback");
  // A table the first localization lacks comes from the next one that has it.
  EXPECT_EQ(main->localizedStringForKey("k", "", "Other"), "from en");
  // The default table lies at the top of the bundle.
  EXPECT_EQ(main->localizedStringForKey("Cellular", "", ""), "蜂窝");
  EXPECT_EQ(main->localizedStringForKey("No Connection", "", ""), "No Connection");
  // A table name that climbs out of the folder yields no table, so the given default comes back.
  EXPECT_EQ(main->localizedStringForKey("x", "v", "../Info"), "v");

  // A bundle made from a localized folder reads that folder's tables at its top.
  auto english = Bundle::bundleWithPath(*main->pathForResource("en", "lproj"));
  ASSERT_TRUE(english);
  EXPECT_EQ(english->localizedStringForKey("login", "", "SLocalizable"), "Log in");
  // Every .lproj folder counts, even ko with its unreadable table, and the list is sorted.
  EXPECT_EQ(main->localizations(), (std::vector<std::string>{"en", "ko", "zh-Hans", "zh-Hant"}));
}

}  // namespace
