/*
 * Runs the comment page: a banner, a title bar with a sort menu, the paged comments and the input
 * bar. The base list controller does the loading and posting with the parameters given here.
 * Choosing a sort order stores its index in flag and reloads, and listParameters sends that flag
 * with each list request. Selecting a row pushes a reply page for its model, and tapping the
 * banner pushes a web page with the rules. The banner, title bar and menu are built on first use
 * and placed by layoutParts.
 */
#include "platformsdk/usercenter/TQPingVC.h"

#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQApi.h"
#include "platformsdk/core/TQSuWebVC.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/UIImage+TQColor.h"
#include "platformsdk/usercenter/TQPingCell.h"
#include "platformsdk/usercenter/TQPingTwoVC.h"

// "px" carries flag as it stands when the request is made, so flag has to be updated before a
// refresh is triggered.
ns::Dictionary TQPingVC::listParameters() const {
  auto share = ShareVale::sharedInstance();
  return {{"appid", TQValueText::value(share->appID())},
          {"gid", TQValueText::value(share->gameID())},
          {"username", share->userName()},
          {"cpsId", TQValueText::value(share->chanelid())},
          {"px", ns::Value(flag)}};
}

// A comment on the game itself: unlike the reply page's parameters there is no "pid".
ns::Dictionary TQPingVC::commitParameters(const std::string& content) const {
  auto share = ShareVale::sharedInstance();
  return {{"gid", TQValueText::value(share->gameID())},
          {"username", share->userName()},
          {"appid", TQValueText::value(share->appID())},
          {"content", ns::Value(content)},
          {"cpsId", TQValueText::value(share->chanelid())}};
}

void TQPingVC::viewDidLoad() {
  TQPingListVC::viewDidLoad();
  view()->setBackgroundColor(ui::Color::clearColor());
  view()->addSubview(picView());
  // Start order and titles are set before topView() builds the menu, which gets its options from
  // menuArr through this controller. A flag assigned before the view loads is overwritten here.
  flag = 1;
  menuArr = {"按时间", "按热度"};
  view()->addSubview(topView());
  auto table = tableView();
  table->registerNib("TQPingCell", "TQPingCell");
  table->rowHeight = ui::TableView::AutomaticDimension;
  table->setBackgroundColor(ui::Color::clearColor());
  setShowRefreshHeader(true);
  // Comes after the nib registration and after flag is set, as the first request and the rows it
  // brings depend on both.
  tableViewDidTriggerHeaderRefresh();
  view()->addSubview(inputView());
  layoutParts();
}

const std::shared_ptr<ui::ImageView>& TQPingVC::picView() {
  if (picView_) return picView_;
  // The width is 0 until layoutParts stretches the banner to the view.
  picView_ = std::make_shared<ui::ImageView>(cg::Rect{0, 0, 0, 44});
  picView_->setImage(TQColor::sdkImageNamed("tq_tab_ping_topPic.png"));
  picView_->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  // Image views ignore touches by default; without this the tap recognizer would not fire.
  picView_->setUserInteractionEnabled(true);
  // The controller owns the banner and the banner its recognizer, so a strong capture would be a
  // cycle.
  std::weak_ptr<TQPingVC> weak = std::static_pointer_cast<TQPingVC>(self());
  picView_->addGestureRecognizer(
      std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto me = weak.lock()) me->goToRoleVC();
      }));
  return picView_;
}

const std::shared_ptr<ui::View>& TQPingVC::topView() {
  if (topView_) return topView_;
  topView_ = std::make_shared<ui::View>(cg::Rect{0, 0, view()->bounds().size.width, 30});
  auto title = std::make_shared<ui::Label>(cg::Rect{16, 0, 100, 30});
  title->setText("游戏点评");
  title->setTextAlignment(ui::TextAlignment::Left);
  title->setTextColor(ui::Color::blackColor());
  title->setFont(ui::Font::systemFontOfSize(15, ui::FontWeight::Medium));
  topView_->addSubview(title);
  topView_->addSubview(menu());
  return topView_;
}

// Creates the menu at the right end of the title bar, 16 from the screen edge: on a 375 wide
// screen x is 375 - 80 - 16 = 279. The position uses the screen's width, which fits as long as the
// title bar spans the screen.
const std::shared_ptr<ZEKDropdownMenu>& TQPingVC::menu() {
  if (menu_) return menu_;
  const double screenWidth = ui::Screen::mainScreen()->bounds().size.width;
  menu_ = std::make_shared<ZEKDropdownMenu>(cg::Rect{screenWidth - 80 - 16, 0, 80, 30});
  auto me = std::static_pointer_cast<TQPingVC>(self());
  // These pointers share ownership with the controller while pointing at its data source and
  // delegate bases; no separate object is created.
  menu_->setDataSource(std::shared_ptr<ZEKDropdownMenuDataSource>(me, me.get()));
  menu_->setDelegate(std::shared_ptr<ZEKDropdownMenuDelegate>(me, me.get()));
  menu_->setBackgroundColor(ui::Color::clearColor());
  // Must match menuArr[1], the title for the starting flag of 1, or the menu would show one order
  // while the list uses another.
  menu_->setTitle("按热度");
  menu_->setTitleFont(ui::Font::boldSystemFontOfSize(12));
  menu_->setTitleColor(ui::Color::darkGrayColor());
  menu_->setTitleAlignment(0);
  menu_->setTitleEdgeInsets({0, 15, 0, 0});
  menu_->setRotateIcon(TQColor::sdkImageNamed("tq_tab_autoArrow.png"));
  menu_->setRotateIconSize({15, 15});
  menu_->optionFont = ui::Font::systemFontOfSize(12);
  menu_->optionTextColor = ui::Color::darkGrayColor();
  menu_->optionBgColor = ui::Color::colorWithRed(240 / 255.0, 240 / 255.0, 240 / 255.0, 1);
  menu_->optionLineColor = ui::Color::whiteColor();
  menu_->optionTextAlignment = 1;
  menu_->optionIconSize = {1, 1};
  return menu_;
}

void TQPingVC::viewDidAppear(bool animated) {
  TQPingListVC::viewDidAppear(animated);
  layoutParts();
}

void TQPingVC::viewWillLayoutSubviews() { layoutParts(); }

// Stacks the banner (0 to 44), a gap of 10, the title bar (54 to 84) and the table, which ends
// where the bar begins. For a view 700 high and a bar of 50, the bar is at 650 and the table gets
// 650 - 84 = 566.
void TQPingVC::layoutParts() {
  const cg::Rect bounds = view()->bounds();
  auto bar = inputView();
  const double h = bar->heightThatFits();
  // While the keyboard is up the bar stays where it rose to above it: a layout pass must not put
  // it back under the keyboard.
  const bool raised = ui::Keyboard::isVisible() && bar->frame().size.height > 0;
  // A raised bar keeps its y, so the table shrinks with it. On the first pass the bar's height is
  // still 0 and it goes to the bottom regardless of the keyboard.
  bar->setFrame({0, raised ? bar->frame().origin.y : bounds.size.height - h, bounds.size.width, h});
  picView()->setFrame({0, 0, bounds.size.width, 44});
  topView()->setFrame({0, 44 + 10, bounds.size.width, 30});
  const double top = 44 + 10 + 30;
  tableView()->setFrame({0, top, bounds.size.width, bar->frame().origin.y - top});
}

void TQPingVC::goToRoleVC() {
  auto navigation = navigationController();
  auto web = TQSuWebVC::instantiate();
  // Without a navigation controller there is nowhere to push, so the tap does nothing.
  if (!navigation || !web) return;
  // Name, address and flag are set before the push, so they are in place when the page loads.
  web->name = "评论规则";
  web->url = TQApi::url("Agreement/yz");
  web->isShowSuperVc = true;
  navigation->pushViewController(web, true);
}

ui::TableViewCellPtr TQPingVC::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                              ui::IndexPath indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("TQPingCell", indexPath);
  if (auto row = std::dynamic_pointer_cast<TQPingCell>(cell)) {
    // Set on each dequeue, because a reused cell still carries the model and controller of its
    // former row.
    row->setModel(modelAt(static_cast<std::size_t>(indexPath.row)));
    row->setMyVC(self());
  }
  return cell ? cell : std::make_shared<ui::TableViewCell>();
}

void TQPingVC::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
  auto model = modelAt(static_cast<std::size_t>(indexPath.row));
  auto navigation = navigationController();
  if (!model || !navigation) return;
  auto replies = std::make_shared<TQPingTwoVC>();
  // Has to precede the push: the reply page reads the model for its first request and for its
  // header when its view loads.
  replies->setHeadModel(model);
  navigation->pushViewController(replies, true);
}

long TQPingVC::numberOfOptionsInDropdownMenu(ZEKDropdownMenu&) {
  return static_cast<long>(menuArr.size());
}

double TQPingVC::dropdownMenuHeightForOptionAtIndex(ZEKDropdownMenu&, long) { return 30; }

// An index outside menuArr gives an empty title instead of reading past the end; the sign is
// tested before the cast to an unsigned type.
std::string TQPingVC::dropdownMenuTitleForOptionAtIndex(ZEKDropdownMenu&, long index) {
  return index >= 0 && static_cast<std::size_t>(index) < menuArr.size()
             ? menuArr[static_cast<std::size_t>(index)]
             : std::string();
}

void TQPingVC::dropdownMenuDidSelectOptionAtIndex(ZEKDropdownMenu&, long index,
                                                  const std::string&) {
  // Stored first, because the refresh builds its parameters from flag. Picking the first title
  // sends 0, the second 1; picking the current one again simply reloads.
  flag = index;
  tableViewDidTriggerHeaderRefresh();
}
