// A row of the comment list: author with badges, time, text, the gold award and the like button
// (disabled once liked; a successful like counts in place, without a reload).
#pragma once

#include <memory>

#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/LayoutConstraint.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"
#include "platformsdk/usercenter/TQPingModel.h"

class TQPingCell : public ui::TableViewCell {
 public:
  TQPingCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "TQPingCell") {}
  std::string className() const override { return "TQPingCell"; }
  static void registerNib();

  std::weak_ptr<ui::View> bgView;
  std::weak_ptr<ui::ImageView> iconView;
  std::weak_ptr<ui::Label> nameL;
  std::weak_ptr<ui::Label> timeL;
  std::weak_ptr<ui::Label> showL;
  std::weak_ptr<ui::Button> goodBtn;
  std::weak_ptr<ui::Label> numberL;
  std::weak_ptr<ui::ImageView> goodIcon;
  std::weak_ptr<ui::View> goldView;
  std::weak_ptr<ui::Label> goldL;
  std::weak_ptr<ui::ImageView> goldPicView;
  std::weak_ptr<ui::ImageView> vipPic;
  std::weak_ptr<ui::ImageView> payPic;
  std::weak_ptr<ui::LayoutConstraint> payPicLeft;
  std::weak_ptr<ui::ViewController> myVC;

  void awakeFromNib() override;
  void layoutSubviews() override;
  const std::shared_ptr<TQPingModel>& model() const { return model_; }
  void setModel(const std::shared_ptr<TQPingModel>& model);
  void setMyVC(const std::shared_ptr<ui::ViewController>& vc) { myVC = vc; }
  void doGoodBtnClick();
  void goToWebVc();

 private:
  std::shared_ptr<TQPingModel> model_;
};
