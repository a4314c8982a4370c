/*
 * Drives the guide tab's article list, comment page and reply page against the fake server and
 * checks both the requests they send and what they show. A test scripts an answer for a path,
 * triggers the screen by a tap, a drag or a direct call, lets flow() run, then reads the last
 * request and the views. An answer stays in force until another is set for the same path, so it
 * has to be in place before the step that sends the request. The comment tests reach their page
 * through commentsPage(), which also fills the navigation member, where pages pushed later are
 * looked up.
 */
#include <gtest/gtest.h>

#include "platform/uikit/Screen.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQApi.h"
#include "platformsdk/core/TQSuWebVC.h"
#include "platformsdk/uikit/NSString+URLEncode.h"
#include "platformsdk/uikit/TQStickerDataManager.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/usercenter/TQPingCell.h"
#include "platformsdk/usercenter/TQPingTwoCell.h"
#include "platformsdk/usercenter/TQPingTwoVC.h"
#include "platformsdk/usercenter/TQPingVC.h"
#include "platformsdk/usercenter/TQStrategyCell.h"
#include "platformsdk/usercenter/TQStrategyVC.h"
#include "platformsdk/usercenter/TQSuStrategyVC.h"
#include "tests/platformsdk/usercenter/user_centre_fixture.h"

namespace {

using namespace uctest;

// One comment row as the server sends it: three likes, not yet liked, level 0, and no badge or
// coin keys. The entries in `more` add to these defaults or replace them.
ns::Value comment(int id, std::initializer_list<ns::Dictionary::Entry> more = {}) {
  ns::Dictionary d{{"id", ns::Value(id)},    {"full_name", str("玩家")},
                   {"content", str("好玩")}, {"createtime", str("12-01")},
                   {"good", ns::Value(3)},   {"isgood", ns::Value(0)},
                   {"level", ns::Value(0)}};
  // Set after the defaults, so a key given twice takes the caller's value: comment(2, {{"isgood",
  // 1}}) is a liked comment whose "good" is still 3.
  for (const auto& [key, value] : more) d.setObject(key, value);
  return ns::Value(std::move(d));
}

// Comment lists travel inside an answer with code 1, whereas the article list's page is sent bare.
// Swapping the two shapes would give a screen a reply in a form it is not tested with.
ns::Value comments(ns::Array lists, int nowPage, int totalPage) {
  return FakePlatformServer::abc(
      1, str(""), FakePlatformServer::pagedList(std::move(lists), nowPage, totalPage));
}

class GuideTest : public UserCentreTest {
 protected:
  // Page 1 of 1 without rows for each of the three lists. The tab loads its article list even when
  // a test is only after the comments, so that request needs a well-formed reply too.
  GuideTest() {
    server.answer("Sdkdetail/gonglue", FakePlatformServer::pagedList({}, 1, 1));
    server.answer("Sdkcomments/get", comments({}, 1, 1));
    server.answer("Sdkcomments/listscomments", comments({}, 1, 1));
  }
  // The comment page where the user centre shows it: the second page of the guide tab.
  std::shared_ptr<TQPingVC> commentsPage() {
    // The whole tab is built and switched by its second button (tag 11) because the comment page
    // loads its list only once it has come to rest in the pager. The timed flow gives the page
    // change its 0.3 s, the plain one lets the request that follows be answered.
    auto tab = std::make_shared<TQSuStrategyVC>();
    navigation = host(tab, 3);
    tab->doBtnClick(std::dynamic_pointer_cast<ui::Button>(tab->topView()->viewWithTag(11)));
    flow(0.3);
    flow();
    auto page = std::dynamic_pointer_cast<TQPingVC>(tab->childViewControllers().at(1));
    // A non-fatal check, since gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(page && page->isViewLoaded());
    return page;
  }
  // Set by commentsPage() and null until then. The article list test hosts its screen itself and
  // uses a local variable of the same name.
  std::shared_ptr<ui::NavigationController> navigation;
  // The cell the table itself holds for a row of section 0, or null if there is none or it is of
  // another type.
  std::shared_ptr<TQPingCell> pingRow(TQPingVC& page, long row) {
    return std::dynamic_pointer_cast<TQPingCell>(page.tableView()->cellForRowAtIndexPath({0, row}));
  }
};

// Follows the tab from its first load, where just the articles are requested, to the comment page
// reached by dragging, and then to the way back.
TEST_F(GuideTest, GuideTabHasTwoSegmentsAndLoadsCommentsWhenTheirPageRests) {
  auto tab = scene<TQSuStrategyVC>("TQSuStrategyVC");
  ASSERT_TRUE(tab);
  host(tab, 3);
  EXPECT_EQ(tab->navigationItem()->title(), "攻略");
  EXPECT_EQ(tab->topView()->frame().size.width, 240);
  auto guides = std::dynamic_pointer_cast<ui::Button>(tab->topView()->viewWithTag(10));
  auto talk = std::dynamic_pointer_cast<ui::Button>(tab->topView()->viewWithTag(11));
  ASSERT_TRUE(guides && talk);
  EXPECT_EQ(guides->currentTitle(), "攻略");
  EXPECT_EQ(talk->currentTitle(), "评论");
  EXPECT_EQ(talk->frame().size.width, 120);
  ASSERT_EQ(tab->childViewControllers().size(), 2u);
  EXPECT_EQ(tab->childViewControllers()[1]->className(), "TQPingVC");
  EXPECT_EQ(paths(), std::vector<std::string>{"Sdkdetail/gonglue"});

  // Letting go at 0.7 of the page width is past the middle, so the pager has to settle on the
  // second page. Only then may the comment button become the current one and the single comment
  // request go out.
  auto pager = tab->scrollView();
  pager->beginDrag();
  pager->dragTo({pager->bounds().size.width * 0.7, 0});
  pager->endDrag();
  flow(0.3);
  flow();
  EXPECT_EQ(tab->nowBtn(), talk);
  EXPECT_EQ(sentTo("Sdkcomments/get"), 1u);

  // A counter and not a flag, so that a back block called twice for one tap would fail as well.
  int roads = 0;
  tab->setBackBlock([&] { ++roads; });
  ASSERT_TRUE(ui.tap(tab->backBtn()));
  EXPECT_EQ(roads, 1);
}

// Runs one list through four replies: no rows, page 1 of 3, a page whose number is a text, and a
// page whose number is null. Each of the last three brings one article.
TEST_F(GuideTest, GuideListShowsTheEmptyViewPagesAndOpensArticles) {
  auto page = std::make_shared<TQStrategyVC>();
  auto navigation = host(page);
  // The full key list is compared, so an extra parameter fails just like a missing one.
  EXPECT_EQ(coretest::keysOf(lastTo("Sdkdetail/gonglue")),
            (std::vector<std::string>{"appid", "cpsId", "gid", "pagecode", "type", "username"}));
  // No refresh header here, unlike on the comment page, which is why the reload further down calls
  // the header's method directly.
  EXPECT_FALSE(page->showRefreshHeader());
  EXPECT_EQ(page->tempView()->superview(), page->view());
  EXPECT_TRUE(ui.findByText("此游戏暂无攻略，敬请期待哦~"));
  EXPECT_EQ(page->tempView()->center(), page->tableView()->center());

  auto article = [](const char* title) {
    return dict({{"post_title", str(title)},
                 {"post_date", str("12-01")},
                 {"openurl", str("http://example.invalid/a")}});
  };
  server.answer("Sdkdetail/gonglue", FakePlatformServer::pagedList({article("一")}, 1, 3));
  page->tableViewDidTriggerHeaderRefresh();
  flow();
  // Once there are rows the empty view is taken out of the view tree, not merely hidden.
  EXPECT_FALSE(page->tempView()->superview());
  auto row =
      std::dynamic_pointer_cast<TQStrategyCell>(page->tableView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->nameL.lock()->text(), "一");
  EXPECT_EQ(row->timeL.lock()->text(), "发布时间：12-01");

  // Page numbers as texts are read as numbers; a page without one keeps the page asked for.
  server.answer("Sdkdetail/gonglue", FakePlatformServer::pagedList({article("二")}, str("2"), 3));
  page->tableViewDidTriggerFooterRefresh();
  flow();
  EXPECT_EQ(page->page(), 2);
  // Here "now_page" is null and the total is left out. The request asked for page 3, so the page
  // becomes 3, and the article is still appended: 1 + 1 + 1 = 3 rows.
  server.answer("Sdkdetail/gonglue",
                dict({{"lists", list({article("三")})}, {"now_page", ns::Value::null()}}));
  page->tableViewDidTriggerFooterRefresh();
  flow();
  EXPECT_TRUE(lastTo("Sdkdetail/gonglue")["pagecode"].isEqual(str("3")));
  EXPECT_EQ(page->page(), 3);
  EXPECT_EQ(page->dataSource().size(), 3u);

  // Index 1 is the article that came with the second page. The helper gives each article the same
  // address, so the check below does not depend on the row.
  page->tableView()->userSelectRow({0, 1});
  flow(0.5);
  auto web = std::dynamic_pointer_cast<TQSuWebVC>(navigation->topViewController());
  ASSERT_TRUE(web);
  EXPECT_EQ(web->url, "http://example.invalid/a");
  EXPECT_TRUE(web->isShowSuperVc);
}

// "px" carries the order: "1" is sent on the first load under the title 按热度, "0" after choosing
// 按时间. The rows go from two to three with the next page, then down to one when the order changes.
TEST_F(GuideTest, CommentsSortByHeatFirstAndByTimeOnRequest) {
  server.answer("Sdkcomments/get", comments({comment(1), comment(2)}, 1, 2));
  auto page = commentsPage();
  auto sent = lastTo("Sdkcomments/get");
  EXPECT_EQ(coretest::keysOf(sent),
            (std::vector<std::string>{"appid", "cpsId", "gid", "pagecode", "px", "username"}));
  EXPECT_TRUE(sent["px"].isEqual(str("1")));
  EXPECT_EQ(page->menu()->title(), "按热度");
  EXPECT_TRUE(page->showRefreshHeader());
  EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 2);

  // Next page inside "c"; then "按时间" asks for page 1 again, by time.
  server.answer("Sdkcomments/get", comments({comment(3)}, 2, 2));
  page->tableViewDidTriggerFooterRefresh();
  flow();
  EXPECT_TRUE(lastTo("Sdkcomments/get")["pagecode"].isEqual(str("2")));
  EXPECT_EQ(page->dataSource().size(), 3u);
  // Has to be set before the option is tapped, because the choice itself sends the request.
  server.answer("Sdkcomments/get", comments({comment(9)}, 1, 1));
  ASSERT_TRUE(ui.tap(page->menu()->mainBtn())) << ui.describe();
  // The menu needs its opening time before the text of an option can be tapped.
  flow(0.3);
  ASSERT_TRUE(ui.tapText("按时间")) << ui.describe();
  flow(0.3);
  sent = lastTo("Sdkcomments/get");
  EXPECT_TRUE(sent["px"].isEqual(str("0")));
  EXPECT_TRUE(sent["pagecode"].isEqual(str("1")));
  EXPECT_EQ(page->menu()->title(), "按时间");
  // One row and not four: a new order starts the list afresh instead of adding to the rows of the
  // old one.
  ASSERT_EQ(page->dataSource().size(), 1u);
  EXPECT_TRUE(page->modelAt(0)->Id.isEqual(ns::Value(9)));

  // A refused first page shows the message and keeps the rows.
  server.answer("Sdkcomments/get", FakePlatformServer::abc(0, str("评论已关闭")));
  // Code 0 is a refusal. Besides keeping comment 9, the screen must end the header's refreshing
  // state, or the list would stay stuck in it.
  page->tableViewDidTriggerHeaderRefresh();
  flow();
  EXPECT_TRUE(ui.findByText("评论已关闭"));
  EXPECT_EQ(page->dataSource().size(), 1u);
  EXPECT_FALSE(page->isHeaderRefreshing());
}

// The coin badge depends on the level, which also picks its colour; the VIP badge depends on a
// non-empty "vippic"; the pay badge needs "paypic" to be a dictionary. Level 2 comes as a text to
// show that it is read as a number.
TEST_F(GuideTest, CommentRowsShowTitleBadgesByTheirRules) {
  struct Case {
    const char* what;
    ns::Value level;
    const char* vippic;
    ns::Value paypic;
    bool goldShown;
    const char* goldColour;
    bool payShown;
    // Distance from the name's right edge to the pay badge: 5 when it stands alone, 60 when the
    // VIP badge is there too. Checked only where payShown is true.
    double payLeft;
  } cases[] = {
      {"no title", ns::Value(0), "", ns::Value(), false, "", false, 0},
      {"level 1, pay badge alone", ns::Value(1), "", dict({{"pic", str("http://x.invalid/p")}}),
       true, "#6137E7", true, 5},
      {"level 2, both badges", str("2"), "http://x.invalid/v",
       dict({{"pic", str("http://x.invalid/p")}}), true, "#e6a04d", true, 60},
      {"pay badge that is not a dictionary", ns::Value(0), "http://x.invalid/v", str("p.png"),
       false, "", false, 0},
  };
  ns::Array lists;
  for (int i = 0; i < 4; ++i) {
    const auto& c = cases[i];
    // Each row gets 50 coins, so the missing coin badge in rows 0 and 3 comes from level 0 and not
    // from missing coins.
    lists.push_back(comment(i, {{"level", c.level},
                                {"vippic", str(c.vippic)},
                                {"paypic", c.paypic},
                                {"goldcoin", ns::Value(50)}}));
  }
  server.answer("Sdkcomments/get", comments(std::move(lists), 1, 1));
  auto page = commentsPage();
  for (int i = 0; i < 4; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    auto row = pingRow(*page, i);
    ASSERT_TRUE(row);
    EXPECT_EQ(!row->goldView.lock()->isHidden(), c.goldShown);
    if (c.goldShown) {
      EXPECT_EQ(row->goldL.lock()->text(), "奖励50金币");
      EXPECT_EQ(row->goldL.lock()->textColor(), XTExtention::colorWithHexString(c.goldColour));
    }
    EXPECT_EQ(!row->payPic.lock()->isHidden(), c.payShown);
    if (c.payShown) {
      EXPECT_EQ(row->payPicLeft.lock()->constant, c.payLeft);
      // The constant alone proves little if the constraint is not applied, so the distance is
      // measured again on the laid-out frames.
      EXPECT_EQ(row->payPic.lock()->frame().origin.x - cg::RectGetMaxX(row->nameL.lock()->frame()), c.payLeft)
          << "the pay badge sits that far after the name";
    }
    EXPECT_EQ(row->vipPic.lock()->isHidden(), std::string(c.vippic).empty());
  }
  EXPECT_EQ(pingRow(*page, 0)->nameL.lock()->text(), "玩家");
  EXPECT_EQ(pingRow(*page, 0)->showL.lock()->text(), "好玩");
}

// Row 0 is liked twice, first refused and then accepted, so its count goes 3, 3, 4. Row 1 arrives
// already liked and has its button disabled from the start.
TEST_F(GuideTest, LikeCountsInPlaceOnlyWhenTheServerAgrees) {
  server.answer("Sdkcomments/get",
                comments({comment(1), comment(2, {{"isgood", ns::Value(1)}})}, 1, 1));
  auto page = commentsPage();
  auto liked = pingRow(*page, 1);
  EXPECT_FALSE(liked->goodBtn.lock()->isEnabled());
  auto row = pingRow(*page, 0);
  EXPECT_TRUE(row->goodBtn.lock()->isEnabled());

  server.answer("Sdkcomments/good", FakePlatformServer::abc(0, str("太快了")));
  row->goodBtn.lock()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  flow();
  EXPECT_EQ(row->numberL.lock()->text(), "3");
  EXPECT_TRUE(row->goodBtn.lock()->isEnabled());
  EXPECT_FALSE(ui.findByText("太快了")) << "a like reports nothing";

  server.answer("Sdkcomments/good", FakePlatformServer::abc(1, str("")));
  row->goodBtn.lock()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  flow();
  EXPECT_EQ(coretest::keysOf(lastTo("Sdkcomments/good")),
            (std::vector<std::string>{"appid", "comments_id", "username"}));
  EXPECT_TRUE(lastTo("Sdkcomments/good")["comments_id"].isEqual(str("1")));
  EXPECT_EQ(row->numberL.lock()->text(), "4");
  EXPECT_FALSE(row->goodBtn.lock()->isEnabled());
  // The model has to change along with the label, as a cell filled from it again would otherwise
  // offer the like once more.
  EXPECT_TRUE(row->model()->isgood.boolValue());
  EXPECT_EQ(sentTo("Sdkcomments/get"), 1u) << "no reload";
}

// Adding one must not overflow. The largest signed and the largest unsigned 64-bit numbers stay as
// they are, while the text 9223372036854775806 still has room for one and becomes
// 9223372036854775807.
TEST_F(GuideTest, ALikeAtTheLargestCountKeepsIt) {
  server.answer("Sdkcomments/get",
                comments({comment(1, {{"good", ns::Value(9223372036854775807LL)}}),
                          comment(2, {{"good", ns::Value(18446744073709551615ULL)}}),
                          comment(3, {{"good", str("9223372036854775806")}})},
                         1, 1));
  auto page = commentsPage();
  server.answer("Sdkcomments/good", FakePlatformServer::abc(1, str("")));
  const char* after[] = {"9223372036854775807", "18446744073709551615", "9223372036854775807"};
  for (int i = 0; i < 3; ++i) {
    auto row = pingRow(*page, i);
    row->goodBtn.lock()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    flow();
    EXPECT_EQ(row->numberL.lock()->text(), after[i]) << "row " << i;
  }
}

// Types a text, adds an emoji from the sticker keyboard and sends both. In the posted content the
// emoji stands as its text, the `image` string of its entry.
TEST_F(GuideTest, CommentIsPostedThroughTheInputBarWithEmoji) {
  auto page = commentsPage();
  auto bar = page->inputView();
  EXPECT_EQ(bar->superview(), page->view());
  EXPECT_EQ(bar->frame().origin.y + bar->frame().size.height, page->view()->bounds().size.height);

  const auto& emojis = TQStickerDataManager::sharedInstance()->allEmojis();
  ASSERT_FALSE(emojis.empty());
  ASSERT_TRUE(ui.typeInto(bar->textView(), "好游戏"));
  ASSERT_TRUE(ui.tap(bar->emojiBtn()));
  // Time for the sticker keyboard to come up, since the emoji is tapped on screen.
  ui.advance(0.25);
  ASSERT_TRUE(ui.tap(ui.findByText(emojis[0]->image))) << ui.describe();
  const std::string posted = "好游戏" + emojis[0]->image;
  EXPECT_EQ(bar->plainText(), posted);

  server.answer("Sdkcomments/commit", FakePlatformServer::abc(0, str("审核中")));
  ASSERT_TRUE(ui.tap(bar->stickerKeyboard()->sendButton()));
  EXPECT_EQ(bar->plainText(), "") << "the bar is emptied before the answer";
  flow();
  auto sent = lastTo("Sdkcomments/commit");
  EXPECT_EQ(coretest::keysOf(sent),
            (std::vector<std::string>{"appid", "content", "cpsId", "gid", "username"}));
  EXPECT_TRUE(sent["content"].isEqual(ns::Value(posted)));
  EXPECT_TRUE(ui.findByText("审核中")) << "the message shows whatever the answer";
  EXPECT_EQ(sentTo("Sdkcomments/get"), 1u);
  ui.advance(3);

  // With the server out of reach there is no message to pass on, so the screen shows its own
  // general error text.
  unplug();
  page->doCommitWithText("再来");
  flow();
  EXPECT_TRUE(ui.findByText("服务器错误"));
}

// Opens comment 5, whose replies are asked for with "comments_id" while a new reply is posted with
// the same id as "pid".
TEST_F(GuideTest, RepliesShowTheCommentAsHeaderAndPostWithItsId) {
  server.answer("Sdkcomments/get",
                comments({comment(5, {{"content", str("这是一条评论")}})}, 1, 1));
  auto page = commentsPage();
  server.answer(
      "Sdkcomments/listscomments",
      comments({comment(51, {{"paypic", dict({{"pic", str("http://x.invalid/p")}})}})}, 1, 1));
  page->tableView()->userSelectRow({0, 0});
  flow(0.5);
  auto replies = std::dynamic_pointer_cast<TQPingTwoVC>(navigation->topViewController());
  ASSERT_TRUE(replies);
  // The reply page is handed the very model object of the tapped row, not a second one with the
  // same content.
  EXPECT_EQ(replies->headModel, page->modelAt(0));
  auto sent = lastTo("Sdkcomments/listscomments");
  EXPECT_EQ(coretest::keysOf(sent), (std::vector<std::string>{"appid", "comments_id", "cpsId",
                                                              "gid", "pagecode", "username"}));
  EXPECT_TRUE(sent["comments_id"].isEqual(str("5")));
  EXPECT_EQ(replies->navTitleL()->text(), "评论");

  // The header's height is the text's height at size 13, wrapped to the screen width less 32, plus
  // a fixed 147.5. A text 20 high would thus give 167.5.
  const double width = ui::Screen::mainScreen()->bounds().size.width - 32;
  const double expected = URLEncode::getHeightWithText("这是一条评论", width, 13) + 147.5;
  EXPECT_EQ(replies->headModel->headH(), expected);
  auto head = replies->headView();
  EXPECT_EQ(replies->tableView()->tableHeaderView(), head);
  EXPECT_EQ(head->frame().size.height, expected);
  EXPECT_EQ(head->showL.lock()->text(), "这是一条评论");
  auto row =
      std::dynamic_pointer_cast<TQPingTwoCell>(replies->tableView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->payPic.lock()->isHidden());
  // Reply 51 has a pay badge but no VIP badge, so the distance is 5, as in the comment rows.
  EXPECT_EQ(row->payPicLeft.lock()->constant, 5);

  server.answer("Sdkcomments/commit", FakePlatformServer::abc(1, str("回复成功")));
  // The fixture's tabs are plain navigation controllers, which leave hidesBottomBarWhenPushed
  // unset: the tab bar stays over the pushed page's bottom here, so the bar is driven directly.
  replies->inputView()->textView()->setText("同意");
  replies->inputView()->doSendBtnClick();
  flow();
  sent = lastTo("Sdkcomments/commit");
  EXPECT_TRUE(sent["pid"].isEqual(str("5")));
  EXPECT_TRUE(sent["content"].isEqual(str("同意")));
  EXPECT_TRUE(ui.findByText("回复成功"));

  // The pay badge opens the title rules on the reply page's stack.
  ASSERT_TRUE(ui.tap(row->payPic.lock())) << ui.describe();
  flow(0.5);
  auto web = std::dynamic_pointer_cast<TQSuWebVC>(navigation->topViewController());
  ASSERT_TRUE(web);
  EXPECT_EQ(web->name, "用户头衔等级说明");
  EXPECT_EQ(web->url, TQApi::url("Agreement/tx"));
}

}  // namespace
