#include "platformsdk/usercenter/TQSuBillVC.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platform/uikit/Screen.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/NSString+URLEncode.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/usercenter/TQSuBillCell.h"

namespace {

struct Ledger {
  const char* name;
  const char* title;
  const char* incomePath;
  const char* spendingPath;
  std::vector<std::string> incomeOptions;
  std::vector<std::string> spendingOptions;  // empty: the menu hides, its options stay
};

const Ledger& ledgerOf(bool isPtb, bool isStars) {
  static const Ledger ptb{
      "平台币", "平台币明细", "Userexpand/getptblog", "Userexpand/payptblog", {}, {}};
  static const Ledger vouchers{"代金券",
                               "代金券明细",
                               "Sdkhome/getdjqlog",
                               "Sdkhome/paydjqlog",
                               {"后台代充", "金币兑换", "渠道代充"},
                               {"游戏充值", "代理撤回"}};
  static const Ledger stars{"星币",
                            "星币明细",
                            "Sdkhome/getstarcoinlog",
                            "Sdkhome/paystarcoinlog",
                            {"后台发放", "金币兑换"},
                            {}};
  if (isPtb) return ptb;
  return isStars ? stars : vouchers;
}

}  // namespace

void TQSuBillVC::registerScene() {
  static std::once_flag once;
  std::call_once(once, [] {
    TQSuBillCell::registerNib();
    ui::Storyboard::registerScene("TQSuTabBarVC", "TQSuBillVC",
                                  [] { return std::make_shared<TQSuBillVC>(); });
  });
}

void TQSuBillVC::loadView() {
  using TQLoginNibParts::label;
  auto root = std::make_shared<ui::View>(ui::Screen::mainScreen()->bounds());
  const double width = root->bounds().size.width;
  auto header = std::make_shared<ui::View>(cg::Rect{16, navigationBottom(), width - 32, 90});
  header->setBackgroundColor(ui::Color::whiteColor());
  root->addSubview(header);
  bgView = header;
  showL = label(*header, {110, 5, 150, 20}, "", 14);
  auto one = std::make_shared<ui::Button>(cg::Rect{0, 42, 80, 44});
  auto two = std::make_shared<ui::Button>(cg::Rect{80, 42, 80, 44});
  std::weak_ptr<TQSuBillVC> weak = std::static_pointer_cast<TQSuBillVC>(self());
  for (auto& [button, title] : {std::pair{one, "收入"}, std::pair{two, "支出"}}) {
    button->setTitle(std::string(title), ui::ControlStateNormal);
    button->setTitleColor(ui::Color::darkGrayColor(), ui::ControlStateNormal);
    button->addTarget(
        nullptr,
        [weak](ui::Control& sender) {
          auto me = weak.lock();
          if (auto b = dynamic_cast<ui::Button*>(&sender); me && b) me->doTypeBtnClick(*b);
        },
        ui::ControlEventTouchUpInside);
    header->addSubview(button);
  }
  oneBtn = one;
  twoBtn = two;
  auto line = std::make_shared<ui::View>(cg::Rect{0, 86, 30, 2});
  line->setBackgroundColor(XTExtention::colorWithHexString("#4958A7"));
  header->addSubview(line);
  indicator = line;
  setView(root);
}

void TQSuBillVC::viewDidLoad() {
  TQSuPagedListVC::viewDidLoad();
  _initUI();
}

const std::shared_ptr<ZEKDropdownMenu>& TQSuBillVC::menu() {
  if (!menu_) {
    menu_ = ui::make<ZEKDropdownMenu>();
    menu_->setFrame({0, 0, 100, 30});
    auto me = std::static_pointer_cast<TQSuBillVC>(self());
    menu_->setDataSource(std::shared_ptr<ZEKDropdownMenuDataSource>(me, me.get()));
    menu_->setDelegate(std::shared_ptr<ZEKDropdownMenuDelegate>(me, me.get()));
    menu_->setBackgroundColor(ui::Color::clearColor());
    menu_->setTitle("后台代充");
    menu_->setTitleFont(ui::Font::boldSystemFontOfSize(12));
    menu_->setTitleColor(ui::Color::darkGrayColor());
    menu_->setTitleAlignment(0);
    menu_->setTitleEdgeInsets({0, 15, 0, 0});
    menu_->setRotateIcon(ui::Image::imageNamed("tq_tab_autoArrow.png", URLEncode::getSdkBundle()));
    menu_->setRotateIconSize({15, 15});
    menu_->optionFont = ui::Font::systemFontOfSize(12);
    menu_->optionTextColor = ui::Color::darkGrayColor();
    menu_->optionBgColor = ui::Color::whiteColor();
    menu_->optionLineColor = ui::Color::colorWithRed(240 / 255.0, 240 / 255.0, 240 / 255.0, 1);
    menu_->optionTextAlignment = 1;
    menu_->optionIconSize = {1, 1};
  }
  return menu_;
}

void TQSuBillVC::_initUI() {
  view()->setBackgroundColor(ui::Color::colorWithRed(250 / 255.0, 250 / 255.0, 250 / 255.0, 1));
  const Ledger& ledger = ledgerOf(isPtb_, isStars_);
  if (auto label = showL.lock()) label->setText(ledger.name);
  navTitleL()->setText(ledger.title);
  navTitleL()->sizeToFit();
  menuArr = ledger.incomeOptions;
  url = ledger.incomePath;
  nowBtn = oneBtn;
  if (!menuArr.empty()) {
    menu()->setTitle(menuArr.front());
    if (auto header = bgView.lock()) header->addSubview(menu());
  }
  auto table = tableView();
  table->setBackgroundColor(ui::Color::clearColor());
  table->registerNib("TQSuBillCell", "TQSuBillCell");
  table->rowHeight = 45;
  tableViewDidTriggerHeaderRefresh();
}

void TQSuBillVC::viewWillLayoutSubviews() {
  TQSuPagedListVC::viewWillLayoutSubviews();
  auto header = bgView.lock();
  auto line = indicator.lock();
  // Under the chosen button, so a later layout pass does not move it back to the first one.
  if (auto chosen = nowBtn.lock(); line && chosen)
    line->setCenter({chosen->center().x, line->center().y});
  if (!header) return;
  const double top = header->frame().origin.y + header->frame().size.height + 5;
  const cg::Rect bounds = view()->bounds();
  tableView()->setFrame({16, top, bounds.size.width - 32, bounds.size.height - top});
}

void TQSuBillVC::applyDirection(bool income) {
  const Ledger& ledger = ledgerOf(isPtb_, isStars_);
  url = income ? ledger.incomePath : ledger.spendingPath;
  if (isPtb_) {
    menu()->setHidden(true);
    return;
  }
  const auto& options = income ? ledger.incomeOptions : ledger.spendingOptions;
  menu()->setHidden(options.empty());
  if (!options.empty()) menuArr = options;
}

void TQSuBillVC::doTypeBtnClick(ui::Button& sender) {
  auto current = nowBtn.lock();
  if (current.get() == &sender) return;
  auto chosen = std::static_pointer_cast<ui::Button>(sender.shared_from_this());
  if (auto line = indicator.lock()) line->setCenter({chosen->center().x, line->center().y});
  nowBtn = chosen;
  applyDirection(chosen == oneBtn.lock());
  if (!menuArr.empty()) menu()->setTitle(menuArr.front());
  flag = 1;
  tableViewDidTriggerHeaderRefresh();
}

std::string TQSuBillVC::dropdownMenuTitleForOptionAtIndex(ZEKDropdownMenu&, long index) {
  if (index < 0 || index >= static_cast<long>(menuArr.size())) return {};
  return menuArr[static_cast<std::size_t>(index)];
}

void TQSuBillVC::dropdownMenuDidSelectOptionAtIndex(ZEKDropdownMenu&, long index,
                                                    const std::string&) {
  flag = index + 1;
  tableViewDidTriggerHeaderRefresh();
}

ns::Dictionary TQSuBillVC::listParameters() const {
  auto share = ShareVale::sharedInstance();
  ns::Dictionary d;
  d.setObject("username", share->userName());
  d.setObject("appid", TQValueText::value(share->appID()));
  d.setObject("type", ns::Value("ios"));
  d.setObject("screen", ns::Value(flag));
  return d;
}

ui::TableViewCellPtr TQSuBillVC::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                ui::IndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<TQSuBillCell>(
      tableView.dequeueReusableCellWithIdentifier("TQSuBillCell", indexPath));
  if (!cell) return TQSuPagedListVC::tableViewCellForRowAtIndexPath(tableView, indexPath);
  const auto row = static_cast<std::size_t>(indexPath.row);
  cell->setDic(row < dataSource().size() ? dataSource()[row] : ns::Value());
  cell->setIsGet(nowBtn.lock() == oneBtn.lock());
  return cell;
}
