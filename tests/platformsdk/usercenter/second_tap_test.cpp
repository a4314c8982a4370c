// A second tap while the server is slow sends nothing, on every user-centre control that sends a
// request: the security forms and their code buttons, the claims, comments, replies and likes.
// Each row taps its control twice before the reply may come, three times over (a cut connection,
// a refusal, an acceptance): each try sends exactly one request, the first tap of the next try
// sends again (the control came back at the end of the last), and the acceptance's follow-up runs
// once. An accepted claim or like stays held until a list shows it claimed or liked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../core/held_replies.h"
#include "platform/foundation/Describe.h"
#include "platform/uikit/ScrollView.h"
#include "platformsdk/uikit/UIView+Extension.h"
#include "platformsdk/usercenter/TQGiftCell.h"
#include "platformsdk/usercenter/TQGiftVC.h"
#include "platformsdk/usercenter/TQPingCell.h"
#include "platformsdk/usercenter/TQPingTwoHead.h"
#include "platformsdk/usercenter/TQPingTwoVC.h"
#include "platformsdk/usercenter/TQPingVC.h"
#include "platformsdk/usercenter/TQSuBangView.h"
#include "platformsdk/usercenter/TQSuCouponSubView.h"
#include "platformsdk/usercenter/TQSuCouponVC.h"
#include "platformsdk/usercenter/TQSuForgetView.h"
#include "platformsdk/usercenter/TQSuJieView.h"
#include "platformsdk/usercenter/TQSuRzView.h"
#include "platformsdk/usercenter/TQSuStrategyVC.h"
#include "tests/platformsdk/usercenter/user_centre_fixture.h"
#include "tests/platformsdk/usercenter/user_centre_window_fixture.h"

namespace {

using namespace uctest;

// The control under test, as its screen shows it.
struct Control {
  // One tap; false when the touch did not reach the control.
  std::function<bool()> tap;
  // How often the acceptance's follow-up ran (the owner told, the list reloaded, the count
  // raised); empty where an acceptance has no follow-up to count.
  std::function<int()> followUps;
};

class SecondTapTest;

struct Row {
  const char* name;
  const char* path;
  ns::Value (*refusal)();
  ns::Value (*acceptance)();
  std::function<Control(SecondTapTest&)> open;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

ns::Value abcRefused() { return FakePlatformServer::abc(0, str("稍后再试")); }
ns::Value abcAccepted() { return FakePlatformServer::abc(1, str("成功")); }
ns::Value zbcRefused() { return FakePlatformServer::zbc(0, {{"b", str("身份证号有误")}}); }
ns::Value zbcAccepted() { return FakePlatformServer::zbc(1, {{"nrz", str("1")}, {"frz", 1}}); }

ns::Value comment(int id, int liked = 0, int likes = 3) {
  return dict({{"id", ns::Value(id)},
               {"full_name", str("玩家")},
               {"content", str("好玩")},
               {"createtime", str("12-01")},
               {"good", ns::Value(likes)},
               {"isgood", ns::Value(liked)},
               {"level", ns::Value(0)}});
}

class SecondTapTest : public UserCentreTest, public ::testing::WithParamInterface<Row> {
 public:
  // For the rows' openers.
  using UserCentreTest::flow;
  using UserCentreTest::host;
  using UserCentreTest::scene;
  using UserCentreTest::sentTo;
  using UserCentreTest::server;
  using UserCentreTest::ui;
  using UserCentreTest::window;

  // A form of the user centre on a dimming cover, as the home shows it.
  template <typename T>
  std::shared_ptr<T> onCover(const char* nib) {
    auto cover = std::make_shared<ui::View>(window->bounds());
    window->addSubview(cover);
    auto form = Extension::ViewFromXib<T>(nib);
    form->setCenter(cover->center());
    cover->addSubview(form);
    flow();
    return form;
  }

  // Counts the calls of a block.
  std::function<void()> counting() {
    return [count = counts_.emplace_back(std::make_shared<int>(0))] { ++*count; };
  }
  std::function<int()> counted() {
    return [count = counts_.back()] { return *count; };
  }
  // Requests to `path` sent from now on.
  std::function<int()> sentFromNow(const std::string& path) {
    return [this, path, before = sentTo(path)] { return int(sentTo(path) - before); };
  }

  // An accepted claim or like holds its pack or comment for as long as the process lives, per
  // account and sub-account: each test (and each repeat of it) plays as an account of its own.
  SecondTapTest() {
    static int tests = 0;
    ++tests;
    auto share = ShareVale::sharedInstance();
    share->setUserName(ns::Value("alice" + std::to_string(tests)));
    share->xiaohao_id = ns::Value(tests);
  }

  // The comment page of the guide tab, one comment in it.
  std::shared_ptr<TQPingVC> commentsPage() {
    server.answer("Sdkdetail/gonglue", FakePlatformServer::pagedList({}, 1, 1));
    server.answer(
        "Sdkcomments/get",
        FakePlatformServer::abc(1, str(""), FakePlatformServer::pagedList({comment(5)}, 1, 1)));
    auto tab = std::make_shared<TQSuStrategyVC>();
    navigation = host(tab, 3);
    tab->doBtnClick(std::dynamic_pointer_cast<ui::Button>(tab->topView()->viewWithTag(11)));
    flow(0.3);
    flow();
    return std::dynamic_pointer_cast<TQPingVC>(tab->childViewControllers().at(1));
  }
  // The replies of that comment.
  std::shared_ptr<TQPingTwoVC> repliesPage() {
    auto page = commentsPage();
    server.answer("Sdkcomments/listscomments",
                  FakePlatformServer::abc(1, str(""), FakePlatformServer::pagedList({}, 1, 1)));
    page->tableView()->userSelectRow({0, 0});
    flow(0.5);
    return std::dynamic_pointer_cast<TQPingTwoVC>(navigation->topViewController());
  }

  // The gift page, listing what the server says for the first kind.
  std::shared_ptr<TQGiftVC> giftPage() {
    auto page = scene<TQGiftVC>("TQGiftVC");
    host(page);
    return page;
  }
  // A list of one pack.
  static ns::Value packs(int id, bool claimed) {
    return list({dict({{"id", ns::Value(id)},
                       {"name", str("每日礼包")},
                       {"status", ns::Value(claimed)},
                       {"code", str("GIFT-7")},
                       {"excerpt", str("钻石x10")},
                       {"end_time", str("2027-01-01")}})});
  }
  static std::shared_ptr<ui::Button> firstGift(TQGiftVC& page) {
    auto cell =
        std::dynamic_pointer_cast<TQGiftCell>(page.tableView.lock()->cellForRowAtIndexPath({0, 0}));
    return cell ? cell->btn.lock() : nullptr;
  }
  // Another kind and back, the way a player has the list asked for again.
  void relist(TQGiftVC& page) {
    ASSERT_TRUE(ui.tap(page.btnsView.lock()->viewWithTag(2)));
    flow();
    ASSERT_TRUE(ui.tap(page.btnsView.lock()->viewWithTag(1)));
    flow();
  }
  static std::shared_ptr<ui::Button> firstLike(TQPingVC& page) {
    auto cell =
        std::dynamic_pointer_cast<TQPingCell>(page.tableView()->cellForRowAtIndexPath({0, 0}));
    return cell ? cell->goodBtn.lock() : nullptr;
  }
  // The comment list, pulled down, shows the one comment as the server now has it. Only the
  // list's answer is waited for: a like's may be held.
  void pullDown(TQPingVC& page, int id, int liked, int likes) {
    server.answer(
        "Sdkcomments/get",
        FakePlatformServer::abc(1, str(""),
                                FakePlatformServer::pagedList({comment(id, liked, likes)}, 1, 1)));
    const auto before = page.modelAt(0);
    page.tableViewDidTriggerHeaderRefresh();
    EXPECT_TRUE(ns::RunLoop::main()->runUntil([&] { return page.modelAt(0) != before; },
                                              std::chrono::seconds(20)));
    ui.settle();
  }

  // What the requests to `path` named in `field`, as the server received them.
  std::vector<std::string> sentIds(const std::string& path, const std::string& field) const {
    std::vector<std::string> ids;
    for (const auto& r : server.received())
      if (r.path == path) ids.push_back(ns::describe(r.parameters[field]));
    return ids;
  }

  coretest::HeldReplies held{server};
  std::shared_ptr<ui::NavigationController> navigation;

 private:
  std::vector<std::shared_ptr<int>> counts_;
};

// A tap through the UI driver.
std::function<bool()> tapping(SecondTapTest& t, const std::shared_ptr<ui::View>& control) {
  return [&t, control] { return t.ui.tap(control); };
}

const Row kRows[] = {
    {"RealNameForm", "login/idcheck", zbcRefused, zbcAccepted,
     [](SecondTapTest& t) {
       auto form = t.onCover<TQSuRzView>("TQSuRzView");
       form->nameF->setText("张三");
       form->codeF->setText("110101199003070011");
       form->rzBlock = t.counting();
       return Control{tapping(t, form->commitBtn), t.counted()};
     }},
    {"BindPhoneCode", "Sdkhome/yzm", abcRefused, abcAccepted,
     [](SecondTapTest& t) {
       auto form = t.onCover<TQSuBangView>("TQSuBangView");
       form->numF->setText("13812345678");
       return Control{tapping(t, form->codeBtn), nullptr};
     }},
    {"BindPhone", "Sdkhome/bdtel", abcRefused, abcAccepted,
     [](SecondTapTest& t) {
       auto form = t.onCover<TQSuBangView>("TQSuBangView");
       form->numF->setText("13812345678");
       form->codeF->setText("1234");
       auto told = t.counting();
       form->backBlock = [told](const std::string&) { told(); };
       return Control{tapping(t, form->commitBtn), t.counted()};
     }},
    {"ForgottenPasswordCode", "Sdkhome/yzm", abcRefused, abcAccepted,
     [](SecondTapTest& t) {
       auto form = t.onCover<TQSuForgetView>("TQSuForgetView");
       form->numF->setText("13812345678");
       return Control{tapping(t, form->codeBtn), nullptr};
     }},
    {"ForgottenPassword", "Sdkhome/forgetpassword", abcRefused, abcAccepted,
     [](SecondTapTest& t) {
       auto form = t.onCover<TQSuForgetView>("TQSuForgetView");
       form->numF->setText("13812345678");
       form->pwdF->setText("secret1");
       form->codeF->setText("1234");
       return Control{tapping(t, form->commitBtn), nullptr};
     }},
    {"UnbindPhoneCode", "Sdkhome/yzm", abcRefused, abcAccepted,
     [](SecondTapTest& t) {
       auto form = t.onCover<TQSuJieView>("TQSuJieView");
       return Control{tapping(t, form->codeBtn), nullptr};
     }},
    {"UnbindPhone", "Sdkhome/jiebang", abcRefused, abcAccepted,
     [](SecondTapTest& t) {
       auto form = t.onCover<TQSuJieView>("TQSuJieView");
       form->codeF->setText("1234");
       form->backBlock = t.counting();
       return Control{tapping(t, form->commitBtn), t.counted()};
     }},
    {"GiftClaim", "Card1/receive", abcRefused, abcAccepted,
     [](SecondTapTest& t) {
       t.server.answer("Sdkdetail1/card", list({dict({{"id", ns::Value(7)},
                                                      {"name", str("新手礼包")},
                                                      {"status", ns::Value(false)},
                                                      {"excerpt", str("钻石x10")},
                                                      {"end_time", str("2027-01-01")}})}));
       auto page = SecondTapTest::scene<TQGiftVC>("TQGiftVC");
       t.host(page);
       auto cell = std::dynamic_pointer_cast<TQGiftCell>(
           page->tableView.lock()->cellForRowAtIndexPath({0, 0}));
       return Control{tapping(t, cell->btn.lock()), t.sentFromNow("Sdkdetail1/card")};
     }},
    {"CouponClaimByRow", "Sdkdetailxiaov2/getcoupon", abcRefused, abcAccepted,
     [](SecondTapTest& t) {
       t.server.answer(
           "Sdkdetailxiaov2/couponlists",
           FakePlatformServer::abc(1, str(""),
                                   dict({{"data", list({dict({{"cid", 7},
                                                              {"gamename", str("仙途")},
                                                              {"coupon_money", str("10")},
                                                              {"pay_money", str("100")},
                                                              {"is_get", str("0")}})})}})));
       auto page = SecondTapTest::scene<TQSuCouponVC>("TQSuCouponVC");
       t.host(page);
       auto table = page->tableView();
       return Control{[table] {
                        table->userSelectRow({0, 0});
                        return true;
                      },
                      t.sentFromNow("Sdkdetailxiaov2/couponlists")};
     }},
    {"CouponClaimAll", "Sdkdetailxiaov2/getcouponall", abcRefused, abcAccepted,
     [](SecondTapTest& t) {
       t.server.answer("Sdkdetailxiaov2/couponlists",
                       FakePlatformServer::abc(1, str(""), dict({{"data", list({})}})));
       auto page = SecondTapTest::scene<TQSuCouponVC>("TQSuCouponVC");
       // On a navigation controller of its own: a tab bar would cover the button's band.
       t.window->setRootViewController(std::make_shared<ui::NavigationController>(page));
       t.flow();
       return Control{tapping(t, page->getAllBtn.lock()),
                      t.sentFromNow("Sdkdetailxiaov2/couponlists")};
     }},
    {"CouponClaimForASubAccount", "Sdkdetailxiaov2/getcoupon", abcRefused, abcAccepted,
     [](SecondTapTest& t) {
       t.server.answer("Sdkdetailxiao/record",
                       FakePlatformServer::abc(
                           1, str(""), list({dict({{"id", 31}, {"nickname", str("小号一")}})})));
       auto holder = std::make_shared<ui::View>(t.window->bounds());
       t.window->addSubview(holder);
       auto sub = TQSuCouponSubView::ViewFromXib();
       holder->addSubview(sub);
       sub->cid = "7";
       sub->loadData();
       t.flow();
       sub->collectionView->userSelectItem({0, 0});
       return Control{tapping(t, sub->getBtn), nullptr};
     }},
    {"Comment", "Sdkcomments/commit", abcRefused, abcAccepted,
     [](SecondTapTest& t) {
       auto bar = t.commentsPage()->inputView();
       return Control{[&t, bar] {
                        // A tap that sent took the text: the next try types it again.
                        if (bar->plainText().empty()) bar->textView()->setText("好游戏");
                        return t.ui.tap(bar->sendBtn());
                      },
                      nullptr};
     }},
    {"Reply", "Sdkcomments/commit", abcRefused, abcAccepted,
     [](SecondTapTest& t) {
       // The tab bar covers the pushed page's bottom in this fixture: the bar is driven directly.
       auto bar = t.repliesPage()->inputView();
       return Control{[bar] {
                        if (bar->plainText().empty()) bar->textView()->setText("同意");
                        bar->doSendBtnClick();
                        return true;
                      },
                      nullptr};
     }},
    {"LikeOfAComment", "Sdkcomments/good", abcRefused, abcAccepted,
     [](SecondTapTest& t) {
       auto page = t.commentsPage();
       auto row =
           std::dynamic_pointer_cast<TQPingCell>(page->tableView()->cellForRowAtIndexPath({0, 0}));
       auto model = page->modelAt(0);
       return Control{tapping(t, row->goodBtn.lock()),
                      [model] { return int(model->good.integerValue()) - 3; }};
     }},
    {"LikeInTheRepliesHeader", "Sdkcomments/good", abcRefused, abcAccepted,
     [](SecondTapTest& t) {
       auto page = t.repliesPage();
       auto head = page->headView();
       auto model = page->headModel;
       return Control{tapping(t, head->goodBtn.lock()),
                      [model] { return int(model->good.integerValue()) - 3; }};
     }},
};

TEST_P(SecondTapTest, ASecondTapWhileTheServerIsSlowSendsNothing) {
  const Row& row = GetParam();
  Control control = row.open(*this);
  const std::size_t before = sentTo(row.path);
  testkit::Reply cut;
  cut.close = testkit::Reply::Close::BeforeHeaders;
  struct Try {
    const char* name;
    std::function<void()> script;
  } tries[] = {
      {"cut", [&] { server.answerRaw(row.path, cut); }},
      {"refused", [&] { server.answer(row.path, row.refusal()); }},
      {"accepted", [&] { server.answer(row.path, row.acceptance()); }},
  };
  std::size_t n = 0;
  for (const Try& attempt : tries) {
    SCOPED_TRACE(attempt.name);
    attempt.script();
    held.hold(row.path);
    EXPECT_TRUE(control.tap()) << "the control is back after the last try\n" << ui.describe();
    control.tap();
    held.letGo();
    flow();
    EXPECT_EQ(sentTo(row.path), before + ++n) << "one request per try";
    ui.advance(3);  // the toast goes
  }
  if (control.followUps) {
    EXPECT_EQ(control.followUps(), 1) << "the acceptance followed once";
  }
  ui.advance(30);  // a code button's countdown runs out
}

INSTANTIATE_TEST_SUITE_P(Controls, SecondTapTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

// The logout is told to the game, which logs out on it: a second tap while the user centre goes
// tells it nothing more.
class CentreLogout : public UserCentreWindowTest {};

TEST_F(CentreLogout, ASecondTapWhileTheCentreClosesReportsNothing) {
  std::vector<std::string> codes;
  KPTHelperBtn::shared()->FailedBlock = [&](const std::string&, const std::string& code) {
    codes.push_back(code);
  };
  ASSERT_TRUE(open());
  auto logout = ui.findByText("注销登录");
  ASSERT_TRUE(logout);
  // The button ends the home's page: scrolled to.
  for (auto v = logout->superview(); v; v = v->superview()) {
    if (auto page = std::dynamic_pointer_cast<ui::ScrollView>(v)) {
      page->setContentOffset(
          {0, std::max(0.0, page->contentSize().height - page->bounds().size.height)}, false);
      break;
    }
  }
  ui.settle();
  ASSERT_TRUE(ui.tap(logout)) << ui.describe();
  ui.tap(logout);
  ui.advance(0.3);
  EXPECT_EQ(codes, std::vector<std::string>{"-9"});
}

// A form closed and let go while its request is out: the answer finds nothing to give back or to
// tell, and nothing breaks (the sanitizers watch).
TEST_F(SecondTapTest, AFormGoneBeforeItsAnswerIsLeftAlone) {
  int told = 0;
  struct Case {
    const char* path;
    std::function<std::shared_ptr<ui::Control>()> open;
  } cases[] = {
      {"login/idcheck",
       [&]() -> std::shared_ptr<ui::Control> {
         server.answer("login/idcheck", zbcAccepted());
         auto form = onCover<TQSuRzView>("TQSuRzView");
         form->nameF->setText("张三");
         form->codeF->setText("110101199003070011");
         form->rzBlock = [&] { ++told; };
         return form->commitBtn;
       }},
      {"Sdkhome/bdtel",
       [&]() -> std::shared_ptr<ui::Control> {
         server.answer("Sdkhome/bdtel", abcAccepted());
         auto form = onCover<TQSuBangView>("TQSuBangView");
         form->numF->setText("13812345678");
         form->codeF->setText("1234");
         form->backBlock = [&](const std::string&) { ++told; };
         return form->commitBtn;
       }},
      {"Sdkhome/yzm",
       [&]() -> std::shared_ptr<ui::Control> {
         server.answer("Sdkhome/yzm", abcAccepted());
         return onCover<TQSuJieView>("TQSuJieView")->codeBtn;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    held.hold(c.path);
    std::weak_ptr<ui::View> form;
    {
      auto control = c.open();
      form = control->superview();
      ASSERT_TRUE(ui.tap(control));
      form.lock()->superview()->removeFromSuperview();  // the cover, and the form with it
    }
    ui.settle();
    EXPECT_TRUE(form.expired()) << "nothing holds the form while its request is out";
    held.letGo();
    flow();
    EXPECT_EQ(sentTo(c.path), 1u);
  }
  EXPECT_EQ(told, 0);
  ui.advance(30);
}

// A claim holds its pack, not the cell that sent it: a reload while the claim is out may put the
// pack on another cell and another pack on that one. The pack claims nothing more wherever it
// shows; the other pack claims at once.
TEST_F(SecondTapTest, AGiftClaimHoldsItsPackAcrossReloadsAndCells) {
  auto pack = [](int id, const char* name) {
    return dict({{"id", ns::Value(id)},
                 {"name", str(name)},
                 {"status", ns::Value(false)},
                 {"excerpt", str("钻石x10")},
                 {"end_time", str("2027-01-01")}});
  };
  server.answer("Sdkdetail1/card", list({pack(7, "新手礼包"), pack(8, "每日礼包")}));
  auto page = scene<TQGiftVC>("TQGiftVC");
  host(page);
  auto table = page->tableView.lock();
  auto showing = [&](const char* name) -> std::shared_ptr<TQGiftCell> {
    for (long row = 0; row < table->numberOfRowsInSection(0); ++row) {
      auto cell = std::dynamic_pointer_cast<TQGiftCell>(table->cellForRowAtIndexPath({0, row}));
      if (cell && cell->nameL.lock()->text() == name) return cell;
    }
    return nullptr;
  };
  auto sender = showing("新手礼包");
  ASSERT_TRUE(sender);

  server.answer("Card1/receive", abcRefused());
  held.hold("Card1/receive");
  ASSERT_TRUE(ui.tap(sender->btn.lock()));
  // Another kind and back: the list comes again, its cells handed out anew. (Only the list's
  // answer is waited for: the claim's is held.)
  auto listed = [&](std::size_t rows) {
    EXPECT_TRUE(ns::RunLoop::main()->runUntil([&] { return page->dataSource.size() == rows; },
                                              std::chrono::seconds(20)));
    ui.settle();
  };
  server.answer("Sdkdetail1/card", list({}));
  ASSERT_TRUE(ui.tap(page->btnsView.lock()->viewWithTag(2)));
  listed(0);
  server.answer("Sdkdetail1/card", list({pack(7, "新手礼包"), pack(8, "每日礼包")}));
  ASSERT_TRUE(ui.tap(page->btnsView.lock()->viewWithTag(1)));
  listed(2);
  auto claimed = showing("新手礼包");
  auto other = showing("每日礼包");
  ASSERT_TRUE(claimed && other);
  ASSERT_EQ(other, sender) << "the cell that sent the claim shows the other pack now";
  EXPECT_FALSE(claimed->btn.lock()->isEnabled());
  EXPECT_TRUE(other->btn.lock()->isEnabled());
  ui.tap(claimed->btn.lock());
  ASSERT_TRUE(ui.tap(other->btn.lock()));
  held.letGo();
  flow();
  // Each pack claimed once: the two claims went on two connections, in either order.
  EXPECT_THAT(sentIds("Card1/receive", "cardid"), ::testing::UnorderedElementsAre("7", "8"));
  EXPECT_TRUE(claimed->btn.lock()->isEnabled()) << "the answer gives the pack back";
  ui.advance(3);
}

// A like holds its comment, not the model one list read made of it: a reload while the like is out
// shows the comment anew, on another row, and its button there sends nothing until the answer,
// which gives it back; another comment likes at once.
TEST_F(SecondTapTest, ALikeHoldsItsCommentAcrossAReload) {
  auto page = commentsPage();
  auto likeButton = [&](long row) {
    auto cell = std::dynamic_pointer_cast<TQPingCell>(page->tableView()->cellForRowAtIndexPath({0, row}));
    return cell ? cell->goodBtn.lock() : nullptr;
  };
  server.answer("Sdkcomments/good", abcRefused());
  held.hold("Sdkcomments/good");
  ASSERT_TRUE(ui.tap(likeButton(0)));
  server.answer("Sdkcomments/get", FakePlatformServer::abc(
                                       1, str(""), FakePlatformServer::pagedList({comment(6), comment(5)}, 1, 1)));
  page->tableViewDidTriggerHeaderRefresh();
  // Only the list's answer is waited for: the like's is held.
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return page->dataSource().size() == 2; },
                                            std::chrono::seconds(20)));
  ui.settle();
  ASSERT_TRUE(page->modelAt(1)->Id.isEqual(ns::Value(5)));
  ASSERT_TRUE(likeButton(0) && likeButton(1));
  EXPECT_FALSE(likeButton(1)->isEnabled());
  EXPECT_TRUE(likeButton(0)->isEnabled());
  ui.tap(likeButton(1));
  ASSERT_TRUE(ui.tap(likeButton(0)));
  held.letGo();
  flow();
  EXPECT_THAT(sentIds("Sdkcomments/good", "comments_id"),
              ::testing::UnorderedElementsAre("5", "6"));
  EXPECT_TRUE(likeButton(1)->isEnabled()) << "the refusal gives the comment's button back";
  ui.advance(3);
}

// An accepted claim keeps its pack held until the list the page asks for next shows it claimed: a
// tap before that list's answer claims nothing more, and the list then shows the copy button. A
// pack that a later list shows unclaimed again (a daily pack) is free again.
TEST_F(SecondTapTest, AnAcceptedClaimHoldsItsPackUntilTheListShowsItClaimed) {
  constexpr int kPack = 7;
  server.answer("Sdkdetail1/card", packs(kPack, false));
  auto page = giftPage();
  server.answer("Card1/receive", abcAccepted());
  server.answer("Sdkdetail1/card", packs(kPack, true));
  held.hold("Sdkdetail1/card");
  ASSERT_TRUE(ui.tap(firstGift(*page)));
  // The claim is answered; the list it asks for again is held.
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return sentTo("Sdkdetail1/card") == 2; },
                                            std::chrono::seconds(20)));
  ui.settle();
  EXPECT_FALSE(firstGift(*page)->isEnabled()) << "still shown unclaimed, and held";
  ui.tap(firstGift(*page));
  held.letGo();
  flow();
  EXPECT_EQ(sentTo("Card1/receive"), 1u);
  ASSERT_EQ(firstGift(*page)->currentTitle(), "复制");
  EXPECT_TRUE(firstGift(*page)->isEnabled());
  ASSERT_TRUE(ui.tap(firstGift(*page)));
  flow(0.2);
  EXPECT_EQ(sentTo("Card1/receive"), 1u) << "a copy sends nothing";

  // The next day's list offers the pack again.
  server.answer("Sdkdetail1/card", packs(kPack, false));
  relist(*page);
  ASSERT_EQ(firstGift(*page)->currentTitle(), "领取");
  EXPECT_TRUE(ui.tap(firstGift(*page)));
  flow();
  EXPECT_EQ(sentTo("Card1/receive"), 2u);
  ui.advance(3);
}

// While the lists still show an accepted claim's pack unclaimed it stays held, for that
// sub-account only: another sub-account may claim the pack.
TEST_F(SecondTapTest, AnAcceptedClaimHoldsThePackForItsSubAccountOnly) {
  constexpr int kPack = 7;
  auto share = ShareVale::sharedInstance();
  const ns::Value claimer = share->xiaohao_id;
  server.answer("Sdkdetail1/card", packs(kPack, false));
  auto page = giftPage();
  server.answer("Card1/receive", abcAccepted());
  ASSERT_TRUE(ui.tap(firstGift(*page)));
  flow();
  EXPECT_EQ(sentTo("Sdkdetail1/card"), 2u);
  EXPECT_FALSE(firstGift(*page)->isEnabled()) << "the list lags behind the claim";
  share->xiaohao_id = ns::Value(-1);
  relist(*page);
  EXPECT_TRUE(firstGift(*page)->isEnabled());
  share->xiaohao_id = claimer;
  relist(*page);
  EXPECT_FALSE(firstGift(*page)->isEnabled());
  ui.advance(3);
}

// An accepted like keeps its comment held until a list shows it liked, on every row showing it:
// the like goes out (from the comment's row, or from the reply page's header, the player then
// going back), a pull-down's list made while it was out still shows the comment unliked, and a tap
// on that row after the acceptance sends nothing; the next list shows it liked. A later list that
// shows it unliked again gives the button back.
void likeThenTapTheRowAfterAReload(SecondTapTest& t, bool fromHeader) {
  constexpr int kComment = 5;
  std::shared_ptr<TQPingVC> page;
  std::shared_ptr<ui::Button> first;
  if (fromHeader) {
    auto replies = t.repliesPage();
    page = std::dynamic_pointer_cast<TQPingVC>(
        t.navigation->viewControllers().front()->childViewControllers().at(1));
    first = replies->headView()->goodBtn.lock();
  } else {
    page = t.commentsPage();
    first = SecondTapTest::firstLike(*page);
  }

  t.server.answer("Sdkcomments/good", abcAccepted());
  t.held.hold("Sdkcomments/good");
  ASSERT_TRUE(t.ui.tap(first));
  if (fromHeader) {
    t.navigation->popViewControllerAnimated(true);
    t.ui.advance(1);
  }
  t.pullDown(*page, kComment, 0, 3);
  t.held.letGo();
  t.flow();
  ASSERT_EQ(t.sentTo("Sdkcomments/good"), 1u);
  EXPECT_FALSE(SecondTapTest::firstLike(*page)->isEnabled());
  t.ui.tap(SecondTapTest::firstLike(*page));
  t.flow();
  EXPECT_EQ(t.sentTo("Sdkcomments/good"), 1u) << "no second like";

  t.pullDown(*page, kComment, 1, 4);
  auto row =
      std::dynamic_pointer_cast<TQPingCell>(page->tableView()->cellForRowAtIndexPath({0, 0}));
  EXPECT_EQ(row->numberL.lock()->text(), "4");
  EXPECT_FALSE(row->goodBtn.lock()->isEnabled());

  t.pullDown(*page, kComment, 0, 3);
  EXPECT_TRUE(SecondTapTest::firstLike(*page)->isEnabled())
      << "the list that showed it liked let it go";
  t.ui.advance(3);
}

TEST_F(SecondTapTest, AnAcceptedLikeHoldsItsCommentUntilAListShowsItLiked) {
  likeThenTapTheRowAfterAReload(*this, false);
}

TEST_F(SecondTapTest, ALikeFromTheRepliesHeaderHoldsTheCommentsRow) {
  likeThenTapTheRowAfterAReload(*this, true);
}

// A like from the replies header, and back to the list with no reload: a tap on the comment's row
// while the like is out sends nothing, and the row then shows the comment liked.
TEST_F(SecondTapTest, ALikeFromTheRepliesHeaderHoldsTheRowItCameFrom) {
  auto replies = repliesPage();
  auto page = std::dynamic_pointer_cast<TQPingVC>(
      navigation->viewControllers().front()->childViewControllers().at(1));
  server.answer("Sdkcomments/good", abcAccepted());
  held.hold("Sdkcomments/good");
  ASSERT_TRUE(ui.tap(replies->headView()->goodBtn.lock()));
  navigation->popViewControllerAnimated(true);
  ui.advance(1);
  ui.tap(firstLike(*page));
  held.letGo();
  flow();
  EXPECT_EQ(sentTo("Sdkcomments/good"), 1u) << "the comment is liked once";
  EXPECT_FALSE(firstLike(*page)->isEnabled());
}

// Likewise a like is held for the account that liked only.
TEST_F(SecondTapTest, AnAcceptedLikeHoldsTheCommentForItsAccountOnly) {
  constexpr int kComment = 5;
  auto page = commentsPage();
  server.answer("Sdkcomments/good", abcAccepted());
  ASSERT_TRUE(ui.tap(firstLike(*page)));
  flow();
  pullDown(*page, kComment, 0, 3);
  EXPECT_FALSE(firstLike(*page)->isEnabled()) << "the list lags behind the like";
  auto share = ShareVale::sharedInstance();
  const ns::Value liker = share->userName();
  share->setUserName(str("bob"));
  pullDown(*page, kComment, 0, 3);
  EXPECT_TRUE(firstLike(*page)->isEnabled());
  share->setUserName(liker);
  pullDown(*page, kComment, 0, 3);
  EXPECT_FALSE(firstLike(*page)->isEnabled());
}

// While a comment is out, a send from the keyboard's return key (the send buttons are held) keeps
// the text in the bar; it goes once the answer has come.
TEST_F(SecondTapTest, ASendWhileACommentIsOutKeepsTheText) {
  auto bar = commentsPage()->inputView();
  server.answer("Sdkcomments/commit", abcAccepted());
  held.hold("Sdkcomments/commit");
  ASSERT_TRUE(ui.typeInto(bar->textView(), "好游戏"));
  ASSERT_TRUE(ui.tap(bar->sendBtn()));
  ASSERT_TRUE(ui.typeInto(bar->textView(), "再来一条"));
  ui.pressReturn();  // the bar takes the new line as a send, never as text
  EXPECT_EQ(bar->plainText(), "再来一条");
  held.letGo();
  flow();
  EXPECT_EQ(sentTo("Sdkcomments/commit"), 1u);
  EXPECT_EQ(bar->plainText(), "再来一条");
  ASSERT_TRUE(ui.tap(bar->sendBtn()));
  flow();
  EXPECT_EQ(sentTo("Sdkcomments/commit"), 2u);
  EXPECT_TRUE(lastTo("Sdkcomments/commit")["content"].isEqual(str("再来一条")));
  ui.advance(3);
}

}  // namespace
