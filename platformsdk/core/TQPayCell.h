// One pay way of the checkout's list: its name, its icon and, for the platform currencies, the
// user's balance; the selection mark follows the row's selected state. The balance text is set
// by the checkout, which holds the balances.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

class TQPayCell : public ui::TableViewCell {
 public:
  TQPayCell();
  std::string className() const override { return "TQPayCell"; }

  // The icon file of a pay-way code; empty for a code the checkout cannot pay with.
  static std::string iconName(long code);
  // Codes whose row shows a balance: coins, vouchers, wallet, star coins.
  static bool showsBalance(long code);

  void setDic(const ns::Value& dic);
  const ns::Value& dic() const { return dic_; }
  void setSelected(bool selected, bool animated) override;
  // Icon at the left, the name with the balance under it (or the name alone, centred), the
  // selection mark at the right.
  void layoutSubviews() override;

  std::shared_ptr<ui::View> line;
  std::shared_ptr<ui::Label> moneyL;
  std::shared_ptr<ui::ImageView> iconView;
  std::shared_ptr<ui::Label> nameL;
  std::shared_ptr<ui::Button> statusBtn;

 private:
  ns::Value dic_;
};
