// A row of the reply list: author with badges, time and text (no like, no gold award).
#pragma once

#include <memory>

#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/LayoutConstraint.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"
#include "platformsdk/usercenter/TQPingModel.h"

// The outlets are empty until the nib factory assigns them, so code using them must cope with a
// null lock(). The views belong to the view tree; model_ is the one strong reference the row
// itself keeps.
class TQPingTwoCell : public ui::TableViewCell {
 public:
  // The reuse identifier must stay equal to the name TQPingTwoVC registers and dequeues.
  TQPingTwoCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "TQPingTwoCell") {}
  std::string className() const override { return "TQPingTwoCell"; }
  static void registerNib();

  std::weak_ptr<ui::ImageView> iconView;
  std::weak_ptr<ui::Label> nameL;
  std::weak_ptr<ui::Label> timeL;
  std::weak_ptr<ui::Label> showL;
  std::weak_ptr<ui::ImageView> vipPic;
  std::weak_ptr<ui::ImageView> payPic;
  std::weak_ptr<ui::LayoutConstraint> payPicLeft;
  // Weak because the controller's view holds the table and so the row; a strong reference would
  // close a cycle.
  std::weak_ptr<ui::ViewController> myVC;

  void awakeFromNib() override;
  void layoutSubviews() override;
  const std::shared_ptr<TQPingModel>& model() const { return model_; }
  void setModel(const std::shared_ptr<TQPingModel>& model);
  void setMyVC(const std::shared_ptr<ui::ViewController>& vc) { myVC = vc; }
  void goToWebVc();

 private:
  std::shared_ptr<TQPingModel> model_;
};
