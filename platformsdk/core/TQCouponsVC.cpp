/*
 * Builds a bottom sheet of coupons by hand, asks the server for the list and passes the tapped
 * coupon back to the presenter. Loading the view creates the subviews, lays them out once and
 * sends the request; the reply fills `dataSource`, which the table callbacks read and which also
 * decides whether the empty notice shows. Frames come from layoutCard, both at load and on each
 * layout pass. Closures hold the controller weakly, so a late reply or tap after it is gone does
 * nothing.
 */
#include "platformsdk/core/TQCouponsVC.h"

#include <algorithm>

#include "platform/foundation/Format.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Nib.h"
#include "platform/uikit/Screen.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQCouponsCell.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/TQSceneStyle.h"

void TQCouponsVC::registerScene() {
  ui::Storyboard::registerScene("TQPayVC", "TQCouponsVC", [] {
    auto vc = std::make_shared<TQCouponsVC>();
    return std::static_pointer_cast<ui::ViewController>(vc);
  });
}

void TQCouponsVC::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(ui::Color::colorWithWhite(0, 0.3));
  auto card = std::make_shared<ui::View>();
  card->setBackgroundColor(ui::Color::whiteColor());
  // Matches the 12 extra points of height in layoutCard that push the lower corners below the
  // screen; change both together.
  card->layer()->cornerRadius = 12;
  card->setClipsToBounds(true);
  root->addSubview(card);
  couponsView = card;
  titleL_ = TQSceneStyle::label(17, TQSceneStyle::ink(), true);
  titleL_->setText("选择抵扣券");
  titleL_->setTextAlignment(ui::TextAlignment::Center);
  card->addSubview(titleL_);
  // shared_from_this needs a shared owner, which the scene factory provides. The controller owns
  // these buttons, so a strong capture in their actions would be a cycle.
  std::weak_ptr<TQCouponsVC> weak = std::static_pointer_cast<TQCouponsVC>(shared_from_this());
  auto textButton = [&](const std::string& title, void (TQCouponsVC::*action)()) {
    auto b = std::make_shared<ui::Button>();
    b->setTitle(title, ui::ControlStateNormal);
    b->setTitleColor(TQSceneStyle::accent(), ui::ControlStateNormal);
    b->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
    b->addTarget(
        nullptr,
        [weak, action](ui::Control&) {
          if (auto self = weak.lock()) (self.get()->*action)();
        },
        ui::ControlEventTouchUpInside);
    card->addSubview(b);
    return b;
  };
  closeBtn_ = textButton("关闭", &TQCouponsVC::doCancel);
  boxBtn_ = textButton("去游戏盒子领取更多抵扣券", &TQCouponsVC::goToGameBox);
  tableView = std::make_shared<ui::TableView>(cg::RectZero, ui::TableViewStyle::Plain);
  tableView->separatorStyle = ui::TableViewCellSeparatorStyle::None;
  card->addSubview(tableView);
  emptyL_ = TQSceneStyle::label(14, TQSceneStyle::secondary());
  emptyL_->setText("暂无可用的抵扣券");
  emptyL_->setTextAlignment(ui::TextAlignment::Center);
  card->addSubview(emptyL_);

  auto screen = ui::Screen::mainScreen();
  cg::Rect s = screen->bounds();
  // Decided once, at load; layoutCard later reads only the constant.
  bool landscape = s.size.width > s.size.height;
  // The card's leading inset, mirrored on the trailing side: wider beside a notch in landscape.
  leftConstraint_ = ui::LayoutConstraint::constraintWithItem(
      card, ui::LayoutAttribute::Leading, ui::LayoutRelation::Equal, root,
      ui::LayoutAttribute::Leading, 1, landscape && screen->safeAreaInsets().bottom > 0 ? 40 : 10);
  leftConstraint_->active = true;
  root->addConstraint(leftConstraint_);
  left = leftConstraint_;

  tableView->rowHeight = 100;
  tableView->registerClass([](const std::string&) { return std::make_shared<TQCouponsCell>(); },
                           "TQCouponsCell");
  // The last coupon can be scrolled 50 points clear of the list's lower edge.
  tableView->setContentInset({0, 0, 50, 0});
  auto self = std::static_pointer_cast<TQCouponsVC>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
  // Needs the constraint and all the subviews above, so it comes after them. The list is still
  // empty here, so the empty notice is visible until coupons arrive.
  layoutCard();
  loadData();
}

void TQCouponsVC::viewWillLayoutSubviews() {
  ui::ViewController::viewWillLayoutSubviews();
  layoutCard();
}

// A sheet from the bottom, its sides at the `left` constant: title and close button, the list,
// the game-box link under it.
void TQCouponsVC::layoutCard() {
  // The root view owns the card, hence the weak pointer. The isViewLoaded test comes before view()
  // is used, so a layout call cannot itself start loading.
  auto card = couponsView.lock();
  if (!card || !leftConstraint_ || !tableView || !isViewLoaded()) return;
  const cg::Size size = view()->bounds().size;
  const double inset = leftConstraint_->constant;
  const double bottom = ui::Screen::mainScreen()->safeAreaInsets().bottom;
  // On a 390 x 840 view with inset 10 and a bottom safe area of 34, the card starts at 280, is 370
  // wide and 572 high. The footer takes 86, leaving 840 - 280 - 52 - 86 = 422 for the list; the
  // game-box button then spans 478 to 522 in the card and ends 4 points above the safe area.
  const double top = size.height / 3;
  // The sheet's lower corners go past the screen's edge: only its top corners show rounded.
  card->setFrame({{inset, top}, {std::max(0.0, size.width - 2 * inset), size.height - top + 12}});
  const double width = card->bounds().size.width;
  titleL_->setFrame({{60, 0}, {width - 120, 52}});
  closeBtn_->setFrame({{width - 64, 4}, {56, 44}});
  const double footer = 52 + bottom;
  // Clamped because a very short view would otherwise give a negative height.
  const double listHeight = std::max(0.0, size.height - top - 52 - footer);
  tableView->setFrame({{0, 52}, {width, listHeight}});
  emptyL_->setFrame({{15, 52 + listHeight / 2 - 15}, {width - 30, 30}});
  boxBtn_->setFrame({{15, 52 + listHeight + 4}, {width - 30, 44}});
  emptyL_->setHidden(!dataSource.empty());
}

// `money` must be set before the view loads, since viewDidLoad sends this request and the amount
// is read here. Entries are appended to whatever `dataSource` already holds.
void TQCouponsVC::loadData() {
  auto share = ShareVale::sharedInstance();
  ns::Dictionary params;
  params.setObject("z", share->userName());
  params.setObject("b", TQValueText::value(share->appID()));
  params.setObject("e", TQValueText::value(share->gameID()));
  params.setObject("f", TQValueText::value(share->chanelid()));
  params.setObject("mm", ns::Value(money));
  params.setObject("xiaohao_id", ns::Value(TQValueText::textOrEmpty(share->xiaohao_id)));
  std::weak_ptr<TQCouponsVC> weak = std::static_pointer_cast<TQCouponsVC>(shared_from_this());
  NetWorkManager::sharedInstance()->PostCouponURL(
      "payxiao/getcoupons", ns::Value(std::move(params)),
      [weak](const ns::Value& reply) {
        auto self = weak.lock();
        // Any code but 1 leaves the table and the empty notice as the first layout set them.
        if (!self || reply["code"].intValue() != 1) return;
        // A reply whose data is not an array adds no rows, and entries that are not dictionaries
        // are skipped.
        if (const ns::Array* list = reply["data"].asArray()) {
          for (const ns::Value& entry : *list)
            if (entry.isDictionary())
              self->dataSource.push_back(std::make_shared<TQCouponsModel>(entry));
        }
        if (self->tableView) self->tableView->reloadData();
        // The reload does not touch the empty notice; the layout pass asked for here runs
        // layoutCard, which hides it once there are rows.
        self->view()->setNeedsLayout();
      },
      [](const ns::ErrorPtr&) {});
}

long TQCouponsVC::tableViewNumberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(dataSource.size());
}

ui::TableViewCellPtr TQCouponsVC::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                 ui::IndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<TQCouponsCell>(
      table.dequeueReusableCellWithIdentifier("TQCouponsCell", indexPath));
  if (!cell) cell = std::make_shared<TQCouponsCell>();
  std::weak_ptr<TQCouponsVC> weak = std::static_pointer_cast<TQCouponsVC>(shared_from_this());
  // Set on each request for a cell, as a reused one still carries its earlier block. Without a
  // `couponsBlock` on the controller a choice does nothing and the sheet stays open.
  cell->couponsBlock = [weak](const std::shared_ptr<TQCouponsModel>& model) {
    auto self = weak.lock();
    if (!self || !self->couponsBlock) return;
    // The presenter gets the coupon before the dismissal starts.
    self->couponsBlock(model);
    self->dismissViewControllerAnimated(true, nullptr);
  };
  // A row outside the list skips setModel, so the vector is not indexed past its end.
  if (indexPath.row >= 0 && indexPath.row < static_cast<long>(dataSource.size()))
    cell->setModel(dataSource[static_cast<std::size_t>(indexPath.row)]);
  return cell;
}

// Dismisses the sheet even when there is no application object to open the URL, and does not call
// `couponsBlock`.
void TQCouponsVC::goToGameBox() {
  std::string box = TQValueText::textOrEmpty(ShareVale::sharedInstance()->iosWapBoxUrl);
  if (auto app = ui::Application::sharedApplication()) app->openURL(box);
  dismissViewControllerAnimated(true, nullptr);
}

// Leaves without calling `couponsBlock`, so the presenter is not told of a cancel through it.
void TQCouponsVC::doCancel() { dismissViewControllerAnimated(true, nullptr); }
