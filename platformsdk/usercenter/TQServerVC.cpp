/*
 * Shows the paged list of server openings. A header refresh asks for page 1 and replaces the rows;
 * a footer refresh asks for the next page and appends. Both store the page reached, then go
 * through tableViewDidFinishTriggerHeader to finish, which reloads the table and sets the footer
 * by comparing page with totalPage. The footer is installed only after the first successful reply,
 * and an explanatory table header appears when the reply sets "auto". Network and refresh
 * callbacks hold the controller weakly, so a closed page ignores late answers.
 */
#include "platformsdk/usercenter/TQServerVC.h"

#include "platform/foundation/Dispatch.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"
#include "platformsdk/core/KPTSdpNetTool.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/uikit/TQRefreshAutoNormalFooter.h"
#include "platformsdk/uikit/TQRefreshHeader.h"
#include "platformsdk/uikit/UIScrollView+TQRefresh.h"
#include "platformsdk/usercenter/TQServerCell.h"
#include "platformsdk/usercenter/TQSuListReply.h"

void TQServerVC::loadView() {
  auto root = std::make_shared<ui::View>(ui::Screen::mainScreen()->bounds());
  auto table = std::make_shared<ui::TableView>(root->bounds(), ui::TableViewStyle::Plain);
  table->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth |
                             ui::ViewAutoresizingFlexibleHeight);
  root->addSubview(table);
  // The outlet is weak; the root view owns the table, and setView makes the controller own the
  // root.
  tableView = table;
  setView(root);
}

void TQServerVC::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::clearColor());
  if (auto table = tableView.lock()) {
    table->setBackgroundColor(ui::Color::clearColor());
    table->registerNib("TQServerCell", "TQServerCell");
    // Fixed height, equal to the 44 that TQServerCell's nib is laid out for.
    table->rowHeight = 44;
    auto me = std::static_pointer_cast<TQServerVC>(self());
    table->setDataSource(me);
    table->setDelegate(me);
  }
  // Loads page 1 at once, after the table has its nib, data source and delegate.
  tableViewDidTriggerHeaderRefresh();
}

ns::Value TQServerVC::parameters(int pagecode) const {
  ns::Dictionary d;
  auto gid = ShareVale::sharedInstance()->gameID();
  // With no game id the key is still sent, holding an empty value.
  d.setObject("gid", gid ? ns::Value(*gid) : ns::Value());
  d.setObject("pagecode", ns::Value(pagecode));
  return ns::Value(std::move(d));
}

void TQServerVC::tableViewDidTriggerHeaderRefresh() {
  std::weak_ptr<TQServerVC> weak = std::static_pointer_cast<TQServerVC>(self());
  KPTSdpNetTool::sharedTool()->PostWithURLString(
      "Server/lists2", parameters(1),
      [weak](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me) return;
        // Cleared only when a reply has come, so a failed refresh leaves the rows already shown in
        // place.
        me->dataSource.clear();
        if (auto table = me->tableView.lock())
          table->setTableHeaderView(reply["auto"].boolValue() ? me->headView() : nullptr);
        for (auto& row : TQSuListReply::rows(reply)) me->dataSource.push_back(std::move(row));
        // Falls back to 1, the page asked for, when the reply gives no usable number.
        me->page = TQSuListReply::page(reply["now_page"], 1);
        me->totalPage = reply["total_page"].intValue();
        // Has to come before the finishing call, so that finish finds a footer to put into the
        // right state.
        me->setShowRefreshFooter(true);
        me->tableViewDidFinishTriggerHeader(true, true);
      },
      [weak](const ns::ErrorPtr&) {
        if (auto me = weak.lock()) me->tableViewDidFinishTriggerHeader(true, false);
      });
}

void TQServerVC::tableViewDidTriggerFooterRefresh() {
  page += 1;
  // Copied for the reply handler, which needs the number this request was made with even if page
  // has changed by then.
  const int asked = page;
  std::weak_ptr<TQServerVC> weak = std::static_pointer_cast<TQServerVC>(self());
  KPTSdpNetTool::sharedTool()->PostWithURLString(
      "Server/lists2", parameters(asked),
      [weak, asked](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me) return;
        // Appended to the rows already there. totalPage is not read here; it stays as the last
        // header refresh set it.
        for (auto& row : TQSuListReply::rows(reply)) me->dataSource.push_back(std::move(row));
        me->page = TQSuListReply::page(reply["now_page"], asked);
        me->tableViewDidFinishTriggerHeader(false, true);
      },
      [weak](const ns::ErrorPtr&) {
        if (auto me = weak.lock()) me->tableViewDidFinishTriggerHeader(false, false);
      });
}

void TQServerVC::setShowRefreshFooter(bool show) {
  // Each header refresh asks for the footer, so this test keeps the installed one from being
  // replaced.
  if (show == showRefreshFooter_) return;
  showRefreshFooter_ = show;
  auto table = tableView.lock();
  if (!table) return;
  if (!show) {
    TQRefresh::setTQ_footer(*table, nullptr);
    return;
  }
  // The table holds the footer and the footer this block; a strong capture would tie them and the
  // controller into a cycle.
  std::weak_ptr<TQServerVC> weak = std::static_pointer_cast<TQServerVC>(self());
  auto footer = TQRefreshFooter::footerWithRefreshingBlock<TQRefreshAutoNormalFooter>([weak] {
    if (auto me = weak.lock()) me->tableViewDidTriggerFooterRefresh();
  });
  footer->setTitle(std::string(kNoMoreDataTitle), TQRefreshStateNoMoreData);
  footer->setAccessibilityIdentifier(kFooterIdentifier);
  TQRefresh::setTQ_footer(*table, footer);
}

// Passes the table work to the main queue, as callers are network callbacks. The controller is
// looked up again there, in case it went away in between.
void TQServerVC::tableViewDidFinishTriggerHeader(bool isHeader, bool reload) {
  std::weak_ptr<TQServerVC> weak = std::static_pointer_cast<TQServerVC>(self());
  ns::dispatchMain([weak, isHeader, reload] {
    if (auto me = weak.lock()) me->finish(isHeader, reload);
  });
}

// Ends the refresh that isHeader names. A failed request passes reload as false, so the table is
// left alone but the spinner still stops.
void TQServerVC::finish(bool isHeader, bool reload) {
  auto table = tableView.lock();
  if (!table) return;
  if (reload) table->reloadData();
  auto footer = TQRefresh::TQ_footer(*table);
  // Page 1 of 3 leaves more to load; page 3 of 3 does not, and neither does a total of 0.
  const bool more = page < totalPage;
  if (isHeader) {
    if (auto header = TQRefresh::TQ_header(*table)) header->endRefreshing();
    // A refresh from the top may follow a list that had reached its end, so the footer's "no more"
    // state is lifted or set anew.
    if (showRefreshFooter_ && footer) {
      if (more)
        footer->resetNoMoreData();
      else
        footer->endRefreshingWithNoMoreData();
    }
    return;
  }
  if (!footer) return;
  if (more)
    footer->endRefreshing();
  else
    footer->endRefreshingWithNoMoreData();
}

// Built once, at the view's width when first needed, then reused by later refreshes. Title (10 to
// 26) and detail (36 to 76) fit its height of 80.
const std::shared_ptr<ui::View>& TQServerVC::headView() {
  if (headView_) return headView_;
  const double width = view()->bounds().size.width;
  headView_ = std::make_shared<ui::View>(cg::Rect{0, 0, width, 80});
  auto title = std::make_shared<ui::Label>(cg::Rect{0, 10, width, 16});
  title->setText("开服说明：动态开服");
  title->setTextColor(ui::Color::blackColor());
  title->setFont(ui::Font::systemFontOfSize(15, ui::FontWeight::Medium));
  title->setTextAlignment(ui::TextAlignment::Center);
  headView_->addSubview(title);
  auto detail = std::make_shared<ui::Label>(cg::Rect{0, 36, width, 40});
  detail->setText("动态开服即上一区服玩家人数达到要求后自动开启下一区服，请以游戏内具体区服为准");
  detail->setTextColor(ui::Color::darkGrayColor());
  detail->setFont(ui::Font::systemFontOfSize(14));
  detail->setTextAlignment(ui::TextAlignment::Center);
  // Zero lifts the line limit, so the long sentence wraps inside its 40 high label.
  detail->setNumberOfLines(0);
  headView_->addSubview(detail);
  return headView_;
}

long TQServerVC::tableViewNumberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(dataSource.size());
}

ui::TableViewCellPtr TQServerVC::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                ui::IndexPath indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("TQServerCell", indexPath);
  auto server = std::dynamic_pointer_cast<TQServerCell>(cell);
  const auto row = static_cast<std::size_t>(indexPath.row);
  // The bounds test covers a row that the data no longer has; a negative row turns into a huge
  // unsigned number and fails it too.
  if (server && row < dataSource.size()) server->setDic(dataSource[row]);
  // A blank cell stands in when the dequeue gives none, since the table needs one for each row.
  return cell ? cell : std::make_shared<ui::TableViewCell>();
}
