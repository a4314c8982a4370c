/*
 * Drives pull-to-refresh headers and load-more footers on a scroll view and checks their state,
 * texts, insets and the number of refresh callbacks. The fixture supplies a simulated UI, a
 * window, a scroll view and one shared counter that the attached controls increment. Each test
 * adds the scroll view to the window itself, because one of them needs a header that is not yet on
 * screen. Settling the driver applies pending work, while advancing it steps time, so a test can
 * look just before and just after a delay ends. Preferred languages and refresh caches are static
 * state, so the fixture sets and clears them around every test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Window.h"
#include "platformsdk/uikit/NSBundle+TQRefresh.h"
#include "platformsdk/uikit/TQRefreshAutoNormalFooter.h"
#include "platformsdk/uikit/TQRefreshBackNormalFooter.h"
#include "platformsdk/uikit/TQRefreshGifHeader.h"
#include "platformsdk/uikit/TQRefreshNormalHeader.h"
#include "platformsdk/uikit/UIScrollView+TQRefresh.h"
#include "testing/TestHomes.h"
#include "testing/UiDriver.h"
#include "tests/platformsdk/uikit/kit_helpers.h"

namespace {

using TQRefresh::TQ_footer;
using TQRefresh::TQ_header;

// Texts are checked in simplified Chinese, the platform's own language.
class RefreshTest : public ::testing::Test {
 protected:
  RefreshTest() {
    // The provider goes in before the caches are dropped, so that the first lookup afterwards
    // already sees Chinese. In the other order, something cached for another language could
    // survive into the test.
    ns::Bundle::setPreferredLanguagesProvider(
        [] { return std::vector<std::string>{"zh-Hans-CN"}; });
    TQRefresh::TQ_resetRefreshCaches();
    window = ui.showWindow();
    // The height of 480 is the viewport size behind the footer offsets below. The view is not
    // added to the window here.
    table->setFrame({{0, 0}, {320, 480}});
  }
  ~RefreshTest() override {
    // This body runs before the members are destroyed, so the caches are cleared while the
    // fixture's main bundle is still in place.
    ns::Bundle::setPreferredLanguagesProvider(nullptr);
    TQRefresh::TQ_resetRefreshCaches();
  }

  // The callback captures the fixture by raw pointer, so the header must not outlive the test.
  std::shared_ptr<TQRefreshNormalHeader> attachHeader() {
    auto header =
        TQRefreshHeader::headerWithRefreshingBlock<TQRefreshNormalHeader>([this] { ++refreshes; });
    TQRefresh::setTQ_header(*table, header);
    ui.settle();
    return header;
  }
  std::shared_ptr<TQRefreshAutoNormalFooter> attachFooter(double contentHeight) {
    // The content size is set before the footer is attached, so the footer finds its real position
    // at once: a height of 1000 puts it at y = 1000.
    table->setContentSize({320, contentHeight});
    auto footer = TQRefreshFooter::footerWithRefreshingBlock<TQRefreshAutoNormalFooter>(
        [this] { ++refreshes; });
    TQRefresh::setTQ_footer(*table, footer);
    ui.settle();
    return footer;
  }
  // Moves the offset without a drag, which separates the effect of position from the effect of a
  // finger being released.
  void scrollTo(double y) {
    table->setContentOffset({0, y});
    ui.settle();
  }

  // Members are built in this order and destroyed in reverse, so the scroll view and the window go
  // before the driver, and the driver before the bundle and the homes.
  h5test::TestHomes homes;
  kittest::ScopedMainBundle bundle;
  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> window;
  // A plain scroll view: a table would size its content from its rows.
  std::shared_ptr<ui::ScrollView> table = ui::make<ui::ScrollView>();
  // Shared by every control whose callback increments it, so a test that attaches several in turn
  // must account for the sum or reset it.
  int refreshes = 0;
};

TEST_F(RefreshTest, HeaderPullReleaseRefreshAndEnd) {
  // The inset of 64 shifts every limit: the list rests at -64, and the header, 54 high, is fully
  // shown at -(64 + 54) = -118.
  table->setContentInset({64, 0, 0, 0});
  window->addSubview(table);
  auto header = attachHeader();
  EXPECT_EQ(header->frame(), (cg::Rect{{0, -54}, {320, 54}}));
  EXPECT_EQ(header->stateLabel()->text(), "下拉可以刷新");
  EXPECT_EQ(header->lastUpdatedTimeLabel()->text(), "最后更新：无记录");

  // Nothing happens above -64; below -118 while dragging releasing would refresh.
  table->beginDrag();
  table->dragTo({0, -60});
  EXPECT_EQ(header->state(), TQRefreshStateIdle);
  EXPECT_EQ(header->pullingPercent(), 0);
  // The pull is measured from the resting offset: (91 - 64) / 54 = 27 / 54 = 0.5. At -60 the
  // offset has not left the inset, so it counted as 0.
  table->dragTo({0, -91});
  EXPECT_DOUBLE_EQ(header->pullingPercent(), 0.5);
  table->dragTo({0, -119});
  EXPECT_EQ(header->state(), TQRefreshStatePulling);
  EXPECT_EQ(header->stateLabel()->text(), "松开立即刷新");
  // The limit itself is not enough. One point beyond, at -119, arms the header, and coming back to
  // exactly -118 disarms it.
  table->dragTo({0, -118});
  EXPECT_EQ(header->state(), TQRefreshStateIdle);
  table->dragTo({0, -150});
  EXPECT_EQ(header->state(), TQRefreshStatePulling);
  ui.settle();
  // The b entry of a rotation transform is the sine of its angle, so this reads how far the arrow
  // has turned once its animation has settled.
  EXPECT_DOUBLE_EQ(header->arrowView()->transform().b,
                   std::sin(TQRefreshNormalHeader::kArrowUpAngle));

  table->endDrag();
  EXPECT_EQ(header->state(), TQRefreshStateRefreshing);
  EXPECT_EQ(header->stateLabel()->text(), "正在刷新数据中...");
  EXPECT_EQ(refreshes, 0);  // the call comes after the inset animation
  ui.settle();
  // The inset grows by the header's height, 64 + 54 = 118, and the offset matches it, so the
  // header stays fully visible while loading.
  EXPECT_EQ(table->contentInset().top, 118);
  EXPECT_EQ(table->contentOffset().y, -118);
  EXPECT_TRUE(header->loadingView()->isAnimating());
  EXPECT_TRUE(header->arrowView()->isHidden());
  ui.advance(0.25);
  EXPECT_EQ(refreshes, 1);

  // While refreshing the room follows the content, between 64 and 118.
  scrollTo(-90);
  EXPECT_EQ(table->contentInset().top, 90);
  scrollTo(-30);
  EXPECT_EQ(table->contentInset().top, 64);
  // Returns to the full pull, so that ending has to bring the inset down from 118 to 64.
  scrollTo(-118);

  int ended = 0;
  // The second call arrives before the posted end has run. Ending twice must still run the
  // completion block once, which the count of 1 below confirms.
  header->endRefreshingWithCompletionBlock([&] { ++ended; });
  header->endRefreshing();
  EXPECT_EQ(header->state(), TQRefreshStateRefreshing);  // posted
  ui.settle();
  EXPECT_EQ(header->state(), TQRefreshStateIdle);
  // The state turns idle as soon as the posted end runs, but the inset needs the closing
  // animation, so the inset and the completion block are checked after this wait.
  ui.advance(0.4);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(table->contentInset().top, 64);
  EXPECT_EQ(header->pullingPercent(), 0);
  EXPECT_FALSE(header->loadingView()->isAnimating());
  EXPECT_FALSE(header->arrowView()->isHidden());
  EXPECT_EQ(refreshes, 1);
  // The key is written out here, so a change to it, which would orphan dates already stored, fails
  // the test.
  auto stored = ns::UserDefaults::standardUserDefaults()
                    ->objectForKey("TQRefreshHeaderLastUpdatedTimeKey")
                    .asDate();
  ASSERT_TRUE(stored);
  EXPECT_EQ(header->lastUpdatedTime(), stored);
  // Only the prefix is compared, since the hour and minute that follow depend on the clock.
  EXPECT_EQ(header->lastUpdatedTimeLabel()->text().rfind("最后更新：今天 ", 0), 0u);
}

TEST_F(RefreshTest, HeaderDraggedThroughTheDriver) {
  window->addSubview(table);
  auto header = attachHeader();
  header->setAutomaticallyChangeAlpha(true);
  EXPECT_EQ(header->alpha(), 0);  // follows the pull while not refreshing
  // With no top inset the limit is -54, and a finger movement of 150 points down, released at its
  // end, goes past it.
  ASSERT_TRUE(ui.drag(table, {0, 150}));
  EXPECT_EQ(header->state(), TQRefreshStateRefreshing);
  EXPECT_EQ(header->alpha(), 1);
  ui.advance(0.25);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(table->contentInset().top, 54);
  header->endRefreshing();
  ui.advance(0.4);
  EXPECT_EQ(header->alpha(), 0);
  EXPECT_EQ(table->contentInset().top, 0);
}

TEST_F(RefreshTest, BeginRefreshingOffScreenWaitsForTheFirstDraw) {
  auto header = attachHeader();
  // The view has no window yet, so the request is held in a waiting state that already counts as
  // refreshing. Time alone does not fire the callback; joining the window does, after the usual
  // 0.25 s.
  header->beginRefreshing();
  EXPECT_EQ(header->state(), TQRefreshStateWillRefresh);
  EXPECT_TRUE(header->isRefreshing());
  ui.advance(1);
  EXPECT_EQ(refreshes, 0);
  window->addSubview(table);
  ui.settle();
  EXPECT_EQ(header->state(), TQRefreshStateRefreshing);
  ui.advance(0.25);
  EXPECT_EQ(refreshes, 1);
}

TEST_F(RefreshTest, SlotsAndAttaching) {
  window->addSubview(table);
  auto header = attachHeader();
  auto footer = attachFooter(100);
  // A control is inserted behind the existing subviews, so the one attached last is at the front
  // of the list. Inserting the header again would push the footer off that place, which is what
  // the next check would notice.
  ASSERT_EQ(table->subviews().front(), footer);
  // Setting the same control again neither removes nor re-inserts it.
  TQRefresh::setTQ_header(*table, header);
  EXPECT_EQ(table->subviews().front(), footer);
  EXPECT_EQ(TQ_header(*table), header);
  // A replaced header leaves the view; the slot does not keep it alive.
  std::weak_ptr<TQRefreshHeader> old = header;
  // Drops the test's own reference, so that only the view and the slot could still keep the old
  // header alive.
  header.reset();
  // The helper has already put the new header in the slot, so the outer call sets the same control
  // a second time and changes nothing.
  TQRefresh::setTQ_header(*table, attachHeader());
  EXPECT_TRUE(old.expired());

  // On a plain view a control watches nothing.
  auto plain = ui::make<ui::View>(cg::Rect{{0, 0}, {320, 480}});
  auto loose = TQRefreshHeader::headerWithRefreshingBlock<TQRefreshNormalHeader>([] {});
  plain->addSubview(loose);
  EXPECT_EQ(loose->scrollView(), nullptr);
  // On a scroll view the header took the full 320 points of width. Here it keeps 0, although its
  // parent is just as wide.
  EXPECT_EQ(loose->frame().size.width, 0);

  // A hidden header ignores offsets.
  TQ_header(*table)->setHidden(true);
  table->beginDrag();
  // Far beyond the -54 at which a visible header would be armed.
  table->dragTo({0, -200});
  EXPECT_EQ(TQ_header(*table)->state(), TQRefreshStateIdle);
  table->endDrag();
}

TEST_F(RefreshTest, LastUpdatedText) {
  window->addSubview(table);
  auto header = attachHeader();
  auto calendar = ns::Calendar::currentCalendar();
  // Builds dates from calendar fields, so the cases can be written in the same fields that the
  // label shows.
  auto at = [&](int y, int mo, int d, int h, int mi) {
    return calendar.dateFromComponents({y, mo, d, h, mi});
  };
  ns::Date now = at(2025, 3, 15, 10, 0);
  // The clock is fixed before any label is built, because "today" and "this year" are relative to
  // it. The date gives seconds as a double, which the cast truncates to the wall clock's own tick.
  ui.clock()->setWallTime(ns::WallTime(std::chrono::duration_cast<ns::WallTime::duration>(
      std::chrono::duration<double>(now.timeIntervalSince1970()))));
  // The text shortens with closeness to the fixed date of 2025-03-15: time only for the same day,
  // month and day for the same year, the full date otherwise, and a fixed phrase when nothing is
  // stored.
  struct Case {
    std::optional<ns::Date> stored;
    std::string text;
  } cases[] = {
      {at(2025, 3, 15, 8, 5), "最后更新：今天 08:05"},
      // The same day of the month in another month or year is not today.
      {at(2025, 2, 15, 9, 30), "最后更新：02-15 09:30"},
      {at(2024, 3, 15, 9, 30), "最后更新：2024-03-15 09:30"},
      {at(2025, 1, 2, 7, 0), "最后更新：01-02 07:00"},
      {at(2023, 12, 31, 23, 59), "最后更新：2023-12-31 23:59"},
      {std::nullopt, "最后更新：无记录"},
  };
  auto defaults = ns::UserDefaults::standardUserDefaults();
  for (const auto& c : cases) {
    defaults->setObject(c.stored ? ns::Value(*c.stored) : ns::Value(),
                        TQRefreshHeader::kDefaultLastUpdatedTimeKey);
    // The loop writes to the defaults, not to the header. Setting the key again, even to the same
    // value, makes the header read the date and rebuild its label.
    header->setLastUpdatedTimeKey(header->lastUpdatedTimeKey());
    EXPECT_EQ(header->lastUpdatedTimeLabel()->text(), c.text);
  }
  header->setLastUpdatedTimeText([](std::optional<ns::Date> d) { return d ? "custom" : "never"; });
  // Nothing is stored under this key, so the custom formatter receives no date and answers
  // "never".
  header->setLastUpdatedTimeKey("another key");
  EXPECT_EQ(header->lastUpdatedTimeLabel()->text(), "never");
}

TEST_F(RefreshTest, LanguageChoiceAndMainBundleOverride) {
  struct Case {
    const char* preferred;
    const char* folder;
  } cases[] = {{"en-GB", "en"},      {"zh-Hans-CN", "zh-Hans"},
               {"zh-HK", "zh-Hant"}, {"zh-Hant-TW", "zh-Hant"},
               {"fr", "en"},         {"", "en"}};
  // A region can decide the script, as zh-HK gives the traditional folder, and a language without
  // a folder, such as fr, falls back to English.
  for (const auto& c : cases)
    EXPECT_EQ(TQRefresh::TQ_languageFor(c.preferred), c.folder) << c.preferred;

  EXPECT_EQ(TQRefresh::TQ_localizedStringForKey("TQRefreshAutoFooterNoMoreDataText"),
            "已经全部加载完毕");
  ASSERT_NE(TQRefresh::TQ_arrowImage(), nullptr);
  EXPECT_EQ(TQRefresh::TQ_arrowImage()->renderingMode(), ui::ImageRenderingMode::AlwaysTemplate);

  // Without the SDK bundle the refresh bundle is looked for at the top of the main bundle, and the
  // main bundle's own table wins.
  kittest::TempFolder folder;
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(folder.path()) / "TQRefresh.bundle/zh-Hans.lproj");
  fs::create_directories(fs::path(folder.path()) / "zh-Hans.lproj");
  // The stream is a temporary that closes at the end of the statement, so the table is on disk
  // before it is looked up.
  std::ofstream(fs::path(folder.path()) / "TQRefresh.bundle/zh-Hans.lproj/Localizable.strings")
      << "\"TQRefreshHeaderIdleText\" = \"拉\";\n\"TQRefreshHeaderPullingText\" = \"放\";\n";
  std::ofstream(fs::path(folder.path()) / "zh-Hans.lproj/Localizable.strings")
      << "\"TQRefreshHeaderPullingText\" = \"松手\";\n";
  // Declared after the folder, so it is destroyed first and the main bundle no longer points there
  // when the folder object goes.
  kittest::ScopedMainBundle other(folder.path());
  // The lookups above may have been cached from the fixture's bundle, so the caches are dropped
  // before the new one is read.
  TQRefresh::TQ_resetRefreshCaches();
  // Three sources in turn: a key found only in the refresh bundle, a key in both tables, where the
  // main bundle's text wins, and a key in neither, which returns the caller's default.
  EXPECT_EQ(TQRefresh::TQ_localizedStringForKey("TQRefreshHeaderIdleText"), "拉");
  EXPECT_EQ(TQRefresh::TQ_localizedStringForKey("TQRefreshHeaderPullingText"), "松手");
  EXPECT_EQ(TQRefresh::TQ_localizedStringForKey("TQRefreshHeaderRefreshingText", "默认"), "默认");
  EXPECT_EQ(TQRefresh::TQ_arrowImage(), nullptr);
}

TEST_F(RefreshTest, AutoFooterTriggersOnlyWhenReachingTheEnd) {
  window->addSubview(table);
  auto footer = attachFooter(1000);
  // This footer claims its 44 points of room as soon as it is attached, not only while loading.
  EXPECT_EQ(table->contentInset().bottom, 44);
  EXPECT_EQ(footer->frame(), (cg::Rect{{0, 1000}, {320, 44}}));
  EXPECT_EQ(footer->stateLabel()->text(), "点击或上拉加载更多");

  // The end line is C - V + B = 1000 - 480 + 44.
  scrollTo(563);
  EXPECT_EQ(footer->state(), TQRefreshStateIdle);
  // Switched off so that the jump past 564 starts nothing. The step from 700 to 600 is then made
  // with it on, and a falling offset does not load even beyond the line.
  footer->setAutomaticallyRefresh(false);
  scrollTo(700);
  footer->setAutomaticallyRefresh(true);
  scrollTo(600);  // moving up across the line
  EXPECT_EQ(footer->state(), TQRefreshStateIdle);
  scrollTo(0);
  // Reaching the line exactly is enough here, since 1000 - 480 + 44 = 564, while 563 was one point
  // short.
  scrollTo(564);
  EXPECT_EQ(footer->state(), TQRefreshStateRefreshing);
  EXPECT_EQ(footer->stateLabel()->text(), "正在加载更多的数据...");
  EXPECT_TRUE(footer->loadingView()->isAnimating());
  // The callback comes 0.5 s after loading starts, so 0.49 s is too early and the next 0.01 s
  // completes it.
  ui.advance(0.49);
  EXPECT_EQ(refreshes, 0);
  ui.advance(0.01);
  EXPECT_EQ(refreshes, 1);

  // Loading, then no more data: nothing triggers until reset.
  scrollTo(0);
  scrollTo(600);
  int ended = 0;
  footer->setEndRefreshingCompletionBlock([&] { ++ended; });
  // Takes effect within the call, so the block and the text can be checked without settling.
  footer->endRefreshingWithNoMoreData();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(footer->stateLabel()->text(), "已经全部加载完毕");
  EXPECT_FALSE(footer->loadingView()->isAnimating());
  scrollTo(0);
  scrollTo(600);
  EXPECT_EQ(footer->state(), TQRefreshStateNoMoreData);
  footer->resetNoMoreData();
  scrollTo(0);
  scrollTo(600);
  EXPECT_EQ(footer->state(), TQRefreshStateRefreshing);
  ui.advance(0.5);
  EXPECT_EQ(refreshes, 2);

  // Content growth moves the footer; hiding while loading returns it to idle and gives the room
  // back.
  table->setContentSize({320, 1500});
  EXPECT_EQ(footer->frame().origin.y, 1500);
  // Hiding gives back the 44 points and showing claims them again, so removing the footer
  // afterwards has to end at 0 rather than at -44 or 44.
  footer->setHidden(true);
  EXPECT_EQ(footer->state(), TQRefreshStateIdle);
  EXPECT_EQ(table->contentInset().bottom, 0);
  footer->setHidden(false);
  EXPECT_EQ(table->contentInset().bottom, 44);
  TQRefresh::setTQ_footer(*table, nullptr);
  EXPECT_EQ(table->contentInset().bottom, 0);
}

TEST_F(RefreshTest, ShortListLoadsOnDragEndOrTap) {
  window->addSubview(table);
  auto footer = attachFooter(200);
  // Content of 200 plus a footer of 44 fits in the 480-point view, so there is no end to scroll to
  // and offsets alone do not load.
  scrollTo(10);
  scrollTo(300);
  EXPECT_EQ(footer->state(), TQRefreshStateIdle);
  scrollTo(0);
  // A drag pulled down and released above the top does not load; one ending at the top does.
  ASSERT_TRUE(ui.drag(table, {0, 80}));
  EXPECT_EQ(footer->state(), TQRefreshStateIdle);
  ASSERT_TRUE(ui.drag(table, {0, -40}));
  EXPECT_EQ(footer->state(), TQRefreshStateRefreshing);
  ui.advance(0.5);
  EXPECT_EQ(refreshes, 1);
  footer->endRefreshing();
  EXPECT_EQ(footer->state(), TQRefreshStateIdle);

  scrollTo(0);
  ASSERT_TRUE(ui.tap(footer->stateLabel()));
  EXPECT_EQ(footer->state(), TQRefreshStateRefreshing);
  ui.advance(0.5);
  EXPECT_EQ(refreshes, 2);

  // Hiding an empty list's footer by itself has no effect: the table's reload does not ask it.
  auto list = ui::make<ui::TableView>(cg::Rect{{0, 0}, {320, 480}}, ui::TableViewStyle::Plain);
  window->addSubview(list);
  auto listFooter = TQRefreshFooter::footerWithRefreshingBlock<TQRefreshAutoNormalFooter>([] {});
  listFooter->setAutomaticallyHidden(true);
  TQRefresh::setTQ_footer(*list, listFooter);
  list->reloadData();
  ui.settle();
  EXPECT_FALSE(listFooter->isHidden());
  EXPECT_EQ(list->contentInset().bottom, 44);
}

TEST_F(RefreshTest, BackFooterIsPulledAndReleased) {
  window->addSubview(table);
  // A long list shows the footer from 1000 - 480 = 520. A list of 200 is shorter than the view, so
  // its footer sits at 480 and shows from 0, and while loading the inset must also fill the gap:
  // 44 + (480 - 200) = 324.
  struct Case {
    double contentHeight;
    double showAt;  // offset where the footer starts to show
    double insetWhileLoading;
  } cases[] = {{1000, 520, 44}, {200, 0, 44 + 280}};
  for (const auto& c : cases) {
    table->setContentSize({320, c.contentHeight});
    table->setContentOffset({0, 0});
    auto footer = TQRefreshFooter::footerWithRefreshingBlock<TQRefreshBackNormalFooter>(
        [this] { ++refreshes; });
    TQRefresh::setTQ_footer(*table, footer);
    ui.settle();
    EXPECT_EQ(footer->frame().origin.y, std::max(c.contentHeight, 480.0));
    EXPECT_EQ(table->contentInset().bottom, 0);  // no room until it loads
    EXPECT_EQ(footer->stateLabel()->text(), "上拉可以加载更多");

    table->beginDrag();
    table->dragTo({0, c.showAt + 44});
    EXPECT_EQ(footer->state(), TQRefreshStateIdle);
    // As with the header, the limit itself does not arm the footer: for the long list 564 is idle
    // and 565 is pulling.
    table->dragTo({0, c.showAt + 45});
    EXPECT_EQ(footer->state(), TQRefreshStatePulling);
    EXPECT_EQ(footer->stateLabel()->text(), "松开立即加载更多");
    // Released: the first step of the bounce back begins the refresh.
    table->endDrag(cg::Point{0, c.showAt + 20});
    EXPECT_EQ(footer->state(), TQRefreshStateRefreshing);
    EXPECT_EQ(table->contentInset().bottom, c.insetWhileLoading);
    // The list comes to rest with the whole footer showing, at 520 + 44 = 564 or 0 + 44 = 44.
    EXPECT_EQ(table->contentOffset().y, c.showAt + 44);
    EXPECT_TRUE(footer->loadingView()->isAnimating());
    ui.advance(0.25);
    EXPECT_EQ(refreshes, 1);

    footer->endRefreshingWithNoMoreData();
    EXPECT_EQ(footer->state(), TQRefreshStateRefreshing);  // posted
    ui.settle();
    EXPECT_EQ(footer->state(), TQRefreshStateNoMoreData);
    ui.advance(0.4);
    EXPECT_EQ(table->contentInset().bottom, 0);
    EXPECT_EQ(footer->stateLabel()->text(), "已经全部加载完毕");
    TQRefresh::setTQ_footer(*table, nullptr);
    // Both rounds expect a count of 1, so the counter starts again for the next footer.
    refreshes = 0;
  }
}

TEST_F(RefreshTest, GifHeaderImagesFollowThePull) {
  window->addSubview(table);
  auto image = [](double h) { return ui::Image::imageWithColor(ui::Color::blackColor(), {10, h}); };
  // Four separate images of equal size, so a frame is recognised by its pointer and not by its
  // look.
  auto idle = std::vector<ui::ImagePtr>{image(60), image(60), image(60), image(60)};
  auto header = TQRefreshHeader::headerWithRefreshingBlock<TQRefreshGifHeader>([] {});
  header->setImages(idle, TQRefreshStateIdle);
  header->setImages({image(20)}, TQRefreshStatePulling);
  // The duration is given here. Without one it follows the number of images, and the four idle
  // images get 0.4 s, or 0.1 s each.
  header->setImages({image(20), image(20)}, 0.6, TQRefreshStateRefreshing);
  header->setImages({}, TQRefreshStateIdle);  // ignored
  // The header takes the 60-point height of its tallest image, which also moves the release limit
  // to -60.
  EXPECT_EQ(header->frame().size.height, 60);
  EXPECT_DOUBLE_EQ(header->stateDurations()[TQRefreshStateIdle], 0.4);
  TQRefresh::setTQ_header(*table, header);
  ui.settle();

  table->beginDrag();
  table->dragTo({0, -30});
  // A pull of 30 out of 60 is 0.5, which selects index 2 of the four images.
  EXPECT_EQ(header->gifView()->image(), idle[2]);  // 4 x 0.5
  table->dragTo({0, -61});
  // One point past the limit. A state with a single image shows it still, while the two refreshing
  // images play once the drag ends.
  EXPECT_EQ(header->gifView()->image(), header->stateImages()[TQRefreshStatePulling][0]);
  EXPECT_FALSE(header->gifView()->isAnimating());
  table->endDrag();
  EXPECT_TRUE(header->gifView()->isAnimating());
  EXPECT_EQ(header->gifView()->animationDuration(), 0.6);
  ui.advance(1);
}

}  // namespace
