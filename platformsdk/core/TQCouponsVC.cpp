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

void TQCouponsVC::registerScene() {
  ui::Storyboard::registerScene("TQPayVC", "TQCouponsVC", [] {
    auto vc = std::make_shared<TQCouponsVC>();
    return std::static_pointer_cast<ui::ViewController>(vc);
  });
}

void TQCouponsVC::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(ui::Color::colorWithWhite(0, 0.3));
  cg::Rect bounds = ui::Screen::mainScreen()->bounds();
  auto card = std::make_shared<ui::View>(
      cg::Rect{{10, bounds.size.height / 3}, {bounds.size.width - 20, bounds.size.height * 2 / 3}});
  card->setBackgroundColor(ui::Color::whiteColor());
  root->addSubview(card);
  couponsView = card;
  tableView = std::make_shared<ui::TableView>(cg::Rect{{0, 0}, card->bounds().size},
                                              ui::TableViewStyle::Plain);
  card->addSubview(tableView);

  auto screen = ui::Screen::mainScreen();
  cg::Rect s = screen->bounds();
  bool landscape = s.size.width > s.size.height;
  // The card's leading inset, mirrored on the trailing side: wider beside a notch in landscape.
  leftConstraint_ = ui::LayoutConstraint::constraintWithItem(
      card, ui::LayoutAttribute::Leading, ui::LayoutRelation::Equal, root,
      ui::LayoutAttribute::Leading, 1, landscape && screen->safeAreaInsets().bottom > 0 ? 40 : 10);
  leftConstraint_->active = true;
  root->addConstraint(leftConstraint_);
  left = leftConstraint_;
  layoutCard();

  tableView->rowHeight = 100;
  tableView->registerClass([](const std::string&) { return std::make_shared<TQCouponsCell>(); },
                           "TQCouponsCell");
  tableView->setContentInset({0, 0, 50, 0});
  auto self = std::static_pointer_cast<TQCouponsVC>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
  loadData();
}

void TQCouponsVC::viewWillLayoutSubviews() {
  ui::ViewController::viewWillLayoutSubviews();
  layoutCard();
}

void TQCouponsVC::layoutCard() {
  auto card = couponsView.lock();
  if (!card || !leftConstraint_ || !isViewLoaded()) return;
  const double inset = leftConstraint_->constant;
  cg::Rect frame = card->frame();
  frame.origin.x = inset;
  frame.size.width = std::max(0.0, view()->bounds().size.width - 2 * inset);
  card->setFrame(frame);
  if (tableView) tableView->setFrame({{0, 0}, frame.size});
}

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
        if (!self || reply["code"].intValue() != 1) return;
        if (const ns::Array* list = reply["data"].asArray()) {
          for (const ns::Value& entry : *list)
            if (entry.isDictionary())
              self->dataSource.push_back(std::make_shared<TQCouponsModel>(entry));
        }
        if (self->tableView) self->tableView->reloadData();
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
  cell->couponsBlock = [weak](const std::shared_ptr<TQCouponsModel>& model) {
    auto self = weak.lock();
    if (!self || !self->couponsBlock) return;
    self->couponsBlock(model);
    self->dismissViewControllerAnimated(true, nullptr);
  };
  if (indexPath.row >= 0 && indexPath.row < static_cast<long>(dataSource.size()))
    cell->setModel(dataSource[static_cast<std::size_t>(indexPath.row)]);
  return cell;
}

void TQCouponsVC::goToGameBox() {
  std::string box = TQValueText::textOrEmpty(ShareVale::sharedInstance()->iosWapBoxUrl);
  if (auto app = ui::Application::sharedApplication()) app->openURL(box);
  dismissViewControllerAnimated(true, nullptr);
}

void TQCouponsVC::doCancel() { dismissViewControllerAnimated(true, nullptr); }
