// The reply page's header: the comment being answered, shown as a comment row is (author,
// badges, text, gold award, like button).
#pragma once

#include <memory>

#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/LayoutConstraint.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "platformsdk/usercenter/TQPingModel.h"

// Can be made with a bare frame through the inherited constructors, but then its outlets are empty
// and setModel has no views to fill; the nib factory is what connects them. Outlets are weak
// because the view tree owns the subviews.
class TQPingTwoHead : public ui::View {
 public:
  using ui::View::View;
  std::string className() const override { return "TQPingTwoHead"; }
  static void registerNib();

  std::weak_ptr<ui::ImageView> iconView;
  std::weak_ptr<ui::Label> nameL;
  std::weak_ptr<ui::Label> timeL;
  std::weak_ptr<ui::ImageView> vipPic;
  std::weak_ptr<ui::ImageView> payPic;
  std::weak_ptr<ui::Label> showL;
  std::weak_ptr<ui::Label> goodL;
  std::weak_ptr<ui::ImageView> goodPic;
  std::weak_ptr<ui::View> goldView;
  std::weak_ptr<ui::Label> goldL;
  std::weak_ptr<ui::ImageView> goldPic;
  std::weak_ptr<ui::LayoutConstraint> payPicLeft;
  std::weak_ptr<ui::Button> goodBtn;
  // Weak, since the controller holds this header strongly in headView_.
  std::weak_ptr<ui::ViewController> myVC;

  void awakeFromNib() override;
  void layoutSubviews() override;
  const std::shared_ptr<TQPingModel>& model() const { return model_; }
  // Fills the views and requests layout but does not resize the header; TQPingTwoVC sets the
  // height from the model's headH() first.
  void setModel(const std::shared_ptr<TQPingModel>& model);
  void setMyVC(const std::shared_ptr<ui::ViewController>& vc) { myVC = vc; }
  // Also callable with no model set: the redraw after the request is then skipped.
  void doGoodBtnClick();
  void goToWebVc();

 private:
  std::shared_ptr<TQPingModel> model_;
};
