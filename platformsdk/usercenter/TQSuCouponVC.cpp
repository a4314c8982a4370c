/*
 * Runs two coupon screens, one for claiming coupons and one for browsing those the account has.
 * Both turn reply rows into TQSuCouponModel objects in dataSource(), and the table callbacks read
 * them back through modelAt. On the claiming screen a row tap and the "claim all" button both end
 * in claim, whose success triggers the same refresh that made the first load. On the other screen
 * a bar of three buttons sets status, which listParameters puts into the next list request.
 * Callbacks hold their controller weakly, so a late reply to a closed screen does nothing.
 */
#include "platformsdk/usercenter/TQSuCouponVC.h"

#include <mutex>

#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Nib.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ViewAnimation.h"
#include "platformsdk/core/KPTSdpNetTool.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/KPTMessage.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/usercenter/TQSuCouponCell.h"
#include "platformsdk/usercenter/TQSuCouponModel.h"
#include "platformsdk/usercenter/TQSuCouponSubView.h"
#include "platformsdk/usercenter/TQSuListReply.h"
#include "platformsdk/usercenter/TQSuMyCouponCell.h"

namespace {

ui::Color grey245() { return ui::Color::colorWithRed(245 / 255.0, 245 / 255.0, 245 / 255.0, 1); }

// Gives null for a row outside the list, such as one the table still asks for after the list has
// shrunk. A negative row becomes a huge unsigned number and fails the same check.
std::shared_ptr<TQSuCouponModel> modelAt(std::vector<ns::Value>& rows, ui::IndexPath indexPath) {
  const auto row = static_cast<std::size_t>(indexPath.row);
  return row < rows.size() ? rows[row].asObject<TQSuCouponModel>() : nullptr;
}

}  // namespace

void TQSuCouponVC::registerScene() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The cell nibs go in with the scenes, since the screens later refer to them by name.
    TQSuCouponCell::registerNib();
    TQSuMyCouponCell::registerNib();
    TQSuCouponSubView::registerNib();
    ui::Storyboard::registerScene("TQSuTabBarVC", "TQSuCouponVC",
                                  [] { return std::make_shared<TQSuCouponVC>(); });
    ui::Storyboard::registerScene("TQSuTabBarVC", "TQSuMyCouponVC",
                                  [] { return std::make_shared<TQSuMyCouponVC>(); });
  });
}

// The scene: a header band with the page's heading and a footer band with "claim all" and the
// way to the game box; the table fills what lies between (see viewWillLayoutSubviews).
void TQSuCouponVC::loadView() {
  using namespace TQLoginNibParts;
  auto root = std::make_shared<ui::View>(ui::Screen::mainScreen()->bounds());
  const cg::Rect bounds = root->bounds();
  const bool inset = TQSuPagedListVC::hasBottomInset();
  // These two heights are repeated in viewWillLayoutSubviews and must change together with them,
  // or the table would overlap the bands or leave a gap.
  const double top = inset ? 155 : 131;
  const double bottom = inset ? 106 : 72;
  // The header ends exactly where the table begins: it runs from 88 to 155 with a bottom inset and
  // from 64 to 131 without.
  auto header = std::make_shared<ui::View>(cg::Rect{0, top - 67, bounds.size.width, 67});
  root->addSubview(header);
  label(*header, {15, 10, bounds.size.width - 30, 24}, "领取抵扣券，充值立减", 16);
  label(*header, {15, 38, bounds.size.width - 30, 18}, "每个账号每张券限领一次", 12);
  auto footer = std::make_shared<ui::View>(
      cg::Rect{0, bounds.size.height - bottom, bounds.size.width, bottom});
  root->addSubview(footer);
  // The 45 is three spaces of 15: left edge, middle and right edge. At a width of 375 each button
  // is 165 wide; the second starts at 195 and ends at 360.
  const double half = (bounds.size.width - 45) / 2;
  auto all = mainButton(*footer, {15, 14, half, 44}, "一键领取");
  auto box = textButton(*footer, {30 + half, 14, half, 44}, "去盒子领更多");
  auto me = std::static_pointer_cast<TQSuCouponVC>(self());
  onTap<TQSuCouponVC>(all, me, [](TQSuCouponVC& vc, ui::Control&) { vc.getAllCoupons(); });
  onTap<TQSuCouponVC>(box, me, [](TQSuCouponVC& vc, ui::Control&) { vc.goToBox(); });
  // The members are weak references, so claim has to lock getAllBtn when it needs the button.
  getAllBtn = all;
  boxBtn = box;
  setView(root);
}

void TQSuCouponVC::viewDidLoad() {
  TQRefreshViewController::viewDidLoad();
  _initUI();
}

void TQSuCouponVC::_initUI() {
  navTitleL()->setText("抵扣券领取");
  navTitleL()->sizeToFit();
  auto button = navBtn();
  auto holder = std::make_shared<ui::View>(button->bounds());
  holder->addSubview(button);
  navigationItem()->setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(holder));
  auto table = tableView();
  table->setBackgroundColor(grey245());
  // The nib must be registered before the refresh below, as its rows are dequeued under this
  // identifier.
  table->registerNib("TQSuCouponCell", "TQSuCouponCell");
  tableViewDidTriggerHeaderRefresh();
}

// Gives the table the space between the bands again at each layout pass, after the base class has
// done its own layout. In a view 667 high without a bottom inset the table gets 667 - 131 - 72 =
// 464.
void TQSuCouponVC::viewWillLayoutSubviews() {
  TQRefreshViewController::viewWillLayoutSubviews();
  const bool inset = TQSuPagedListVC::hasBottomInset();
  const double top = inset ? 155 : 131;
  const double bottom = inset ? 106 : 72;
  const cg::Rect bounds = view()->bounds();
  tableView()->setFrame({0, top, bounds.size.width, bounds.size.height - top - bottom});
}

const std::shared_ptr<ui::Button>& TQSuCouponVC::navBtn() {
  if (!navBtn_) {
    navBtn_ = std::make_shared<ui::Button>(cg::Rect{0, 0, 80, 25});
    navBtn_->setTitle(std::string("我的抵扣券"), ui::ControlStateNormal);
    navBtn_->setTitleColor(ui::Color::darkGrayColor(), ui::ControlStateNormal);
    navBtn_->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
    TQLoginNibParts::onTap<TQSuCouponVC>(
        navBtn_, std::static_pointer_cast<TQSuCouponVC>(self()),
        [](TQSuCouponVC& vc, ui::Control&) { vc.goToMyCouponVC(); });
  }
  return navBtn_;
}

void TQSuCouponVC::goToMyCouponVC() {
  // Outside a navigation controller the tap does nothing.
  if (auto nav = navigationController())
    nav->pushViewController(std::make_shared<TQSuMyCouponVC>(), true);
}

void TQSuCouponVC::goToBox() {
  ui::Application::sharedApplication()->openURL(
      TQValueText::textOrEmpty(ShareVale::sharedInstance()->iosWapBoxUrl));
}

// Serves the first load, the refresh by pulling and the reload after a claim. The whole list comes
// in one reply.
void TQSuCouponVC::tableViewDidTriggerHeaderRefresh() {
  auto share = ShareVale::sharedInstance();
  ns::Dictionary d;
  d.setObject("username", share->userName());
  d.setObject("type", ns::Value("ios"));
  d.setObject("cpsId", TQValueText::value(share->chanelid()));
  d.setObject("gid", TQValueText::value(share->gameID()));
  d.setObject("xiaohao_id", share->xiaohao_id);
  std::weak_ptr<TQSuCouponVC> weak = std::static_pointer_cast<TQSuCouponVC>(self());
  KPTSdpNetTool::sharedTool()->PostWithURLString(
      "Sdkdetailxiaov2/couponlists", ns::Value(std::move(d)),
      [weak](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me) return;
        if (reply["a"].intValue() != 1) {
          KPTMessage::showMessage(TQValueText::text(reply["b"]), me->view());
          return;
        }
        // The old rows are replaced, not extended. Page and total are both 1 because there is
        // nothing further to fetch, and they are set before the refresh is reported finished.
        me->dataSource() = TQSuListReply::models<TQSuCouponModel>(reply["c"]["data"]);
        me->setPage(1);
        me->setTotalPage(1);
        me->setShowRefreshFooter(true);
        me->tableViewDidFinishTriggerHeader(true, true);
      },
      [weak](const ns::ErrorPtr&) {
        // A failed request still finishes the refresh, with false as its second argument, and
        // leaves the old rows in place.
        if (auto me = weak.lock()) me->tableViewDidFinishTriggerHeader(true, false);
      });
}

ui::TableViewCellPtr TQSuCouponVC::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                  ui::IndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<TQSuCouponCell>(
      tableView.dequeueReusableCellWithIdentifier("TQSuCouponCell", indexPath));
  // Without a cell of the expected class the base class supplies one, so the table still gets its
  // cell from somewhere.
  if (!cell) return TQRefreshViewController::tableViewCellForRowAtIndexPath(tableView, indexPath);
  auto model = modelAt(dataSource(), indexPath);
  // A reused cell keeps its old state, so both ways are set.
  if (!model || model->is_get.boolValue()) {
    // Goes with the height of 0 for the same rows; the two tests have to stay alike, or a hidden
    // cell would leave a blank strip of 110.
    cell->setHidden(true);
  } else {
    cell->setHidden(false);
    cell->setModel(model);
  }
  return cell;
}

std::optional<double> TQSuCouponVC::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                     ui::IndexPath indexPath) {
  auto model = modelAt(dataSource(), indexPath);
  // Claimed coupons are collapsed instead of filtered out, so a row number is also the index into
  // dataSource(). With three coupons of which the second is claimed, the heights are 110, 0 and
  // 110.
  return !model || model->is_get.boolValue() ? 0.0 : 110.0;
}

// A tap claims at once, without asking. The row's own cid goes out as text, together with the
// account and the sub-account.
void TQSuCouponVC::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
  auto model = modelAt(dataSource(), indexPath);
  if (!model) return;
  auto share = ShareVale::sharedInstance();
  ns::Dictionary d;
  d.setObject("cid", TQValueText::textValue(model->cid));
  d.setObject("username", share->userName());
  d.setObject("xiaohao_id", share->xiaohao_id);
  claim("Sdkdetailxiaov2/getcoupon", std::move(d));
}

// Sends no cid; the game's id stands for all its coupons.
void TQSuCouponVC::getAllCoupons() {
  auto share = ShareVale::sharedInstance();
  ns::Dictionary d;
  d.setObject("gid", TQValueText::value(share->gameID()));
  d.setObject("username", share->userName());
  d.setObject("xiaohao_id", share->xiaohao_id);
  claim("Sdkdetailxiaov2/getcouponall", std::move(d));
}

// The one way out for both kinds of claim, so a single guard covers them. The caller chooses the
// path and the matching parameters.
void TQSuCouponVC::claim(const std::string& path, ns::Dictionary parameters) {
  // Rows stay tappable during a claim, so a second tap does get this far and is dropped here.
  if (!claiming_.begin({getAllBtn.lock()})) return;
  std::weak_ptr<TQSuCouponVC> weak = std::static_pointer_cast<TQSuCouponVC>(self());
  NetWorkManager::sharedInstance()->PostCouponURL(
      path, ns::Value(std::move(parameters)),
      [weak](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me) return;
        // Ended before the outcome is looked at, so that a refusal frees the button just as a
        // success does.
        me->claiming_.end();
        if (reply["a"].intValue() == 1) {
          KPTMessage::showMessage(std::string("领取成功"), me->view());
          // The fresh list brings new is_get values, and by these the claimed rows collapse.
          me->tableViewDidTriggerHeaderRefresh();
        } else {
          KPTMessage::showMessage(TQValueText::text(reply["b"]), me->view());
        }
      },
      [weak](const ns::ErrorPtr&) {
        auto me = weak.lock();
        if (!me) return;
        me->claiming_.end();
        KPTMessage::showMessage(std::string("服务器错误"), me->view());
      });
}

// My coupons.

void TQSuMyCouponVC::viewDidLoad() {
  TQSuPagedListVC::viewDidLoad();
  navTitleL()->setText("我的抵扣券");
  navTitleL()->sizeToFit();
  // Has to match the button that topView shows as chosen, the first one, and must be set before
  // the refresh below sends it.
  status = "1";
  view()->addSubview(topView());
  auto table = tableView();
  table->setBackgroundColor(grey245());
  // The table starts at the bar's lower edge. With the navigation ending at 64 the bar reaches
  // 109, which leaves 558 in a view 667 high.
  const cg::Rect bar = topView()->frame();
  const double top = bar.origin.y + bar.size.height;
  const cg::Rect bounds = view()->bounds();
  table->setFrame({0, top, bounds.size.width, bounds.size.height - top});
  table->registerNib("TQSuMyCouponCell", "TQSuMyCouponCell");
  table->rowHeight = 100;
  tableViewDidTriggerHeaderRefresh();
}

const std::shared_ptr<ui::View>& TQSuMyCouponVC::topView() {
  if (topView_) return topView_;
  // Read once, when the bar is built, so the view must have its width by then. At 375 the buttons
  // are 125 wide and start at 0, 125 and 250.
  const double width = view()->bounds().size.width;
  topView_ = std::make_shared<ui::View>(cg::Rect{0, navigationBottom(), width, 45});
  topView_->setBackgroundColor(ui::Color::whiteColor());
  // Three high at 42, so the underline rests on the lower edge of the 45 high bar.
  auto line = std::make_shared<ui::View>(cg::Rect{0, 45 - 3, 40, 3});
  line->setBackgroundColor(XTExtention::colorWithHexString("#4958A7"));
  // The order must follow statusArr, as a button's position picks its value: the first sends "1",
  // the second "2" and the third "0".
  const char* titles[] = {"可用", "已使用", "不可用"};
  auto me = std::static_pointer_cast<TQSuMyCouponVC>(self());
  for (long i = 0; i < 3; ++i) {
    auto button = std::make_shared<ui::Button>(
        cg::Rect{width / 3 * static_cast<double>(i), 0, width / 3, 45});
    button->setTag(10 + i);
    button->setTitle(std::string(titles[i]), ui::ControlStateNormal);
    button->setTitleColor(XTExtention::colorWithHexString("#959697"), ui::ControlStateNormal);
    // The chosen button is the disabled one, so the disabled colour serves as the highlight, and
    // the button takes no taps while chosen.
    button->setTitleColor(XTExtention::colorWithHexString("#4958A7"), ui::ControlStateDisabled);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
    button->titleLabel()->sizeToFit();
    TQLoginNibParts::onTap<TQSuMyCouponVC>(button, me, [](TQSuMyCouponVC& vc, ui::Control& c) {
      if (auto b = dynamic_cast<ui::Button*>(&c)) vc.btnClick(*b);
    });
    topView_->addSubview(button);
    if (i == 0) {
      button->setEnabled(false);
      button->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
      // Only x moves; the underline starts below the first button, at 62.5 for a width of 375.
      line->setCenter({button->center().x, line->center().y});
      nowBtn = button;
    }
  }
  // Added after the buttons so that it is drawn over them.
  topView_->addSubview(line);
  indicator = line;
  return topView_;
}

// Moves the choice to the tapped button and reloads the list for it. Afterwards the tapped button
// is disabled and the earlier one enabled again.
void TQSuMyCouponVC::btnClick(ui::Button& sender) {
  auto previous = nowBtn.lock();
  // The button already chosen causes neither an animation nor a new request.
  if (previous.get() == &sender) return;
  // An owning pointer is needed because the animation block and nowBtn refer to the button after
  // this call has returned.
  auto chosen = std::static_pointer_cast<ui::Button>(sender.shared_from_this());
  chosen->setEnabled(false);
  if (previous) previous->setEnabled(true);
  auto line = indicator.lock();
  ui::View::animateWithDuration(0.25, [chosen, previous, line] {
    chosen->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
    if (previous) previous->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
    if (line) line->setCenter({chosen->center().x, line->center().y});
  });
  nowBtn = chosen;
  const long index = chosen->tag() - 10;
  // A tag outside 10 to 12 leaves status unchanged. Tag 12 gives index 2 and so "0".
  if (index >= 0 && index < static_cast<long>(statusArr.size()))
    status = statusArr[static_cast<std::size_t>(index)];
  // Comes last, because the request takes its status from the member set just above.
  tableViewDidTriggerHeaderRefresh();
}

// Builds the dictionary anew on each call, so a changed status or sub-account reaches the next
// request.
ns::Dictionary TQSuMyCouponVC::listParameters() const {
  auto share = ShareVale::sharedInstance();
  ns::Dictionary d;
  d.setObject("username", share->userName());
  d.setObject("gid", TQValueText::value(share->gameID()));
  d.setObject("cpsId", TQValueText::value(share->chanelid()));
  d.setObject("appid", TQValueText::value(share->appID()));
  d.setObject("status", ns::Value(status));
  d.setObject("xiaohao_id", share->xiaohao_id);
  return d;
}

// The rows must become model objects here, since modelAt looks for that class in the data source.
std::vector<ns::Value> TQSuMyCouponVC::rowsOfList(const ns::Value& list) const {
  return TQSuListReply::models<TQSuCouponModel>(list);
}

ui::TableViewCellPtr TQSuMyCouponVC::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                    ui::IndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<TQSuMyCouponCell>(
      tableView.dequeueReusableCellWithIdentifier("TQSuMyCouponCell", indexPath));
  if (!cell) return TQSuPagedListVC::tableViewCellForRowAtIndexPath(tableView, indexPath);
  cell->setModel(modelAt(dataSource(), indexPath));
  // Comes from the chosen button, as the coupon model has no property for this state.
  cell->setStatus(status);
  return cell;
}
