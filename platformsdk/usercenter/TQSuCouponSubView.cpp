/*
 * Shows an account's sub-accounts in a grid and claims for the one the user picks. The nib factory
 * builds the controls and awakeFromNib sets up the grid; after that loadData fills dataArr, a tap
 * stores one row in selectDic, and doGet posts that row's id. cid selects the endpoint for both
 * the list and the claim, so it has to be set before loadData runs. The network callbacks hold the
 * view weakly, and a granted claim ends in doClose, which also empties the state for the next use.
 */
#include "platformsdk/usercenter/TQSuCouponSubView.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/KPTSdpNetTool.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/KPTMessage.h"
#include "platformsdk/usercenter/TQSuCouponSubViewCol.h"
#include "platformsdk/usercenter/TQSuListReply.h"

void TQSuCouponSubView::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The cell's nib goes in together with the view's, because awakeFromNib refers to it by name.
    TQSuCouponSubViewCol::registerNib();
    ui::Nib::registerNib("TQSuCouponSubView", [](const std::shared_ptr<ns::Object>&) {
      using namespace TQLoginNibParts;
      auto view = std::make_shared<TQSuCouponSubView>(cg::Rect{0, 0, 300, 300});
      view->setBackgroundColor(ui::Color::whiteColor());
      // This layout only serves to construct the collection view; awakeFromNib replaces it with
      // the one that carries the sizes.
      auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
      view->collectionView =
          std::make_shared<ui::CollectionView>(cg::Rect{15, 15, 270, 210}, layout);
      view->collectionView->setBackgroundColor(ui::Color::whiteColor());
      view->addSubview(view->collectionView);
      view->getBtn = mainButton(*view, {15, 240, 125, 40}, "领取");
      view->closeBtn = textButton(*view, {160, 240, 125, 40}, "关闭");
      onTap<TQSuCouponSubView>(view->getBtn, view,
                               [](TQSuCouponSubView& v, ui::Control&) { v.doGet(); });
      onTap<TQSuCouponSubView>(view->closeBtn, view,
                               [](TQSuCouponSubView& v, ui::Control&) { v.doClose(); });
      return std::vector<std::shared_ptr<ns::Object>>{view};
    });
  });
}

std::shared_ptr<TQSuCouponSubView> TQSuCouponSubView::ViewFromXib() {
  // Registering here lets the view load even when no screen has registered its nib before.
  registerNib();
  return std::dynamic_pointer_cast<TQSuCouponSubView>(ui::Nib::loadViewNamed("TQSuCouponSubView"));
}

void TQSuCouponSubView::awakeFromNib() {
  ui::View::awakeFromNib();
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->scrollDirection = ui::CollectionViewScrollDirection::Vertical;
  layout->minimumInteritemSpacing = 20;
  layout->minimumLineSpacing = 10;
  // Two columns fit exactly: 125 + 20 + 125 = 270, the width of the collection view. A wider item
  // or a larger gap would leave one column.
  layout->itemSize = {125, 50};
  collectionView->setCollectionViewLayout(layout);
  collectionView->showsVerticalScrollIndicator = false;
  auto me = std::static_pointer_cast<TQSuCouponSubView>(self());
  // The aliasing constructor yields an interface pointer that shares the view's own reference
  // count; a new shared_ptr made from the raw pointer would start a second count and delete the
  // view twice.
  collectionView->setDataSource(std::shared_ptr<ui::CollectionViewDataSource>(me, me.get()));
  collectionView->setDelegate(std::shared_ptr<ui::CollectionViewDelegate>(me, me.get()));
  collectionView->registerNib("TQSuCouponSubViewCol", "TQSuCouponSubViewCol");
  dataArr.clear();
}

// A cid of "12" means one coupon, while "0" or no cid means all of them.
bool TQSuCouponSubView::forOneCoupon() const { return TQValueText::value(cid).intValue() != 0; }

void TQSuCouponSubView::loadData() {
  auto share = ShareVale::sharedInstance();
  ns::Dictionary d;
  d.setObject("username", share->userName());
  d.setObject("cid", TQValueText::value(cid));
  d.setObject("gid", TQValueText::value(share->gameID()));
  std::weak_ptr<TQSuCouponSubView> weak = std::static_pointer_cast<TQSuCouponSubView>(self());
  KPTSdpNetTool::sharedTool()->PostWithURLString(
      forOneCoupon() ? "Sdkdetailxiao/record" : "Sdkdetailxiao/allRecord", ns::Value(std::move(d)),
      [weak](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me) return;
        // Only an "a" of 1 counts as success; otherwise the text in "b" is shown and the rows
        // already on screen stay.
        if (reply["a"].intValue() != 1) {
          KPTMessage::showMessage(TQValueText::text(reply["b"]), me->self());
          return;
        }
        me->dataArr = TQSuListReply::bareRows(reply["c"]);
        me->collectionView->reloadData();
      },
      [weak](const ns::ErrorPtr&) {
        if (auto me = weak.lock()) KPTMessage::showMessage(std::string("服务器错误"), me->self());
      });
}

ui::CollectionViewCellPtr TQSuCouponSubView::collectionViewCellForItemAtIndexPath(
    ui::CollectionView& view, ui::IndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<TQSuCouponSubViewCol>(
      view.dequeueReusableCellWithReuseIdentifier("TQSuCouponSubViewCol", indexPath));
  // A negative row turns into a huge unsigned number, so the single size check below covers both
  // ends of the range.
  const auto item = static_cast<std::size_t>(indexPath.row);
  if (cell && item < dataArr.size()) cell->setDic(dataArr[item]);
  return cell;
}

void TQSuCouponSubView::collectionViewDidSelectItemAtIndexPath(ui::CollectionView&,
                                                               ui::IndexPath indexPath) {
  const auto item = static_cast<std::size_t>(indexPath.row);
  // Keeps the dictionary rather than its index, so doGet does not depend on dataArr still holding
  // the same rows.
  if (item < dataArr.size()) selectDic = dataArr[item];
}

void TQSuCouponSubView::doGet() {
  if (!selectDic.isDictionary()) {
    KPTMessage::showMessage(std::string("请选择要领取的小号"), self());
    return;
  }
  // Taken only after the selection check: an early return past this point would leave the guard
  // held with no callback to end it.
  if (!claiming_.begin({getBtn})) return;
  const bool one = forOneCoupon();
  auto share = ShareVale::sharedInstance();
  ns::Dictionary d;
  d.setObject("cid", TQValueText::value(cid));
  d.setObject("username", share->userName());
  d.setObject("xiaohao_id", TQValueText::scalar(selectDic["id"]));
  // Only the claim for all coupons needs the game, since there cid names no coupon.
  if (!one) d.setObject("gid", TQValueText::value(share->gameID()));
  std::weak_ptr<TQSuCouponSubView> weak = std::static_pointer_cast<TQSuCouponSubView>(self());
  NetWorkManager::sharedInstance()->PostCouponURL(
      one ? "Sdkdetailxiaov2/getcoupon" : "Sdkdetailxiaov2/getcouponall", ns::Value(std::move(d)),
      [weak](const ns::Value& reply) {
        // Shown before the view is locked, so the user learns the outcome even if the view has
        // been closed meanwhile.
        KPTMessage::showMessage(TQValueText::text(reply["b"]));
        auto me = weak.lock();
        if (!me) return;
        // Both callbacks end the guard; otherwise the claim button would stay disabled after the
        // first attempt.
        me->claiming_.end();
        if (reply["a"].intValue() == 1) me->doClose();
      },
      [weak](const ns::ErrorPtr&) {
        auto me = weak.lock();
        if (!me) return;
        me->claiming_.end();
        KPTMessage::showMessage(std::string("服务器错误"), me->self());
      });
}

void TQSuCouponSubView::doClose() {
  // Leaving the superview may drop the last outside reference, and the members are still used
  // below.
  auto keep = self();
  // The holder has to go first, because superview() no longer finds it once this view has been
  // removed.
  if (auto holder = superview()) holder->removeFromSuperview();
  removeFromSuperview();
  selectDic = ns::Value();
  dataArr.clear();
  collectionView->reloadData();
}
