// The per-sub-account claim view of the coupon screens: the account's sub-accounts with the claim
// state of one coupon (`cid` set) or of all the game's coupons (`cid` nil or 0), as a grid of
// TQSuCouponSubViewCol; the chosen sub-account claims through the scrambled front end, and a
// granted claim closes the view together with the view that holds it. Lists come through the
// plain front end; items that are not dictionaries are left out. While a claim is out "领取" is
// disabled and a second tap claims nothing. Nib "TQSuCouponSubView". Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/View.h"
#include "platformsdk/uikit/TQBusyGuard.h"

class TQSuCouponSubView : public ui::View,
                          public ui::CollectionViewDataSource,
                          public ui::CollectionViewDelegate {
 public:
  explicit TQSuCouponSubView(cg::Rect frame) : ui::View(frame) {}
  std::string className() const override { return "TQSuCouponSubView"; }
  // Registers this view's nib and its cell's (once).
  static void registerNib();
  // The view from its nib.
  static std::shared_ptr<TQSuCouponSubView> ViewFromXib();

  std::shared_ptr<ui::CollectionView> collectionView;
  std::shared_ptr<ui::Button> getBtn;    // doGet
  std::shared_ptr<ui::Button> closeBtn;  // doClose

  // The coupon whose claim state is shown (text); nil or 0 means all the game's coupons.
  std::optional<std::string> cid;
  // The sub-account dictionaries shown, and the one chosen.
  std::vector<ns::Value> dataArr;
  ns::Value selectDic;

  void awakeFromNib() override;
  void loadData();
  void doGet();
  void doClose();

  long collectionViewNumberOfItemsInSection(ui::CollectionView&, long) override {
    return static_cast<long>(dataArr.size());
  }
  ui::CollectionViewCellPtr collectionViewCellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                 ui::IndexPath indexPath) override;
  void collectionViewDidSelectItemAtIndexPath(ui::CollectionView&,
                                              ui::IndexPath indexPath) override;

 private:
  bool forOneCoupon() const;

  TQBusyGuard claiming_;
};
