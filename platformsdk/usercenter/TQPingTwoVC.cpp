/*
 * Runs the page that lists the replies to one comment and posts new ones. The base list controller
 * supplies the table, the input bar and the paging; this class supplies the request parameters,
 * the header, the rows and the geometry. headModel drives both requests and the header, so it has
 * to be set before the view loads, because loading fires the first list request and builds the
 * header. Layout runs on load, on appearance and before each layout pass, so it has to be
 * repeatable.
 */
#include "platformsdk/usercenter/TQPingTwoVC.h"

#include "platform/uikit/Application.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Window.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/PPGeometry.h"
#include "platformsdk/uikit/UIView+Extension.h"
#include "platformsdk/usercenter/TQPingTwoCell.h"
#include "platformsdk/usercenter/TQSuPagedListVC.h"

// The comment is named by "comments_id" here but by "pid" when posting. Without a headModel the
// key is still sent, with an empty value.
ns::Dictionary TQPingTwoVC::listParameters() const {
  auto share = ShareVale::sharedInstance();
  return {{"appid", TQValueText::value(share->appID())},
          {"gid", TQValueText::value(share->gameID())},
          {"username", share->userName()},
          {"cpsId", TQValueText::value(share->chanelid())},
          {"comments_id", headModel ? headModel->Id : ns::Value()}};
}

ns::Dictionary TQPingTwoVC::commitParameters(const std::string& content) const {
  auto share = ShareVale::sharedInstance();
  return {{"gid", TQValueText::value(share->gameID())},
          {"username", share->userName()},
          {"appid", TQValueText::value(share->appID())},
          {"content", ns::Value(content)},
          {"pid", headModel ? headModel->Id : ns::Value()},
          {"cpsId", TQValueText::value(share->chanelid())}};
}

void TQPingTwoVC::viewDidLoad() {
  TQPingListVC::viewDidLoad();
  navTitleL()->setText("评论");
  navTitleL()->sizeToFit();
  auto table = tableView();
  // The row nib is registered before the refresh and the first layout, so that the identifier is
  // known by the time a row is dequeued.
  table->registerNib("TQPingTwoCell", "TQPingTwoCell");
  table->rowHeight = ui::TableView::AutomaticDimension;
  // Reads headModel through listParameters at once, so a model assigned later would not affect
  // this request.
  tableViewDidTriggerHeaderRefresh();
  view()->addSubview(inputView());
  layoutParts();
}

void TQPingTwoVC::viewDidAppear(bool animated) {
  TQPingListVC::viewDidAppear(animated);
  layoutParts();
}

void TQPingTwoVC::viewWillLayoutSubviews() { layoutParts(); }

// Places the bar first, because the table takes what is left above it. With a bottom inset, a view
// 812 high and a bar of 50, the bar sits at 812 - 50 - 34 = 728 and the table runs from 88 for
// 640. Without the inset, at 667, the bar is at 617 and the table runs from 64 for 553.
void TQPingTwoVC::layoutParts() {
  const cg::Rect bounds = view()->bounds();
  const bool notch = TQSuPagedListVC::hasBottomInset();
  const double gap = notch ? 34 : 0;
  auto bar = inputView();
  const double h = bar->heightThatFits();
  // While the keyboard is up the bar stays where it rose to above it: a layout pass must not put
  // it back under the keyboard.
  const bool raised = ui::Keyboard::isVisible() && bar->frame().size.height > 0;
  // Only y is kept for a raised bar; width and height are still renewed. A bar with zero height
  // has not been placed yet, so it goes to the bottom even with the keyboard up.
  bar->setFrame({0, raised ? bar->frame().origin.y : bounds.size.height - h - gap, bounds.size.width, h});
  const double top = notch ? 88 : 64;
  auto table = tableView();
  table->setFrame({0, top, bounds.size.width, bar->frame().origin.y - top});
  // Compared first, so that layout passes do not install the same header again and again.
  if (table->tableHeaderView() != headView()) table->setTableHeaderView(headView());
}

// Built once and cached, with its width, height and model taken at that moment. Calling this
// before headModel is set would fix an empty header of height 0.
const std::shared_ptr<TQPingTwoHead>& TQPingTwoVC::headView() {
  if (headView_) return headView_;
  headView_ = Extension::ViewFromXib<TQPingTwoHead>("TQPingTwoHead");
  // The fallback has no subviews or outlets but keeps the returned pointer non-null for the calls
  // below and for layoutParts.
  if (!headView_) headView_ = std::make_shared<TQPingTwoHead>();
  headView_->setFrame({0, 0, view()->bounds().size.width, headModel ? headModel->headH() : 0});
  headView_->setModel(headModel);
  headView_->setMyVC(self());
  return headView_;
}

ui::TableViewCellPtr TQPingTwoVC::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                 ui::IndexPath indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("TQPingTwoCell", indexPath);
  if (auto row = std::dynamic_pointer_cast<TQPingTwoCell>(cell)) {
    // Cells are reused, so model and controller are assigned on each dequeue, replacing those of
    // the row shown before.
    row->setModel(modelAt(static_cast<std::size_t>(indexPath.row)));
    row->setMyVC(self());
  }
  // The table must get a cell, so a failed dequeue yields a blank one instead of null.
  return cell ? cell : std::make_shared<ui::TableViewCell>();
}
