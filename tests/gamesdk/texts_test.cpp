/*
 * Checks which text a key gives when the app's resources, the chosen language and the built-in
 * table may each supply it, and whether a fallback is reported. A test installs a temporary main
 * bundle, sets the language through the shared data center, looks a key up, then reads the
 * captured log and the error HUD. The data center and the HUD are shared, so both have to be
 * cleared between tests, and the HUD between cases too.
 */
#include <gtest/gtest.h>

#include "gamesdk/SAppInfo.h"
#include "gamesdk/SDataCenter.h"
#include "gamesdk/SLocalizedString.h"
#include "gamesdk/SRQProgressHUD.h"
#include "platform/foundation/Log.h"
#include "testing/UiDriver.h"
#include "tests/gamesdk/gamesdk_helpers.h"

namespace {

class Texts : public ::testing::Test {
 protected:
  void SetUp() override { window = ui.showWindow(); }
  void TearDown() override {
    SRQProgressHUD::show();
    SRQProgressHUD::dismiss();
    ui.advance(1);
    SDataCenter::getInstance()->setAppInfo(nullptr);
  }
  // Without a value the key stays out of the dictionary and SAppInfo reports -1, which is not the
  // same as language 0.
  void useLanguage(std::optional<int> language) {
    ns::Dictionary d{{"shortName", "g"}};
    if (language) d.setObject("language", *language);
    SDataCenter::getInstance()->setAppInfo(std::make_shared<SAppInfo>(d));
  }
  // The error HUD the lookup raised, if any (it is queued like every show).
  std::string errorShown() {
    ui.settle();
    auto hud = SRQProgressHUD::sharedView();
    // A visible HUD whose image is hidden counts as no error.
    if (!SRQProgressHUD::isVisible() || hud->imageView()->isHidden()) return "";
    return hud->statusLabel()->text();
  }
  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> window;
};

TEST_F(Texts, ShippedTablesAndTheChineseFallback) {
  gamesdktest::ScopedMainBundle bundle(gamesdktest::resourcesFolder());
  struct Case {
    std::optional<int> language;
    std::string key;
    std::optional<std::string> text;
    bool announced;
  } cases[] = {
      {0, "verifying", "验证中···", false},
      {0, "continue_the_game", "继续游戏", false},
      {std::nullopt, "loading", "加载中···", false},  // the main resources' own table: none here
      {7, "hint", "提示", false},                     // an unknown language reads zh-Hans
      {2, "loading", "加载中···", true},
      {4, "confirm", "确定", true},
      {0, "no_such_key", std::nullopt, false},
  };
  for (const auto& c : cases) {
    useLanguage(c.language);
    ns::LogCapture log;
    EXPECT_EQ(SLocalizedString(c.key), c.text) << c.key;
    std::string notice = "本地化语言缺失，Key:" + c.key + "不存在";
    if (c.announced) {
      EXPECT_EQ(log.lines(), std::vector<std::string>{"DAZIV:" + notice});
      EXPECT_EQ(errorShown(), notice);
    } else {
      EXPECT_TRUE(log.lines().empty()) << c.key;
      EXPECT_EQ(errorShown(), "");
    }
    // Otherwise the HUD raised for {4, "confirm"} could still be up when "no_such_key" expects
    // none.
    SRQProgressHUD::dismiss();
    ui.advance(1);
  }
}

TEST_F(Texts, ALanguageTableWinsAndTextsEqualToTheirKeyCountAsMissing) {
  gamesdktest::TempFolder folder;
  folder.write("en.lproj/SLocalizable.strings", "\"hint\" = \"Notice\";\n\"retry\" = \"retry\";\n");
  gamesdktest::ScopedMainBundle bundle(folder.path());
  useLanguage(2);
  EXPECT_EQ(SLocalizedString("hint"), "Notice");
  EXPECT_EQ(errorShown(), "");
  ns::LogCapture log;
  // The en table maps "retry" to itself, so the lookup falls through to the built-in text and logs
  // one line.
  EXPECT_EQ(SLocalizedString("retry"), "重试");
  EXPECT_EQ(log.lines().size(), 1u);
  useLanguage(std::nullopt);
  // Drops the line logged for "retry", so the emptiness check below covers just the two lookups at
  // language -1.
  log.clear();
  EXPECT_EQ(SLocalizedString("hint"), "Notice") << "language -1: the main resources pick (en here)";
  EXPECT_EQ(SLocalizedString("cancel"), "取消");
  EXPECT_TRUE(log.lines().empty()) << "the main resources' own language is not announced";
  useLanguage(3);
  EXPECT_EQ(SLocalizedString("cancel"), "取消") << "no th folder: the built-in text";
}

TEST(BuiltinTexts, MiddleDotsAndUnknownKeys) {
  // Escapes pin the exact code point, as similar dots are hard to tell apart by eye.
  EXPECT_EQ(SBuiltinLocalizable("loading"), "加载中\u00B7\u00B7\u00B7");
  EXPECT_EQ(SBuiltinLocalizable("verify_fail"),
            "登录验证失败，请检查网络连接或稍后重试(Token timeout)");
  EXPECT_FALSE(SBuiltinLocalizable("nope"));
}

}  // namespace
