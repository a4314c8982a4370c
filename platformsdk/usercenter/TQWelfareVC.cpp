/*
 * Shows the welfare page as a column of three boxes: the rebate text, the VIP table and the
 * welfare text, the last two with a fold button. loadView builds the views and constraints,
 * viewDidLoad starts the request, and fill puts the reply into the labels and dataSource. The fold
 * state is the button's selected flag together with the constant of a height constraint.
 * applyConstants turns those constants into frames, so code that changes one must call it
 * afterwards for the change to show.
 */
#include "platformsdk/usercenter/TQWelfareVC.h"

#include <cmath>

#include "platform/uikit/ScrollView.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TabBarController.h"
#include "platformsdk/core/KPTSdpNetTool.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/KPTMessage.h"
#include "platformsdk/uikit/NSString+URLEncode.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/uikit/UIView+Extension.h"
#include "platformsdk/usercenter/TQSuListReply.h"
#include "platformsdk/usercenter/TQSuTableHeight.h"
#include "platformsdk/usercenter/TQWelfareVipCell.h"

namespace {

// Makes an active constraint that holds a plain number. Adding it to the item keeps it alive,
// since the page's own outlets to it are weak.
std::shared_ptr<ui::LayoutConstraint> constraint(const std::shared_ptr<ui::View>& item,
                                                 ui::LayoutAttribute attribute, double constant) {
  auto c =
      ui::LayoutConstraint::constraintWithItem(item, attribute, ui::LayoutRelation::Equal, nullptr,
                                               ui::LayoutAttribute::NotAnAttribute, 1, constant);
  c->active = true;
  item->addConstraint(c);
  return c;
}

template <typename Action>
std::shared_ptr<ui::Button> button(ui::View& parent, cg::Rect frame, const char* title,
                                   const std::shared_ptr<TQWelfareVC>& owner, Action action) {
  auto b = std::make_shared<ui::Button>(frame);
  b->setTitle(std::string(title), ui::ControlStateNormal);
  b->setTitleColor(XTExtention::colorWithHexString("#6137E7"), ui::ControlStateNormal);
  // The page owns the button through its view, so a strong pointer in the handler would close a
  // cycle and keep both alive.
  std::weak_ptr<TQWelfareVC> weak = owner;
  b->addTarget(
      nullptr,
      [weak, action](ui::Control& sender) {
        if (auto me = weak.lock()) action(*me, static_cast<ui::Button&>(sender));
      },
      ui::ControlEventTouchUpInside);
  parent.addSubview(b);
  return b;
}

}  // namespace

void TQWelfareVC::loadView() {
  auto me = std::static_pointer_cast<TQWelfareVC>(self());
  auto root = std::make_shared<ui::View>(ui::Screen::mainScreen()->bounds());
  // The three boxes scroll together when they outgrow the page; applyConstants places them.
  auto scroller = std::make_shared<ui::ScrollView>(root->bounds());
  scroller->showsVerticalScrollIndicator = false;
  root->addSubview(scroller);
  const double width = root->bounds().size.width - 32;

  // The starting frames already follow the column: 16 + 80 + 16 puts the VIP box at 112, and 112 +
  // 220 + 16 puts the welfare box at 348.
  auto fanli = std::make_shared<ui::View>(cg::Rect{16, 16, width, 80});
  fanli->setBackgroundColor(ui::Color::whiteColor());
  scroller->addSubview(fanli);
  auto rebate = std::make_shared<ui::Label>(cg::Rect{16, 10, width - 136, 60});
  rebate->setNumberOfLines(0);
  rebate->setFont(ui::Font::systemFontOfSize(15));
  fanli->addSubview(rebate);
  auto rebateBtn = button(*fanli, {width - 104, 18, 88, 44}, "申请返利", me,
                          [](TQWelfareVC& vc, ui::Button&) { vc.doFanliBtnClick(); });
  rebateBtn->titleLabel()->setFont(ui::Font::systemFontOfSize(15, ui::FontWeight::Medium));
  rebateBtn->layer()->borderWidth = 1;
  rebateBtn->layer()->cornerRadius = 6;

  auto vip = std::make_shared<ui::View>(cg::Rect{16, 112, width, 220});
  vip->setBackgroundColor(ui::Color::whiteColor());
  vip->setClipsToBounds(true);
  scroller->addSubview(vip);
  auto table =
      std::make_shared<ui::TableView>(cg::Rect{0, 0, width, 176}, ui::TableViewStyle::Plain);
  table->setScrollEnabled(false);
  vip->addSubview(table);
  auto vipToggle = button(*vip, {0, 176, width, 44}, "展开", me,
                          [](TQWelfareVC& vc, ui::Button& b) { vc.doVipBtnClick(b); });
  // Selected means open: the button then offers to fold, and otherwise to unfold. The handlers and
  // fill rely on this meaning.
  vipToggle->setTitle(std::string("收起"), ui::ControlStateSelected);

  auto fuli = std::make_shared<ui::View>(cg::Rect{16, 348, width, 120});
  fuli->setBackgroundColor(ui::Color::whiteColor());
  scroller->addSubview(fuli);
  auto welfare = std::make_shared<TQShowLabel>();
  welfare->setFrame({16, 16, width - 32, 60});
  welfare->setFont(ui::Font::systemFontOfSize(14));
  fuli->addSubview(welfare);
  auto fuliToggle = button(*fuli, {0, 76, width, 44}, "展开", me,
                           [](TQWelfareVC& vc, ui::Button& b) { vc.showFuliOrClose(b); });
  fuliToggle->setTitle(std::string("收起"), ui::ControlStateSelected);

  // The scroller is held strongly, the outlets below weakly. The local pointers keep the views
  // alive until setView hands over the root, and from then on the view tree does.
  scrollView_ = scroller;
  fanliView = fanli;
  fanliL = rebate;
  fanliBtn = rebateBtn;
  vipView = vip;
  tableView = table;
  vipBtn = vipToggle;
  fuliView = fuli;
  fuliL = welfare;
  fuliBtn = fuliToggle;
  tableViewH = constraint(table, ui::LayoutAttribute::Height, 176);
  tableViewBottom = constraint(vipToggle, ui::LayoutAttribute::Top, 30);
  fuliH = constraint(welfare, ui::LayoutAttribute::Height, 60);
  fuliBottom = constraint(fuliToggle, ui::LayoutAttribute::Top, 40);
  setView(root);
}

void TQWelfareVC::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::clearColor());
  if (auto b = fanliBtn.lock())
    b->layer()->borderColor =
        static_cast<const cg::Color&>(XTExtention::colorWithHexString("#4816CA"));
  if (auto v = vipView.lock()) {
    v->layer()->borderColor =
        static_cast<const cg::Color&>(XTExtention::colorWithHexString("#F08726"));
    v->layer()->borderWidth = 1;
  }
  if (auto table = tableView.lock()) {
    table->registerNib("TQWelfareVipCell", "TQWelfareVipCell");
    // The same kRowHeight is multiplied by the row count in fill and doVipBtnClick, so the table's
    // height comes out as a whole number of rows.
    table->rowHeight = kRowHeight;
    auto me = std::static_pointer_cast<TQWelfareVC>(self());
    table->setDataSource(me);
    table->setDelegate(me);
  }
  // Comes after the table is set up, because the reply ends in reloadData.
  loadData();
}

// The boxes get computed frames, so a new page size reaches them through the applyConstants call
// here.
void TQWelfareVC::viewWillLayoutSubviews() {
  if (auto v = fanliView.lock()) Extension::setShadowWithRadius(*v, 10);
  if (auto v = fuliView.lock()) Extension::setShadowWithRadius(*v, 10);
  applyConstants();
}

// Requests the welfare data for this user, game, channel and app. A reply whose "a" is 1 brings
// the data in "c"; any other reply shows its "b" as a message. After a refusal or an error the
// page keeps what it showed.
void TQWelfareVC::loadData() {
  auto share = ShareVale::sharedInstance();
  ns::Dictionary d;
  d.setObject("username", share->userName());
  d.setObject("gid", TQValueText::value(share->gameID()));
  d.setObject("cpsId", TQValueText::value(share->chanelid()));
  d.setObject("appid", TQValueText::value(share->appID()));
  std::weak_ptr<TQWelfareVC> weak = std::static_pointer_cast<TQWelfareVC>(self());
  KPTSdpNetTool::sharedTool()->PostWithURLString(
      "Sdkdetail/fuli", ns::Value(std::move(d)),
      [weak](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me) return;
        if (reply["a"].intValue() == 1)
          me->fill(reply["c"]);
        else
          KPTMessage::showMessage(TQValueText::text(reply["b"]), me->view());
      },
      [weak](const ns::ErrorPtr&) {
        if (auto me = weak.lock()) KPTMessage::showMessage(std::string("服务器错误"), me->view());
      });
}

// Height of the folded welfare text, rounded up so that the third line is not cut: a line height
// of 16.7 gives 50.1 and so 51. Without the label it is 0.
double TQWelfareVC::threeLines() const {
  auto label = fuliL.lock();
  return label ? std::ceil(label->font().lineHeight() * 3) : 0;
}

void TQWelfareVC::fill(const ns::Value& c) {
  if (auto rebate = fanliL.lock()) rebate->setText(TQValueText::textOrEmpty(c["fanli"]));

  // The rows are rebuilt from nothing, so a second fill would not add to the first. Entry 0 is the
  // column heading, made here with the keys "item1" and "item2", and the counts below include it.
  dataSource.clear();
  ns::Dictionary header;
  header.setObject("item1", ns::Value("等级"));
  header.setObject("item2", ns::Value("充值"));
  dataSource.push_back(ns::Value(std::move(header)));
  for (auto& row : TQSuListReply::rows(c, "vipList")) dataSource.push_back(std::move(row));

  auto label = fuliL.lock();
  auto labelBtn = fuliBtn.lock();
  if (label) {
    // The width is set before the text is measured, since the number of lines depends on it. It
    // matches applyConstants: on a page 375 wide, 375 - 64 = 311 here and 343 - 32 = 311 there.
    label->setW(view()->bounds().size.width - 64);
    // Blank lines around the text would count as rows and could bring up the fold button for a
    // short text.
    label->setText(
        URLEncode::trimmedWhitespaceAndNewlineString(TQValueText::textOrEmpty(c["box_content"])));
    // Up to three lines show in full without a button, and the 16 set below becomes the space
    // under the text. From four lines on, the text starts folded to three.
    if (label->rows() < 4) {
      if (auto h = fuliH.lock()) h->constant = label->maxHeight();
      if (labelBtn) labelBtn->setHidden(true);
      if (auto bottom = fuliBottom.lock()) bottom->constant = 16;
    } else {
      if (auto h = fuliH.lock()) h->constant = threeLines();
      if (labelBtn) labelBtn->setHidden(false);
    }
  }

  const auto n = static_cast<double>(dataSource.size());
  // The table starts fully open: a heading and five levels make six rows.
  if (auto h = tableViewH.lock()) h->constant = n * kRowHeight;
  if (auto toggle = vipBtn.lock()) {
    // The heading counts here: two levels make 3 entries and no button, three levels make 4 and a
    // button.
    if (dataSource.size() < 4) {
      if (auto bottom = tableViewBottom.lock()) bottom->constant = 0;
      toggle->setHidden(true);
    } else {
      toggle->setHidden(false);
      // Matches the full height set above, so the first tap folds the table.
      toggle->setSelected(true);
    }
  }
  // Runs before reloadData, so the table already has its new height when it asks for rows.
  applyConstants();
  if (auto table = tableView.lock()) table->reloadData();
}

// The page as a column of three boxes 16 points apart: the rebate text beside its button, the VIP
// table (as high as its constraint allows, within the page) over its fold button, and the welfare
// text over its fold button. A box's fold button takes room only when it shows.
void TQWelfareVC::applyConstants() {
  const auto root = view();
  const double pageW = root->bounds().size.width, pageH = root->bounds().size.height;
  const double width = pageW - 32;
  constexpr double kGap = 16, kButtonH = 44;
  if (scrollView_) scrollView_->setFrame(root->bounds());
  double y = kGap;
  if (auto box = fanliView.lock()) {
    double textH = 0;
    if (auto rebate = fanliL.lock()) {
      // Leaves 16 on the left, and on the right a gap of 12, the 88 wide button and its margin of
      // 16. On a page 375 wide the text gets 343 - 132 = 211, ends at 227, and the button starts
      // at 239.
      const double textW = width - 16 - 88 - 16 - 12;
      // The height limit is too large to matter, so the label reports the height of its whole text
      // at this width.
      textH = std::ceil(rebate->sizeThatFits({textW, 1e6}).height);
      rebate->setFrame({16, 12, textW, std::max(textH, 20.0)});
    }
    // The box keeps 12 points above and below the taller of text and button: a text 30 high gives
    // 68, one 100 high gives 124. Both are then centred, so in the box of 68 the text starts at 19
    // and the button at 12.
    const double boxH = std::max(textH + 24, kButtonH + 24);
    if (auto rebate = fanliL.lock()) rebate->setFrame({16, (boxH - textH) / 2, rebate->frame().size.width, textH});
    if (auto b = fanliBtn.lock()) b->setFrame({width - 16 - 88, (boxH - kButtonH) / 2, 88, kButtonH});
    box->setFrame({16, y, width, boxH});
    y += boxH + kGap;
  }
  if (auto box = vipView.lock()) {
    // The box, and then the table, take their new place and width with the old height first, so
    // TQSuTableHeight::apply works from current positions within the root.
    box->setFrame({16, y, width, box->frame().size.height});
    double tableH = 0;
    if (auto table = tableView.lock(); table && tableViewH.lock()) {
      table->setFrame({0, 0, width, table->frame().size.height});
      TQSuTableHeight::apply(*table, tableViewH.lock()->constant, root);
      // Read back from the frame, because the height applied can differ from the constraint's
      // constant.
      tableH = table->frame().size.height;
    }
    double boxH = tableH;
    if (auto toggle = vipBtn.lock(); toggle && !toggle->isHidden()) {
      toggle->setFrame({0, tableH, width, kButtonH});
      boxH += kButtonH;
    }
    box->setFrame({16, y, width, boxH});
    y += boxH + kGap;
  }
  if (auto box = fuliView.lock()) {
    double bottom = kGap;
    if (auto label = fuliL.lock(); label && fuliH.lock()) {
      // Names the base class, so an override of setFrame in TQShowLabel is not run.
      label->ui::Label::setFrame({16, kGap, width - 32, fuliH.lock()->constant});
      bottom = kGap + fuliH.lock()->constant;
    }
    if (auto toggle = fuliBtn.lock(); toggle && !toggle->isHidden()) {
      toggle->setFrame({0, bottom, width, kButtonH});
      bottom += kButtonH;
    } else if (auto below = fuliBottom.lock()) {
      // Used only without a button: a text 40 high makes the box 16 + 40 + 16 = 72. With a button,
      // a text 51 high makes 16 + 51 + 44 = 111, and the button ends at the box's lower edge.
      bottom += below->constant;
    }
    box->setFrame({16, y, width, bottom});
    y += bottom + kGap;
  }
  // At least as high as the page, however short the boxes are; y already includes the gap below
  // the last box.
  if (scrollView_) scrollView_->setContentSize({pageW, std::max(y, pageH)});
}

// The flag is flipped first and then read, so the height follows the new state: the full text when
// selected, three lines otherwise.
void TQWelfareVC::showFuliOrClose(ui::Button& sender) {
  sender.setSelected(!sender.isSelected());
  auto h = fuliH.lock();
  auto label = fuliL.lock();
  if (!h || !label) return;
  h->constant = sender.isSelected() ? label->maxHeight() : threeLines();
  applyConstants();
}

// Folding leaves four rows, the heading and three levels: ten entries go from ten rows to four and
// back. Only the height changes; dataSource keeps its entries, so no reload is needed.
void TQWelfareVC::doVipBtnClick(ui::Button& sender) {
  sender.setSelected(!sender.isSelected());
  if (auto h = tableViewH.lock())
    h->constant =
        sender.isSelected() ? static_cast<double>(dataSource.size()) * kRowHeight : 4 * kRowHeight;
  applyConstants();
}

void TQWelfareVC::doFanliBtnClick() {
  // Outside a tab container there is no tab to switch to, and the tap does nothing.
  if (auto tabs = tabBarController()) tabs->setSelectedIndex(kServiceTab);
}

long TQWelfareVC::tableViewNumberOfRowsInSection(ui::TableView&, long) {
  // Counts the folded rows too, since folding only shortens the table; before the first successful
  // reply it is 0.
  return static_cast<long>(dataSource.size());
}

ui::TableViewCellPtr TQWelfareVC::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                 ui::IndexPath indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("TQWelfareVipCell", indexPath);
  auto vip = std::dynamic_pointer_cast<TQWelfareVipCell>(cell);
  const auto row = static_cast<std::size_t>(indexPath.row);
  if (vip && row < dataSource.size()) {
    // Row 0 is the heading made in fill. The flag is set for each row, because a reused cell may
    // have been the heading before.
    vip->setIsFirst(indexPath.row == 0);
    vip->setDic(dataSource[row]);
  }
  // A blank cell stands in when none could be dequeued, so the table does not receive a null one.
  return cell ? cell : std::make_shared<ui::TableViewCell>();
}
