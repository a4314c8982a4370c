/*
 * Puts the two booking lists on top of the paged base, which does the requests and keeps the rows.
 * The shared class supplies the parameters, turns each reply's list into TQSuOrderModel objects
 * and hands these to the cells. The concrete lists differ in title and path, and the first also
 * carries the button that opens the second. Loading starts at the end of the shared viewDidLoad.
 */
#include "platformsdk/usercenter/TQSuOrderVC.h"

#include <mutex>

#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Nib.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/usercenter/TQSuListReply.h"
#include "platformsdk/usercenter/TQSuOrderCell.h"
#include "platformsdk/usercenter/TQSuOrderModel.h"

void TQSuOrderVC::registerScene() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Registered along with the scenes, so the nib name is known by the time a list created from
    // them asks for it in viewDidLoad.
    TQSuOrderCell::registerNib();
    ui::Storyboard::registerScene("TQSuTabBarVC", "TQSuOrderVC",
                                  [] { return std::make_shared<TQSuOrderVC>(); });
    ui::Storyboard::registerScene("TQSuTabBarVC", "TQSuMyOrderVC",
                                  [] { return std::make_shared<TQSuMyOrderVC>(); });
  });
}

void TQSuBookingListVC::viewDidLoad() {
  TQSuPagedListVC::viewDidLoad();
  navTitleL()->setText(screenTitle());
  navTitleL()->sizeToFit();
  auto table = tableView();
  table->registerNib("TQSuOrderCell", "TQSuOrderCell");
  table->rowHeight = 90;
  // Page 1 is requested last, once the table knows its cell and row height.
  tableViewDidTriggerHeaderRefresh();
}

void TQSuBookingListVC::viewWillLayoutSubviews() {
  TQSuPagedListVC::viewWillLayoutSubviews();
  const double top = navigationBottom();
  const cg::Rect bounds = view()->bounds();
  // Set again on each layout pass, so the table follows a change of bounds. In a view 667 high
  // with top 64 it gets 603.
  tableView()->setFrame({0, top, bounds.size.width, bounds.size.height - top});
}

// The page number is not among these keys; requestPage adds it as "pagecode".
ns::Dictionary TQSuBookingListVC::listParameters() const {
  auto share = ShareVale::sharedInstance();
  ns::Dictionary d;
  d.setObject("username", share->userName());
  d.setObject("type", ns::Value("ios"));
  d.setObject("cpsId", TQValueText::value(share->chanelid()));
  return d;
}

// The rows are stored as models, not dictionaries, and the cell code below relies on that when it
// calls asObject.
std::vector<ns::Value> TQSuBookingListVC::rowsOfList(const ns::Value& list) const {
  return TQSuListReply::models<TQSuOrderModel>(list);
}

ui::TableViewCellPtr TQSuBookingListVC::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                       ui::IndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<TQSuOrderCell>(
      tableView.dequeueReusableCellWithIdentifier("TQSuOrderCell", indexPath));
  // If the table hands back no cell of this class, the base class supplies one.
  if (!cell) return TQSuPagedListVC::tableViewCellForRowAtIndexPath(tableView, indexPath);
  const auto row = static_cast<std::size_t>(indexPath.row);
  // The bound check covers a table that still asks for a row after the data has shrunk; the cell
  // then keeps its earlier content.
  if (row < dataSource().size()) cell->setModel(dataSource()[row].asObject<TQSuOrderModel>());
  return cell;
}

// The index path is ignored: all rows open the same address.
void TQSuBookingListVC::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath) {
  ui::Application::sharedApplication()->openURL(
      TQValueText::textOrEmpty(ShareVale::sharedInstance()->iosWapBoxUrl));
}

void TQSuOrderVC::viewDidLoad() {
  auto button = navBtn();
  auto holder = std::make_shared<ui::View>(button->bounds());
  holder->addSubview(button);
  navigationItem()->setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(holder));
  TQSuBookingListVC::viewDidLoad();
}

const std::shared_ptr<ui::Button>& TQSuOrderVC::navBtn() {
  if (!navBtn_) {
    navBtn_ = std::make_shared<ui::Button>(cg::Rect{0, 0, 80, 25});
    navBtn_->setTitle(std::string("我的预约"), ui::ControlStateNormal);
    navBtn_->titleLabel()->setFont(ui::Font::systemFontOfSize(14, ui::FontWeight::Medium));
    navBtn_->setTitleColor(XTExtention::colorWithHexString("#333333"), ui::ControlStateNormal);
    // The controller owns the button, so a strong pointer in the handler would form a cycle and
    // neither would be freed. self() needs the controller to be held by a shared_ptr already.
    std::weak_ptr<TQSuOrderVC> weak = std::static_pointer_cast<TQSuOrderVC>(self());
    navBtn_->addTarget(
        nullptr,
        [weak](ui::Control&) {
          if (auto me = weak.lock()) me->goToMyOrderVc();
        },
        ui::ControlEventTouchUpInside);
  }
  return navBtn_;
}

void TQSuOrderVC::goToMyOrderVc() {
  if (auto nav = navigationController())
    nav->pushViewController(std::make_shared<TQSuMyOrderVC>(), true);
}
