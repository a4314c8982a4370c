/*
 * Draws one row of the pay-way list and keeps its parts in step with the data and the selection.
 * The constructor builds the subviews without frames. setDic fills in the name and icon, decides
 * from the code whether the balance line shows and asks for a layout; layoutSubviews then places
 * the parts by that hidden flag.
 */
#include "platformsdk/core/TQPayCell.h"

#include <algorithm>

#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/TQSceneStyle.h"
#include "platformsdk/uikit/UIImage+TQColor.h"

TQPayCell::TQPayCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "TQPayCell") {
  setBackgroundColor(ui::Color::whiteColor());
  selectionStyle = ui::TableViewCellSelectionStyle::None;
  iconView = std::make_shared<ui::ImageView>();
  iconView->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  nameL = TQSceneStyle::label(16, TQSceneStyle::ink());
  nameL->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
  moneyL = TQSceneStyle::label(12, TQSceneStyle::secondary());
  moneyL->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
  // The mark only shows the choice: the row takes the tap.
  statusBtn = std::make_shared<ui::Button>();
  statusBtn->setUserInteractionEnabled(false);
  statusBtn->setImage(TQColor::sdkImageNamed("tav_pay_check0.png"), ui::ControlStateNormal);
  statusBtn->setImage(TQColor::sdkImageNamed("tav_pay_check1.png"), ui::ControlStateSelected);
  line = std::make_shared<ui::View>();
  line->setBackgroundColor(TQSceneStyle::separator());
  for (const auto& v : {ui::ViewPtr(iconView), ui::ViewPtr(nameL), ui::ViewPtr(moneyL),
                        ui::ViewPtr(statusBtn), line})
    contentView()->addSubview(v);
}

void TQPayCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const cg::Size size = contentView()->bounds().size;
  const double text = 56, mark = 22, right = 15;
  // Taken off are 56 for the icon column, 22 and 15 for the mark and its margin, and 10 as a gap:
  // a 320-point row leaves 217. The floor of 0 keeps a very narrow row from a negative width.
  const double width = std::max(0.0, size.width - text - mark - right - 10);
  iconView->setFrame({{15, (size.height - 28) / 2}, {28, 28}});
  if (moneyL->isHidden()) {
    nameL->setFrame({{text, (size.height - 22) / 2}, {width, 22}});
  } else {
    // The two lines stack without a gap: the name runs from 6 to 27 and the balance from 27 to 44.
    nameL->setFrame({{text, 6}, {width, 21}});
    moneyL->setFrame({{text, 27}, {width, 17}});
  }
  statusBtn->setFrame({{size.width - right - mark, (size.height - mark) / 2}, {mark, mark}});
  line->setFrame({{text, size.height - 0.5}, {std::max(0.0, size.width - text), 0.5}});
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
  // Each of these codes also has an icon in iconName; a new balance code needs an entry in both.
  return code == 1 || code == 4 || code == 8 || code == 10;
}

void TQPayCell::setDic(const ns::Value& dic) {
  dic_ = dic;
  long code = static_cast<long>(dic["z"].integerValue());
  nameL->setText(TQValueText::textOrEmpty(dic["b"]));
  moneyL->setHidden(!showsBalance(code));
  iconView->setImage(TQColor::sdkImageNamed(iconName(code)));
  // Showing or hiding the balance moves the name, so a row given new data must be laid out again.
  setNeedsLayout();
}

void TQPayCell::setSelected(bool selected, bool animated) {
  ui::TableViewCell::setSelected(selected, animated);
  statusBtn->setSelected(selected);
}
