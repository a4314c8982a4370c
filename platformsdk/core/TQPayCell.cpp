#include "platformsdk/core/TQPayCell.h"

#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/UIImage+TQColor.h"

TQPayCell::TQPayCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "TQPayCell") {
  iconView = std::make_shared<ui::ImageView>();
  iconView->setFrame({{15, 12}, {26, 26}});
  nameL = std::make_shared<ui::Label>();
  nameL->setFrame({{50, 15}, {120, 20}});
  moneyL = std::make_shared<ui::Label>();
  moneyL->setFrame({{170, 15}, {140, 20}});
  statusBtn = std::make_shared<ui::Button>(cg::Rect{{330, 15}, {20, 20}});
  line = std::make_shared<ui::View>(cg::Rect{{15, 49}, {345, 1}});
  for (const auto& v : {ui::ViewPtr(iconView), ui::ViewPtr(nameL), ui::ViewPtr(moneyL),
                        ui::ViewPtr(statusBtn), line})
    contentView()->addSubview(v);
}

std::string TQPayCell::iconName(long code) {
  switch (code) {
    case 1:
      return "tav_pay_ptbIcon.png";
    case 4:
      return "tav_pay_djqIcon.png";
    case 5:
    case 31:
      return "tav_pay_paylaneIcon.png";
    case 6:
    case 32:
      return "tav_pay_wxIcon.png";
    case 8:
      return "tav_pay_walletIcon.png";
    case 10:
      return "tq_tabbar_xin.png";
    default:
      return "";
  }
}

bool TQPayCell::showsBalance(long code) {
  return code == 1 || code == 4 || code == 8 || code == 10;
}

void TQPayCell::setDic(const ns::Value& dic) {
  dic_ = dic;
  long code = static_cast<long>(dic["z"].integerValue());
  nameL->setText(TQValueText::textOrEmpty(dic["b"]));
  moneyL->setHidden(!showsBalance(code));
  iconView->setImage(TQColor::sdkImageNamed(iconName(code)));
}

void TQPayCell::setSelected(bool selected, bool animated) {
  ui::TableViewCell::setSelected(selected, animated);
  statusBtn->setSelected(selected);
}
