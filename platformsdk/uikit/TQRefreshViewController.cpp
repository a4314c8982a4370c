/*
 * Runs a table screen with optional refresh controls. The two setters attach or remove a control,
 * whose block calls a virtual hook; a subclass loads its data there and then calls
 * tableViewDidFinishTriggerHeader. That posts finish() to the main queue, where page_ and
 * totalPage_ decide whether the footer can load more. The counters must therefore be up to date
 * before the posted work runs.
 */
#include "platformsdk/uikit/TQRefreshViewController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/uikit/BarButtonItem.h"
#include "platformsdk/uikit/TQRefreshAutoNormalFooter.h"
#include "platformsdk/uikit/TQRefreshNormalHeader.h"
#include "platformsdk/uikit/UIScrollView+TQRefresh.h"

void TQRefreshViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  auto title = navTitleL();
  title->setFont(ui::Font::systemFontOfSize(18, ui::FontWeight::Medium));
  title->setTextColor(ui::Color::blackColor());
  navigationItem()->setTitleView(title);
  // The page counter and both flags start afresh here, so a subclass sets its page and turns the
  // controls on after calling this base method.
  page_ = 0;
  showRefreshHeader_ = false;
  showRefreshFooter_ = false;
  view()->setBackgroundColor(ui::Color::whiteColor());
  view()->addSubview(tableView());
}

const std::shared_ptr<ui::Label>& TQRefreshViewController::navTitleL() {
  if (!navTitleL_) navTitleL_ = ui::make<ui::Label>();
  return navTitleL_;
}

const std::shared_ptr<ui::TableView>& TQRefreshViewController::tableView() {
  if (!tableView_) {
    tableView_ = ui::make<ui::TableView>(cg::RectZero, ui::TableViewStyle::Plain);
    // The controller must already be owned by a shared_ptr here, so tableView() cannot be called
    // from a constructor.
    auto me = std::static_pointer_cast<TQRefreshViewController>(shared_from_this());
    tableView_->setDelegate(std::shared_ptr<ui::TableViewDelegate>(me, me.get()));
    tableView_->setDataSource(std::shared_ptr<ui::TableViewDataSource>(me, me.get()));
    tableView_->separatorStyle = ui::TableViewCellSeparatorStyle::None;
    tableView_->showsVerticalScrollIndicator = false;
    tableView_->setTableFooterView(defaultFooterView());
  }
  return tableView_;
}

// The same view is returned on each call, so a subclass that swaps the table's footer can put this
// one back.
const std::shared_ptr<ui::View>& TQRefreshViewController::defaultFooterView() {
  if (!defaultFooterView_) defaultFooterView_ = ui::make<ui::View>();
  return defaultFooterView_;
}

void TQRefreshViewController::setShowRefreshHeader(bool show) {
  // Setting the same value again keeps the existing header instead of building a new one in the
  // middle of a refresh.
  if (show == showRefreshHeader_) return;
  showRefreshHeader_ = show;
  if (!show) {
    TQRefresh::setTQ_header(*tableView(), nullptr);
    return;
  }
  // The block holds the controller weakly, because the controller owns the table that carries the
  // header; a strong capture would close a ring and keep the screen alive. A refresh that fires
  // after the screen is gone does nothing.
  std::weak_ptr<TQRefreshViewController> weak =
      std::static_pointer_cast<TQRefreshViewController>(shared_from_this());
  auto header = TQRefreshHeader::headerWithRefreshingBlock<TQRefreshNormalHeader>([weak] {
    if (auto me = weak.lock()) me->tableViewDidTriggerHeaderRefresh();
  });
  header->stateLabel()->setHidden(true);
  header->setAccessibilityIdentifier(kHeaderIdentifier);
  TQRefresh::setTQ_header(*tableView(), header);
}

void TQRefreshViewController::setShowRefreshFooter(bool show) {
  if (show == showRefreshFooter_) return;
  showRefreshFooter_ = show;
  if (!show) {
    TQRefresh::setTQ_footer(*tableView(), nullptr);
    return;
  }
  std::weak_ptr<TQRefreshViewController> weak =
      std::static_pointer_cast<TQRefreshViewController>(shared_from_this());
  auto footer = TQRefreshFooter::footerWithRefreshingBlock<TQRefreshAutoNormalFooter>([weak] {
    if (auto me = weak.lock()) me->tableViewDidTriggerFooterRefresh();
  });
  footer->setTitle(std::string(kNoMoreDataTitle), TQRefreshStateNoMoreData);
  footer->setAccessibilityIdentifier(kFooterIdentifier);
  TQRefresh::setTQ_footer(*tableView(), footer);
}

bool TQRefreshViewController::isHeaderRefreshing() const {
  // Reads the member rather than tableView(), so a mere question never creates the table.
  if (!showRefreshHeader_ || !tableView_) return false;
  auto header = TQRefresh::TQ_header(*tableView_);
  return header && header->isRefreshing();
}

bool TQRefreshViewController::isFooterRefreshing() const {
  if (!showRefreshFooter_ || !tableView_) return false;
  auto footer = TQRefresh::TQ_footer(*tableView_);
  return footer && footer->isRefreshing();
}

void TQRefreshViewController::autoTriggerHeaderRefresh() {
  // Calls the hook directly and leaves the header's own state alone, so isHeaderRefreshing() does
  // not become true through this call.
  if (showRefreshHeader_) tableViewDidTriggerHeaderRefresh();
}

void TQRefreshViewController::tableViewDidFinishTriggerHeader(bool isHeader, bool reload) {
  auto me = std::static_pointer_cast<TQRefreshViewController>(shared_from_this());
  ns::dispatchMain([me, isHeader, reload] { me->finish(isHeader, reload); });
}

void TQRefreshViewController::finish(bool isHeader, bool reload) {
  auto table = tableView();
  if (reload) table->reloadData();
  auto footer = TQRefresh::TQ_footer(*table);
  // Page 1 of 3 means more to load; page 3 of 3, or both counters at 0, means the end.
  bool more = totalPage_ > page_;
  if (isHeader) {
    if (auto header = TQRefresh::TQ_header(*table)) header->endRefreshing();
    // The footer may still say that everything is loaded from the earlier list, so a header
    // refresh also sets it anew: reset when pages remain, closed when none do.
    if (showRefreshFooter_ && footer) {
      if (more) {
        footer->resetNoMoreData();
      } else {
        footer->endRefreshingWithNoMoreData();
      }
    }
    return;
  }
  // The footer may have been removed between the request and this turn of the queue. The header is
  // left alone on this path.
  if (!footer) return;
  if (more) {
    footer->endRefreshing();
  } else {
    footer->endRefreshingWithNoMoreData();
  }
}

ui::TableViewCellPtr TQRefreshViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, ui::IndexPath indexPath) {
  // The queue has nothing to give until a cell has been made and released, hence the fallback. A
  // subclass that returns rows overrides this to fill them.
  auto cell = tableView.dequeueReusableCellWithIdentifier("UITableViewCell");
  if (!cell)
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "UITableViewCell");
  (void)indexPath;
  return cell;
}
