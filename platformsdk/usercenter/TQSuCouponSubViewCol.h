// One sub-account of the per-sub-account claim view: its nickname and its claim state ("未领",
// not yet claimed, on a clear background; any other state highlighted). The nickname's frame and
// text take the accent colour while the item is selected. Cell nib "TQSuCouponSubViewCol".
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Label.h"

class TQSuCouponSubViewCol : public ui::CollectionViewCell {
 public:
  TQSuCouponSubViewCol() : ui::CollectionViewCell(cg::Rect{0, 0, 125, 50}) {}
  std::string className() const override { return "TQSuCouponSubViewCol"; }
  static void registerNib();

  std::shared_ptr<ui::Label> subL;
  std::shared_ptr<ui::Label> statusL;

  void awakeFromNib() override;
  // A sub-account dictionary: "nickname" and "status" (texts; anything else shows nothing).
  void setDic(const ns::Value& dic);
  void setSelected(bool selected) override;
};
