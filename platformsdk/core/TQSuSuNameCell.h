// A row of the sub-account management screen: nickname and last-used mark, and, when expanded,
// the sub-account's role name, level and zone. The expand button flips the row and asks the
// screen to reload it (66 points folded, 96 expanded).
#pragma once

#include <functional>

#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/LayoutConstraint.h"
#include "platform/uikit/TableView.h"
#include "platformsdk/core/TQSuSubNameModel.h"

class TQSuSuNameCell : public ui::TableViewCell {
 public:
  TQSuSuNameCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "TQSuSuNameCell") {}
  std::string className() const override { return "TQSuSuNameCell"; }
  static void registerNib();

  std::shared_ptr<ui::View> titlesView;
  std::shared_ptr<ui::Label> nameL;
  std::shared_ptr<ui::Label> lastL;
  std::shared_ptr<ui::View> bgView;
  std::shared_ptr<ui::Button> btn;
  std::shared_ptr<ui::Label> roleL;
  std::shared_ptr<ui::Label> levelL;
  std::shared_ptr<ui::Label> serverL;
  std::shared_ptr<ui::LayoutConstraint> btnBottom;
  std::shared_ptr<TQSuSubNameModel> model;
  ui::IndexPath indexPath;
  std::function<void(ui::IndexPath)> doRefreshBlock;

  void awakeFromNib() override;
  void setModel(const std::shared_ptr<TQSuSubNameModel>& m);
  void doBtnClick();
  void setBtnIsShow(bool show);
};
