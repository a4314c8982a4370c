// Every list of the user centre through one table of cases: first page, next page, refusal,
// transport failure, last page, empty list, and replies of the wrong shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "list_screen_fixture.h"
#include "platform/foundation/Describe.h"
#include "platformsdk/core/TQApi.h"
#include "platformsdk/usercenter/TQSuBillVC.h"

namespace {

using coretest::str;
using listtest::dict;
using listtest::rows;
using testkit::FakePlatformServer;

// A reply of the list's own shape. A nil counter leaves its key out.
using ReplyMaker = std::function<ns::Value(int a, const ns::Value& list, const ns::Value& now,
                                           const ns::Value& total)>;

// The refusal text travels with every status, accepted replies too, so finding 拒绝 on the screen
// means the list chose to show it, not merely that it was sent.
ns::Value inC(int a, const ns::Value& list, const ns::Value& now, const ns::Value& total) {
  return FakePlatformServer::abc(a, str("拒绝"),
                                 dict({{"lists", list}, {"now_page", now}, {"total_page", total}}));
}
ns::Value topLevel(int a, const ns::Value& list, const ns::Value& now, const ns::Value& total) {
  auto reply = dict({{"lists", list}, {"now_page", now}, {"total_page", total}});
  // A refusal replaces the whole reply: the list and both counters handed in are dropped. That is
  // why RefusedFirstPage, which passes one row with status 0, expects these lists to end with
  // none.
  if (a != 1) reply = dict({{"a", a}, {"b", str("拒绝")}});  // these lists read no status
  return reply;
}
// Here the list itself is "c", and the counters stand beside it under names of their own. "allnum"
// gets the same page count the other lists get as "total_page".
ns::Value messages(int a, const ns::Value& list, const ns::Value& now, const ns::Value& total) {
  return dict({{"a", a}, {"b", str("拒绝")}, {"c", list}, {"nowpage", now}, {"allnum", total}});
}
// Both counters are dropped, so a case that says page 1 of 3 still reaches this list as a reply
// with no page numbers.
ns::Value couponCentre(int a, const ns::Value& list, const ns::Value&, const ns::Value&) {
  return FakePlatformServer::abc(a, str("拒绝"), dict({{"data", list}}));
}

struct ListCase {
  const char* scene;
  const char* path;
  ReplyMaker reply;
  bool readsStatus;  // page 1 refused shows "b" and keeps the rows
  bool paged;        // has a next page
  // The exact set of parameters the first request may carry, in any order, as both sides are
  // sorted before the comparison. A missing key fails as much as an extra one.
  std::vector<std::string> keys;
};

// A row added here runs through every test below; its two flags pick the branches and skips. A
// paged row needs "pagecode" among its keys, since the tests read the page asked for from it.
const ListCase kLists[] = {
    {"TQSuBillVC",
     "Sdkhome/getdjqlog",
     inC,
     true,
     true,
     {"username", "appid", "type", "screen", "pagecode"}},
    {"TQSuOrderVC",
     "Sdkhome/bookinglist",
     topLevel,
     false,
     true,
     {"username", "type", "cpsId", "pagecode"}},
    {"TQSuMyOrderVC",
     "Sdkhome/mybookinglist",
     topLevel,
     false,
     true,
     {"username", "type", "cpsId", "pagecode"}},
    {"TQSuMyCouponVC",
     "Sdkhomexiao/mycoupon",
     topLevel,
     false,
     true,
     {"username", "gid", "cpsId", "appid", "status", "pagecode"}},
    {"TQUserMsgVC", "Mynews/listnews", messages, true, true, {"username", "channel", "pagecode"}},
    {"TQSuCouponVC",
     "Sdkdetailxiaov2/couponlists",
     couponCentre,
     true,
     false,
     {"username", "type", "cpsId", "gid"}},
};

class PagedListsTest : public listtest::ListScreenTest {
 protected:
  // The reply must be scripted before this call, because opening the screen sends the first
  // request. The log is cleared first so that what is read from it belongs to this case and not to
  // the one before.
  std::shared_ptr<TQRefreshViewController> openList(const ListCase& c) {
    server.clearLog();
    return open<TQRefreshViewController>(c.scene);
  }
  void answer(const ListCase& c, int a, ns::Array list, const ns::Value& now,
              const ns::Value& total) {
    server.answer(c.path, c.reply(a, ns::Value(std::move(list)), now, total));
  }
  int sentPage() { return lastSent()["pagecode"].intValue(); }
};

TEST_F(PagedListsTest, FirstPageNextPageAndTheLastPage) {
  for (const auto& c : kLists) {
    SCOPED_TRACE(c.scene);
    // Page 1 of 2 leaves a page to fetch, so a paged list's footer must stay idle. The next
    // answer, page 2 of 2, ends it with 2 + 1 = 3 rows.
    answer(c, 1, rows(2), 1, 2);
    auto screen = openList(c);
    ASSERT_TRUE(screen);
    EXPECT_EQ(lastPath(), c.path);
    auto keys = coretest::keysOf(lastSent());
    auto expected = c.keys;
    std::sort(keys.begin(), keys.end());  // the form goes sorted
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(rowCount(*screen), 2);
    ASSERT_TRUE(footer(*screen)) << "the footer comes with the first page";
    if (!c.paged) {
      EXPECT_EQ(footer(*screen)->state(), TQRefreshStateNoMoreData) << "one page only";
      continue;
    }
    EXPECT_EQ(sentPage(), 1);
    EXPECT_EQ(footer(*screen)->state(), TQRefreshStateIdle);

    answer(c, 1, rows(1, 3), 2, 2);
    screen->tableViewDidTriggerFooterRefresh();
    flow();
    EXPECT_EQ(sentPage(), 2);
    EXPECT_EQ(rowCount(*screen), 3) << "appended";
    EXPECT_EQ(screen->page(), 2);
    EXPECT_EQ(footer(*screen)->state(), TQRefreshStateNoMoreData);
    EXPECT_TRUE(ui.findByText("已全部加载完毕"));

    // Page 1 again replaces the rows; a first page that is the last one ends the footer at once.
    answer(c, 1, rows(1), 1, 1);
    screen->tableViewDidTriggerHeaderRefresh();
    flow();
    EXPECT_EQ(rowCount(*screen), 1);
    EXPECT_EQ(footer(*screen)->state(), TQRefreshStateNoMoreData);
  }
}

TEST_F(PagedListsTest, NextPageTakesTheReplyWhateverItsStatus) {
  for (const auto& c : kLists) {
    if (!c.paged || !c.readsStatus) continue;  // the others have no status at all
    SCOPED_TRACE(c.scene);
    answer(c, 1, rows(2), 1, 3);
    auto screen = openList(c);
    ASSERT_TRUE(screen);
    // Status 0 comes with a row here. The row must be appended and the text stay hidden, the
    // opposite of a refused first page.
    server.answer(c.path, c.reply(0, ns::Value(rows(1, 3)), 2, 3));
    screen->tableViewDidTriggerFooterRefresh();
    flow();
    EXPECT_EQ(rowCount(*screen), 3);
    EXPECT_FALSE(ui.findByText("拒绝"));
  }
}

TEST_F(PagedListsTest, RefusedFirstPage) {
  for (const auto& c : kLists) {
    SCOPED_TRACE(c.scene);
    answer(c, 1, rows(2), 1, 3);
    auto screen = openList(c);
    ASSERT_TRUE(screen);
    ui.advance(3);  // earlier toasts gone
    // Taken from the screen because it differs by list: idle after page 1 of 3, already ended for
    // the unpaged one. The refusal below says page 1 of 1, so a list that did finish on it would
    // turn from idle to ended.
    const auto before = footer(*screen)->state();
    answer(c, 0, rows(1), 1, 1);
    screen->tableViewDidTriggerHeaderRefresh();
    flow();
    if (c.readsStatus) {
      EXPECT_TRUE(ui.findByText("拒绝"));
      EXPECT_EQ(rowCount(*screen), 2) << "rows kept";
      EXPECT_EQ(footer(*screen)->state(), before) << "no finishing call";
    } else {
      EXPECT_FALSE(ui.findByText("拒绝"));
      EXPECT_EQ(rowCount(*screen), 0) << "a reply without lists has no rows";
    }
  }
}

TEST_F(PagedListsTest, RefusedFirstPageOnOpeningShowsNoFooter) {
  for (const auto& c : kLists) {
    if (!c.readsStatus) continue;
    SCOPED_TRACE(c.scene);
    // The refusal carries a row, so an empty screen shows that the status kept it out and not that
    // there was nothing to show.
    answer(c, 0, rows(1), 1, 1);
    auto screen = openList(c);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(ui.findByText("拒绝"));
    EXPECT_EQ(rowCount(*screen), 0);
    EXPECT_FALSE(footer(*screen));
    // Lets the toast go, or the next case could find this one's text and pass without showing its
    // own.
    ui.advance(3);
  }
}

TEST_F(PagedListsTest, TransportFailureKeepsRowsAndTheRaisedPage) {
  for (const auto& c : kLists) {
    SCOPED_TRACE(c.scene);
    answer(c, 1, rows(2), 1, 3);
    auto screen = openList(c);
    ASSERT_TRUE(screen);
    unplug();
    screen->tableViewDidTriggerHeaderRefresh();
    flow();
    EXPECT_EQ(rowCount(*screen), 2);
    EXPECT_EQ(screen->page(), 1);
    if (c.paged) {
      screen->tableViewDidTriggerFooterRefresh();
      flow();
      EXPECT_EQ(rowCount(*screen), 2);
      // The page goes up when the request is made and a failure does not take it back: page 2 with
      // only page 1's two rows. The header pull before it asked for page 1, so it left the number
      // at 1.
      EXPECT_EQ(screen->page(), 2) << "the raised page stays";
      EXPECT_EQ(footer(*screen)->state(), TQRefreshStateIdle);
    }
    EXPECT_FALSE(ui.findByText("服务器错误")) << "lists fail silently";
    // Undoes unplug() for the next case, whose opening needs the server. Keep any ASSERT above
    // unplug(): one failing in between would leave the test with the base still changed.
    TQApi::setApiBase(server.apiBase());
  }
}

TEST_F(PagedListsTest, EmptyListAndListsOfTheWrongType) {
  // In order: an empty array, null, an object with an index for its key, a string, and a nil that
  // leaves the key out altogether.
  const ns::Value wrong[] = {ns::Value(ns::Array{}), ns::Value::null(),
                             dict({{"0", dict({{"id", 1}})}}), str("lists"), ns::Value()};
  for (const auto& c : kLists) {
    for (const auto& list : wrong) {
      SCOPED_TRACE(std::string(c.scene) + " " + ns::describe(list));
      // Goes round answer(), which takes only an array and could not send the other shapes.
      server.answer(c.path, c.reply(1, list, 1, 1));
      auto screen = openList(c);
      ASSERT_TRUE(screen);
      EXPECT_EQ(rowCount(*screen), 0);
      // An accepted reply brings the footer even with no rows, unlike a refusal on opening.
      ASSERT_TRUE(footer(*screen));
      EXPECT_EQ(footer(*screen)->state(), TQRefreshStateNoMoreData);
    }
    // Entries that are not objects are left out, JSON text of an object too.
    ns::Array mixed = rows(1);
    mixed.push_back(str("x"));
    mixed.push_back(ns::Value(7));
    // The text holds the fields of a real row, so only its type can rule it out: four entries, one
    // row.
    mixed.push_back(str(R"({"id":5,"cid":5,"title":"t5"})"));
    server.answer(c.path, c.reply(1, ns::Value(std::move(mixed)), 1, 1));
    auto screen = openList(c);
    ASSERT_TRUE(screen);
    EXPECT_EQ(rowCount(*screen), 1) << c.scene;
  }
}

// A next page whose reply lacks the page number keeps the page it asked for, so the page after
// it is asked next and no page comes twice.
TEST_F(PagedListsTest, NextPageWithoutAPageNumberKeepsThePageAsked) {
  for (const auto& c : kLists) {
    if (!c.paged) continue;
    SCOPED_TRACE(c.scene);
    answer(c, 1, rows(1), 1, 3);
    auto screen = openList(c);
    ASSERT_TRUE(screen);
    // The number is first absent, then an empty array. From page 1 the pulls ask for 2 and then 3,
    // and 3 of 3 ends the footer. Were a missing number read as 0, the second pull would ask for
    // page 1 again.
    for (const auto& missing : {ns::Value(), ns::Value(ns::Array{})}) {
      answer(c, 1, rows(1), missing, 3);
      screen->tableViewDidTriggerFooterRefresh();
      flow();
    }
    EXPECT_EQ(screen->page(), 3);
    EXPECT_EQ(sentPage(), 3);
    EXPECT_EQ(rowCount(*screen), 3);
    EXPECT_EQ(footer(*screen)->state(), TQRefreshStateNoMoreData);
  }
}

}  // namespace
