/*
 * Drives the sub-account list screen against a fake platform server and checks its table, cells,
 * alerts and outgoing requests. The fixture queues an answer with one row, takes the screen from
 * its storyboard, shows it in a window and lets it load, so each test begins with that row listed.
 * To make a further request, a test first registers the answer, then makes the call, then runs
 * flow() before it checks the result.
 */
#include <gtest/gtest.h>

#include "platform/uikit/Nib.h"
#include "platform/uikit/Window.h"
#include "platform_server_fixture.h"
#include "platformsdk/core/TQSuSuNameCell.h"
#include "platformsdk/core/TQSuSubNameVC.h"
#include "testing/UiDriver.h"

namespace {

using coretest::str;
using testkit::FakePlatformServer;

ns::Value rows() {
  ns::Array list;
  list.push_back(ns::Value(ns::Dictionary{{"rolename", str("剑士")},
                                          {"zonename", str("一区")},
                                          {"rolelevel", 30},
                                          {"lasttime", str("1")},
                                          {"nickname", str("小一")},
                                          {"username", str("u1")}}));
  return ns::Value(std::move(list));
}

class SubNameScreenTest : public coretest::PlatformServerTest {
 protected:
  // The scene is registered before the storyboard is asked for it, and the list answer is in place
  // before the window shows the screen, because the first load starts without any call from a
  // test.
  SubNameScreenTest() {
    TQSuSubNameVC::registerScene();
    server.answer("Sdkhome/myxiaohao", FakePlatformServer::abc(1, str(""), rows()));
    screen = std::dynamic_pointer_cast<TQSuSubNameVC>(
        ui::Storyboard::storyboardWithName("TQSuTabBarVC")
            ->instantiateViewControllerWithIdentifier("TQSuSubNameVC"));
    window = ui.showWindow();
    window->setRootViewController(screen);
    flow();
  }
  // The UI is settled on both sides of settle(), so that labels and rows changed by a reply are up
  // to date when the checks run.
  void flow() {
    ui.settle();
    settle();
    ui.settle();
  }
  testkit::UiDriver ui;
  std::shared_ptr<TQSuSubNameVC> screen;
  std::shared_ptr<ui::Window> window;
};

TEST_F(SubNameScreenTest, ListsAndExpandsRows) {
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->nameL->text(), "alice");
  EXPECT_EQ(coretest::keysOf(server.received().back().parameters),
            (std::vector<std::string>{"username", "gid", "cpsId", "appid"}));
  ASSERT_EQ(screen->tableView->numberOfRowsInSection(0), 1);
  auto cell =
      std::dynamic_pointer_cast<TQSuSuNameCell>(screen->tableView->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->levelL->text(), "等级：30");
  EXPECT_TRUE(cell->titlesView->isHidden());
  // A collapsed row is 66 high; tapping the cell's button adds 30, giving 96. The height is read
  // from the table, so this also proves that the tap reaches the screen and not just the cell.
  EXPECT_EQ(screen->tableView->rectForRowAtIndexPath({0, 0}).size.height, 66);
  cell->doBtnClick();
  EXPECT_EQ(screen->tableView->rectForRowAtIndexPath({0, 0}).size.height, 96);
  // The cell is fetched again so that the checks read what the table shows after the tap, not the
  // pointer taken before it.
  cell =
      std::dynamic_pointer_cast<TQSuSuNameCell>(screen->tableView->cellForRowAtIndexPath({0, 0}));
  EXPECT_FALSE(cell->titlesView->isHidden());
  EXPECT_EQ(cell->btnBottom->constant, 40);
  EXPECT_EQ(cell->serverL->text(), "区服：一区");

  server.answer("Sdkhome/myxiaohao", FakePlatformServer::abc(0, str("no")));
  screen->loadData();
  flow();
  EXPECT_EQ(screen->tableView->numberOfRowsInSection(0), 1) << "a refusal changes nothing";
}

TEST_F(SubNameScreenTest, MissingValuesShowAsNothing) {
  // The first row lacks the role keys; the second has them, but with null or an array in place of
  // text. Both must leave the bare captions, even though the array holds a usable string.
  ns::Array list;
  list.push_back(ns::Value(ns::Dictionary{{"nickname", str("小二")}}));
  list.push_back(ns::Value(ns::Dictionary{{"rolename", ns::Value::null()},
                                          {"zonename", ns::Value(ns::Array{str("一区")})},
                                          {"rolelevel", ns::Value::null()}}));
  server.answer("Sdkhome/myxiaohao", FakePlatformServer::abc(1, str(""), ns::Value(list)));
  screen->loadData();
  flow();
  ASSERT_EQ(screen->tableView->numberOfRowsInSection(0), 2);
  for (long row = 0; row < 2; ++row) {
    auto cell = std::dynamic_pointer_cast<TQSuSuNameCell>(
        screen->tableView->cellForRowAtIndexPath({0, row}));
    ASSERT_TRUE(cell) << row;
    EXPECT_EQ(cell->roleL->text(), "角色名：") << row;
    EXPECT_EQ(cell->levelL->text(), "等级：") << row;
    EXPECT_EQ(cell->serverL->text(), "区服：") << row;
  }

  // The message is the prefix "小号" joined with the reply's data, so null data must add nothing,
  // not the printed form of nil.
  server.answer("loginxiao/addxiaohao", FakePlatformServer::codeMsgData(0, ns::Value()));
  screen->addSubNameWithName("新号");
  flow();
  EXPECT_TRUE(ui.findByText("小号")) << ui.describe();
  EXPECT_FALSE(ui.findByText("小号(null)"));
}

TEST_F(SubNameScreenTest, AddRefusalAndRenameLimits) {
  server.answer("loginxiao/addxiaohao", FakePlatformServer::codeMsgData(0, str("名称重复")));
  screen->addSubNameWithName("新号");
  flow();
  EXPECT_TRUE(ui.findByText("小号名称重复"));
  EXPECT_EQ(coretest::keysOf(server.received().back().parameters),
            (std::vector<std::string>{"z", "c", "e", "f", "x"}))
      << "no \"t\" here";

  // Clearing the log makes the counts below cover the rename alone. Nine characters are refused
  // before any request is sent, while eight go through further down, so eight is the longest name
  // accepted.
  server.clearLog();
  screen->tableViewDidSelectRowAtIndexPath(*screen->tableView, {0, 0});
  ui.alertController()->textFields().front()->setText("123456789");
  ui.answerAlert("确认");
  EXPECT_TRUE(ui.findByText("请输入有效字符"));
  EXPECT_EQ(server.requestCount(), 0u);
  ui.advance(3);
  server.answer("Sdkhome/editxiaohao", FakePlatformServer::abc(1, str("")));
  screen->tableViewDidSelectRowAtIndexPath(*screen->tableView, {0, 0});
  EXPECT_EQ(ui.alertTitle(), "修改小号昵称");
  ui.alertController()->textFields().front()->setText("12345678");
  ui.answerAlert("确认");
  flow();
  // The reload starts only after the rename is answered, so the test waits for both requests by
  // count. The extra flow() then handles the second reply.
  ASSERT_TRUE(server.waitForRequests(2, std::chrono::seconds(10)));
  flow();
  auto paths = server.received();
  ASSERT_EQ(paths.size(), 2u);
  // The account is identified by the row's username, "u1", not by its nickname or the new name.
  EXPECT_TRUE(paths[0].parameters["xiaohao"].isEqual(str("u1")));
  EXPECT_EQ(paths[1].path, "Sdkhome/myxiaohao") << "reloads after a rename";

  int logouts = 0;
  // The first call has no block set and must simply do nothing; the second runs the block, which
  // leaves the count at exactly 1.
  screen->doLogout();
  screen->logoutBlock = [&] { ++logouts; };
  screen->doLogout();
  EXPECT_EQ(logouts, 1);
}

}  // namespace
