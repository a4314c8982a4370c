/*
 * Shows gift packs of one kind at a time, under three buttons that choose the kind. The view tree
 * is built in loadView, and viewDidLoad picks the first button and sends the first request. Each
 * answer replaces dataSource, sets the table's height and reloads the rows. A tap on another
 * button, or a cell reporting an accepted claim, goes through the same loadData, which takes the
 * kind from nowBtn.
 */
#include "platformsdk/usercenter/TQGiftVC.h"

#include "platform/uikit/Screen.h"
#include "platformsdk/core/KPTSdpNetTool.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/KPTMessage.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/uikit/UIView+Extension.h"
#include "platformsdk/usercenter/TQGiftCell.h"
#include "platformsdk/usercenter/TQSuListReply.h"
#include "platformsdk/usercenter/TQSuTableHeight.h"

void TQGiftVC::loadView() {
  auto root = std::make_shared<ui::View>(ui::Screen::mainScreen()->bounds());
  const double width = root->bounds().size.width - 32;
  auto box = std::make_shared<ui::View>(cg::Rect{16, 0, width, root->bounds().size.height});
  root->addSubview(box);
  auto buttons = std::make_shared<ui::View>(cg::Rect{0, 10, width, 44});
  box->addSubview(buttons);
  std::weak_ptr<TQGiftVC> weak = std::static_pointer_cast<TQGiftVC>(self());
  const char* kinds[] = {"普通礼包", "充值礼包", "VIP礼包"};
  for (long i = 0; i < 3; ++i) {
    auto b = std::make_shared<ui::Button>(
        cg::Rect{width / 3 * static_cast<double>(i), 0, width / 3, 44});
    // The tag is the kind sent as "lx": 1, 2 or 3 from left to right.
    b->setTag(i + 1);
    b->setTitle(std::string(kinds[i]), ui::ControlStateNormal);
    b->setTitleColor(XTExtention::colorWithHexString("#333333"), ui::ControlStateNormal);
    b->setTitleColor(ui::Color::whiteColor(), ui::ControlStateSelected);
    b->layer()->cornerRadius = 6;
    // The button is part of this controller's own view, so a strong capture here would form a
    // cycle and keep both alive.
    b->addTarget(
        nullptr,
        [weak](ui::Control& sender) {
          if (auto me = weak.lock())
            me->doBtnClick(std::static_pointer_cast<ui::Button>(sender.self()));
        },
        ui::ControlEventTouchUpInside);
    buttons->addSubview(b);
    if (i == 0) {
      b->setSelected(true);
      b->setBackgroundColor(XTExtention::colorWithHexString("#6137E7"));
      oneBtn = b;
    }
  }
  auto table =
      std::make_shared<ui::TableView>(cg::Rect{0, 64, width, 0}, ui::TableViewStyle::Plain);
  box->addSubview(table);
  // Height starts at 0, so the table takes no room until an answer sets the constant.
  auto height = ui::LayoutConstraint::constraintWithItem(table, ui::LayoutAttribute::Height,
                                                         ui::LayoutRelation::Equal, nullptr,
                                                         ui::LayoutAttribute::NotAnAttribute, 1, 0);
  height->active = true;
  table->addConstraint(height);
  // These members are weak: the tree under root holds the views, and setView keeps root once this
  // function returns.
  giftView = box;
  btnsView = buttons;
  tableView = table;
  tableViewH = height;
  setView(root);
}

void TQGiftVC::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::clearColor());
  // Must precede loadData, which would otherwise find no button and send an empty "lx".
  nowBtn = oneBtn;
  if (auto table = tableView.lock()) {
    // The same name has to be used by TQGiftCell::registerNib and by the dequeue call below.
    table->registerNib("TQGiftCell", "TQGiftCell");
    table->rowHeight = kRowHeight;
    auto me = std::static_pointer_cast<TQGiftVC>(self());
    table->setDataSource(me);
    table->setDelegate(me);
  }
  loadData();
}

void TQGiftVC::viewWillLayoutSubviews() {
  if (auto box = giftView.lock()) Extension::setShadowWithRadius(*box, 10);
  // The page may have been given another size (the pager's) since the list came.
  auto table = tableView.lock();
  auto height = tableViewH.lock();
  // The constant still holds the full height of the last answer's rows, so the table can be fitted
  // again without a new request.
  if (table && height) TQSuTableHeight::apply(*table, height->constant, view());
}

void TQGiftVC::loadData() {
  auto share = ShareVale::sharedInstance();
  auto kind = nowBtn.lock();
  ns::Dictionary d;
  d.setObject("appid", TQValueText::value(share->appID()));
  d.setObject("gid", TQValueText::value(share->gameID()));
  d.setObject("username", share->userName());
  d.setObject("xiaohao_id", share->xiaohao_id);
  d.setObject("lx", kind ? ns::Value(kind->tag()) : ns::Value());
  std::weak_ptr<TQGiftVC> weak = std::static_pointer_cast<TQGiftVC>(self());
  KPTSdpNetTool::sharedTool()->PostWithURLString(
      "Sdkdetail1/card", ns::Value(std::move(d)),
      [weak](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me) return;
        me->dataSource = TQSuListReply::bareRows(reply);
        for (const auto& gift : me->dataSource) TQGiftCell::listShows(gift);
        // Full height of all rows, before any fitting to the page: three packs give 3 *
        // kRowHeight, an empty answer gives 0.
        const double height = static_cast<double>(me->dataSource.size()) * kRowHeight;
        if (auto h = me->tableViewH.lock()) h->constant = height;
        if (auto table = me->tableView.lock()) {
          TQSuTableHeight::apply(*table, height, me->view());
          table->reloadData();
        }
      },
      [weak](const ns::ErrorPtr&) {
        if (auto me = weak.lock()) KPTMessage::showMessage(std::string("服务器错误"), me->view());
      });
}

void TQGiftVC::doBtnClick(const std::shared_ptr<ui::Button>& sender) {
  auto now = nowBtn.lock();
  // A tap on the current button sends nothing; without this check the code below would also clear
  // the highlight it had just set.
  if (!sender || sender == now) return;
  sender->setBackgroundColor(XTExtention::colorWithHexString("#6137E7"));
  sender->setSelected(true);
  if (now) {
    now->setBackgroundColor(ui::Color::clearColor());
    now->setSelected(false);
  }
  // Set before loadData, which reads the new kind from this button's tag.
  nowBtn = sender;
  loadData();
}

long TQGiftVC::tableViewNumberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(dataSource.size());
}

ui::TableViewCellPtr TQGiftVC::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                              ui::IndexPath indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("TQGiftCell", indexPath);
  auto gift = std::dynamic_pointer_cast<TQGiftCell>(cell);
  const auto row = static_cast<std::size_t>(indexPath.row);
  // A row beyond the current data gets no record and no callback.
  if (gift && row < dataSource.size()) {
    gift->setDic(dataSource[row]);
    std::weak_ptr<TQGiftVC> weak = std::static_pointer_cast<TQGiftVC>(self());
    // Set anew with each fill. The cell calls it after an accepted claim, and the reload asks for
    // whichever kind is selected by then; the weak capture lets the page go while cells remain.
    gift->setDoRefrsh([weak] {
      if (auto me = weak.lock()) me->loadData();
    });
  }
  // The table is handed a plain cell rather than null when the dequeue yields nothing.
  return cell ? cell : std::make_shared<ui::TableViewCell>();
}
