/*
 * Checks the account side of the plugin wrapper: role reports, level and name changes, account
 * switching, the anti-addiction query and the addresses of the account pages. A test usually logs
 * in through the fixture, calls the wrapper and then reads what was recorded: forms posted to the
 * fake game server, callbacks in results, the platform's role reports, the HUD, an alert or the
 * extra window. Statistics arrive asynchronously, so tests wait for a count before they read a
 * form. HUD fades run on the test's UI clock, which has to be advanced before the HUD is read.
 */
#include "gamesdk/SHUD.h"
#include "gamesdk/SRQProgressHUD.h"
#include "gamesdk/ZUH5ActivityWebViewController.h"
#include "gamesdk/ZUWebViewController.h"
#include "platform/foundation/Exception.h"
#include "platform/uikit/NavigationController.h"
#include "tests/gamesdk/platform_plugin_fixture.h"

namespace plugintest {
namespace {

using ns::Dictionary;
using ns::Value;
using testkit::FakeGameServer;

// The helpers here hide two timing matters, statistics still on their way and HUD fades, and the
// difference between pages shown bare and inside a navigation controller.
class AccountTest : public PlatformPluginTest {
 protected:
  // Sets the role and waits for its statistics.
  void setRole(const Value& role) {
    // The count is taken before the call, because the report could arrive before a count taken
    // afterwards.
    const std::size_t sent = statisticsSent();
    wrapper->setRoleInfo(role);
    // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
    ASSERT_TRUE(waitForStatistics(sent + 1));
  }
  // Gives an empty string when no HUD is visible, so comparing with "" checks that nothing was
  // shown.
  std::string hudText() {
    ui.advance(0.2);  // fades of earlier shows and dismissals
    return SRQProgressHUD::isVisible() ? SRQProgressHUD::sharedView()->statusLabel()->text() : "";
  }
  // The controller shown in the window manager's extra window (inside its navigation controller
  // for plain pages).
  template <class T>
  std::shared_ptr<T> shownPage() {
    // A null result means there is no window, no root controller or a page of another class. The
    // casts accept null, so no step needs its own check.
    auto extra = SWindowManager::getInstance()->window();
    auto root = extra ? extra->rootViewController() : nullptr;
    if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root))
      root = nav->topViewController();
    return std::dynamic_pointer_cast<T>(root);
  }
  // Lays the changes over a valid role. It can replace or add a key but not take one away, which
  // is why a role without isNewRole is built by hand below.
  static Dictionary role(Dictionary changes) {
    Dictionary d = validRole();
    d.addEntriesFromDictionary(changes);
    return d;
  }
};

// When several checks fail, the HUD keeps the message of the last one. With a VIP level of -1 and
// a balance of -0.5 the player reads about the balance, and a missing role ends at the isNewRole
// message. The form's isnew is "1" for a valid 1, and "0" when the value is 2 or absent.
TEST_F(AccountTest, RoleChecksShowTheLastFailureAndStillReport) {
  struct Case {
    const char* name;
    bool login;
    Value role;
    std::string message;
    std::string isnew;
  };
  Dictionary noNew = validRole();
  noNew.removeObjectForKey("isNewRole");
  const Case cases[] = {
      {"new role 2", true, role({{"isNewRole", 2}}), "角色信息->是否新角色只能传0或1", "0"},
      {"no user, no zone name", false, role({{"zoneName", ""}}), "角色信息->区服名为空", "1"},
      {"vip and balance below 0", true, role({{"roleVipLevel", -1}, {"balance", -0.5}}),
       "角色信息->用户游戏币余额不能小于0", "1"},
      {"no isNewRole", true, noNew, "角色信息->是否新角色为空", "0"},
      {"no role at all", true, Value(), "角色信息->是否新角色为空", "0"},
      {"level 0", true, role({{"roleLevel", 0}}), "角色信息->角色等级小于或等于0", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second row has no login of its own, so the user of the first row must be gone before it
    // runs.
    wrapper->clearTempData();
    if (c.login) platformLogin(FakeGameServer::envelope(0, "ok", R"({"uid":"u1","puid":"p1"})"));
    ui.advance(1);  // the verification HUD's dismissal
    // Reports pile up over the rows, so each row looks for one more than it started with.
    const std::size_t reports = tavik->roleReports.size();
    setRole(c.role);
    EXPECT_EQ(hudText(), c.message);
    auto form = formsFor("role").back();
    EXPECT_EQ(form.value("isnew"), c.isnew);
    EXPECT_EQ(tavik->roleReports.size(), reports + 1) << "the platform report still runs";
    // The HUD is taken down and its fade run out, so the next row cannot read this row's message.
    SHUD::dismiss();
    ui.advance(1);
  }
}

// One call feeds two receivers: the game server gets a form with the role and the user's ids, and
// the platform SDK gets a plain argument list. The level 12 appears in the form twice, as level
// and as rolelevel.
TEST_F(AccountTest, ValidRoleIsReportedToBothServers) {
  loginWithRole();
  EXPECT_EQ(hudText(), "");
  auto form = formsFor("role").back();
  for (auto [key, value] : std::vector<std::pair<std::string, std::string>>{{"level", "12"},
                                                                            {"isnew", "1"},
                                                                            {"roleid", "r1"},
                                                                            {"rolename", "Hero"},
                                                                            {"psid", "5"},
                                                                            {"psname", "S5"},
                                                                            {"rolelevel", "12"},
                                                                            {"fightvalue", "900"},
                                                                            {"uid", "u1"},
                                                                            {"puid", "p1"}})
    EXPECT_EQ(form.value(key), value) << key;
  ASSERT_EQ(tavik->roleReports.size(), 1u);
  EXPECT_EQ(tavik->roleReports[0].args,
            (std::vector<std::string>{"r1", "Hero", "12", "5", "S5", ""}));

  // The platform's answer is only logged.
  const std::pair<unsigned long, const char*> answers[] = {
      {1, "提交成功"}, {2, "信息不全"}, {0, "服务连接失败"}, {7, "7"}};
  // The block kept from the single report is called once for each code. Code 7 has no text of its
  // own, so the number itself is logged.
  for (auto [result, line] : answers) {
    tavik->roleReports[0].block(result);
    EXPECT_TRUE(log.contains(std::string("DAZIV:LumoraSDK设置角色信息：") + line)) << result;
  }
  // The two results are the start-up and the login; the four platform answers added no callback
  // for the game.
  EXPECT_EQ(results.size(), 2u);
}

// The debug flag is already off again when setRoleInfo runs, yet the exception is expected: what
// counts is the flag's state during initialize().
TEST_F(AccountTest, InvalidRoleInDebugModeRaisesAndSendsNothing) {
  SDataCenter::getInstance()->setDebugEnabled(true);
  wrapper->initialize();
  SDataCenter::getInstance()->setDebugEnabled(false);
  // The one statistic that initialize() sends is awaited first, so the count of 1 at the end shows
  // that the bad role added none.
  ASSERT_TRUE(waitForStatistics(1));
  try {
    wrapper->setRoleInfo(role({{"roleId", ""}}));
    ADD_FAILURE() << "no exception";
  } catch (const ns::Exception& e) {
    EXPECT_EQ(e.name(), "setRoleInfo");
    EXPECT_EQ(e.reason(), "角色信息->角色ID为空");
  }
  EXPECT_TRUE(tavik->roleReports.empty());
  EXPECT_EQ(statisticsSent(), 1u);
}

// Each change is written into the stored role before its report is built, so later reports carry
// earlier changes.
TEST_F(AccountTest, LevelAndNameChangesUpdateTheRoleAndAreCounted) {
  loginWithRole();
  wrapper->onRoleLevelUpgrade(13);
  wrapper->onRoleNameUpdate("New Hero");
  // Three are expected: the role report from loginWithRole and one for each change.
  ASSERT_TRUE(waitForStatistics(3));
  EXPECT_EQ(formsFor("gamelevelchange").back().value("rolelevel"), "13");
  auto form = formsFor("rolenamechange").back();
  EXPECT_EQ(form.value("rolename"), "New Hero");
  // The game passed only a name here; the 13 comes from the level change before it.
  EXPECT_EQ(form.value("rolelevel"), "13");
  EXPECT_EQ(form.value("uid"), "u1");
}

// Two kinds of failure are told apart. A bad gateway gives no usable answer, so that request is
// queued for another try; a well-formed answer with code 500 is the server's decision and is
// dropped.
TEST_F(AccountTest, FailedStatisticsWaitInTheTempQueue) {
  world.server.answer("gamelevelchange", FakeGameServer::badGateway());
  world.server.answerEnvelope("rolenamechange", 500, "busy");
  silentStatistics = 1;
  // With the debug flag the request layer logs each answer it handles, the refusal included.
  SDataCenter::getInstance()->setDebugEnabled(true);
  wrapper->onRoleLevelUpgrade(2);
  wrapper->onRoleNameUpdate("x");
  ASSERT_TRUE(waitForStatistics(2));
  // The refusal must have been handled before the queue is counted, or a count of 1 would prove
  // nothing about it.
  ASSERT_TRUE(waitFor([&] { return log.contains("busy"); }));
  SDataCenter::getInstance()->setDebugEnabled(false);
  ASSERT_TRUE(
      waitFor([] { return !SRequestCacheManager::getInstance()->tempRequestCaches().empty(); }));
  EXPECT_TRUE(log.contains("DAZIV:Analytics gamelevelchange 提交失败，error is "));
  EXPECT_FALSE(log.contains("Analytics rolenamechange 提交成功"));
  auto queued = SRequestCacheManager::getInstance()->tempRequestCaches();
  ASSERT_EQ(queued.size(), 1u) << "a refusal by code is not resent";
  EXPECT_NE(queued[0]->url().find("gamelevelchange"), std::string::npos);
  // The cache manager is a shared singleton, so the entry is removed rather than left for later
  // tests.
  SRequestCacheManager::getInstance()->removeTempRequest(queued[0]);
}

TEST_F(AccountTest, AccountSwitchForgetsEverythingBeforeTheNewLogin) {
  loginWithRole();
  // Events of the login are dropped, so the comparison below covers the switch alone, order
  // included: platform logout, callback 4, then the login view.
  events.clear();
  wrapper->doAccountSwitch();
  EXPECT_EQ(events, (std::vector<std::string>{"LoginOut", "callback 4", "loadLoginView"}));
  EXPECT_TRUE(wrapper->getUser().isNil());
  EXPECT_FALSE(wrapper->roleInfo());
  EXPECT_FALSE(wrapper->loginVerify());
  EXPECT_TRUE(results.back().result.isNil());
}

// Without a user the answer is type 9 with code "-1". With one it is type 8 and result "2" for
// both statuses; status 1 differs only in also sending a certification statistic.
TEST_F(AccountTest, AntiAddictionQuery) {
  wrapper->doAntiAddictionQuery();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].type, 9);
  EXPECT_EQ(results[0].result,
            Value(Dictionary{{"code", "-1"}, {"message", "未登录状态不能调用防沉迷查询"}}));

  for (int status : {0, 1}) {
    SCOPED_TRACE(status);
    platformLogin(FakeGameServer::envelope(
        0, "ok", R"({"uid":"u1","anti_addiction":)" + std::to_string(status) + "}"));
    // Counted after the login, so that only statistics caused by the query make a difference.
    const std::size_t sent = statisticsSent();
    results.clear();
    wrapper->doAntiAddictionQuery();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].type, 8);
    EXPECT_EQ(results[0].result, Value(Dictionary{{"result", "2"}}));
    if (status == 1) {
      ASSERT_TRUE(waitForStatistics(sent + 1));
      EXPECT_EQ(formsFor("certification").back().value("is_adult"), "2");
    } else {
      EXPECT_EQ(statisticsSent(), sent);
    }
  }
}

// Letters, digits and - . _ ~ pass unchanged, and other characters become percent codes of their
// UTF-8 bytes: 名 turns into %E5%90%8D and a space into %20, not a plus. A percent sign is encoded
// too, so encoding a value twice would change it.
TEST_F(AccountTest, QueryValuesAreEncodedStrictly) {
  const std::pair<const char*, const char*> cases[] = {
      {"abcXYZ019-._~", "abcXYZ019-._~"},
      {"a+b=c", "a%2Bb%3Dc"},
      {"x&token=y?/#", "x%26token%3Dy%3F%2F%23"},
      {"名 字", "%E5%90%8D%20%E5%AD%97"},
      {"50%off", "50%25off"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(SBasePluginPlatform::encodeUrlString(in), out) << in;
  // No value stays no value, which keeps it distinct from an empty text.
  EXPECT_EQ(SBasePluginPlatform::encodeUrlString(std::nullopt), std::nullopt);
}

// The login is checked before the role: with both missing, the player is told to log in.
TEST_F(AccountTest, AccountPagesNeedALoginAndARole) {
  wrapper->doShowCloseAccount();
  EXPECT_EQ(ui.alertMessage(), "请登录成功后再进行该操作");
  // The same text is expected again below, so this alert is closed first; otherwise it could pass
  // for the next one.
  ui.answerAlert(0L);
  wrapper->doShowDiscountGift(0);
  EXPECT_EQ(ui.alertMessage(), "请登录成功后再进行该操作");
  ui.answerAlert(0L);

  platformLogin(FakeGameServer::envelope(0, "ok", R"({"uid":"u1"})"));
  wrapper->doShowCloseAccount();
  EXPECT_EQ(ui.alertTitle(), "提示");
  EXPECT_EQ(ui.alertMessage(), "未获取到角色信息");
  ui.answerAlert(0L);
  wrapper->doShowSuperStore(1);
  EXPECT_EQ(ui.alertMessage(), "未获取到角色信息");
  ui.answerAlert(0L);
  EXPECT_FALSE(SWindowManager::getInstance()->window());
}

TEST_F(AccountTest, CloseAccountPageAddress) {
  loginWithRole(R"({"uid":"u1","pfid":7,"token":"t+k=="})");
  // This role replaces the one from loginWithRole. Its name holds a space, & and =, which must all
  // end up encoded inside role_name.
  setRole(role({{"roleName", "A b&token=x"}}));
  wrapper->doShowCloseAccount();
  auto page = shownPage<ZUWebViewController>();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->title(), "注销账号");
  EXPECT_EQ(page->url(), world.server.apiBase() +
                             "vezover2/destory?roleid=r1&sid=5&qnuid=u1&role_level=12"
                             "&role_name=A%20b%26token%3Dx&pfid=7&token=t%2Bk%3D%3D");
}

// The id selects the store page and is also sent as acid. Store ids 2 and 7 have no page, so
// nothing opens; the token here comes from ac_token, not token.
TEST_F(AccountTest, ActivityPageAddresses) {
  loginWithRole(R"({"uid":"u1","ac_token":"a+c="})");
  const std::string base = world.server.apiBase() + "sdkh5activity/";
  const std::string query = "?roleid=r1&psid=5&uid=u1&token=a%2Bc%3D&acid=";
  struct Case {
    bool store;
    unsigned long id;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {false, 0, base + "discount/vezover2" + query + "0"},
      {true, 0, base + "point_store/vezover2" + query + "0"},
      {true, 1, base + "home/vezover2" + query + "1"},
      {true, 2, std::nullopt},
      {true, 7, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The page of the row before is removed, or a row that expects no page would find that one.
    SWindowManager::getInstance()->removeTopWindow();
    if (c.store)
      wrapper->doShowSuperStore(c.id);
    else
      wrapper->doShowDiscountGift(c.id);
    auto page = shownPage<ZUH5ActivityWebViewController>();
    EXPECT_EQ(page ? std::optional<std::string>(page->url()) : std::nullopt, c.url);
  }
}

// Ids come from the page and the servers: none may add or override a query pair, and a user
// without a token sends no token pair at all.
TEST_F(AccountTest, HostileIdsStayInsideTheirValues) {
  // The answer holds neither token nor ac_token, so both addresses below must come out without a
  // token pair.
  loginWithRole(R"({"uid":"u&1","pfid":7})");
  setRole(role({{"roleId", "r1&token=x"}, {"zoneId", "5#frag"}}));
  wrapper->doShowCloseAccount();
  auto page = shownPage<ZUWebViewController>();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->url(), world.server.apiBase() +
                             "vezover2/destory?roleid=r1%26token%3Dx&sid=5%23frag&qnuid=u%261"
                             "&role_level=12&role_name=Hero&pfid=7");

  SWindowManager::getInstance()->removeTopWindow();
  wrapper->doShowDiscountGift(0);
  auto activity = shownPage<ZUH5ActivityWebViewController>();
  ASSERT_TRUE(activity);
  EXPECT_EQ(activity->url(), world.server.apiBase() +
                                 "sdkh5activity/discount/vezover2?roleid=r1%26token%3Dx"
                                 "&psid=5%23frag&uid=u%261&acid=0");
}

}  // namespace
}  // namespace plugintest
