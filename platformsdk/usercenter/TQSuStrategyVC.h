// The user centre's guide tab: the segmented pager over the guide list and the comment page
// ("攻略", "评论"), each loaded when its page first comes to rest. Main thread only.
#pragma once

#include "platformsdk/usercenter/TQSuPagerVC.h"

class TQSuStrategyVC : public TQSuPagerVC {
 public:
  std::string className() const override { return "TQSuStrategyVC"; }
  void addVcs() override;

 protected:
  std::string navTitle() const override { return "攻略"; }
  std::vector<std::string> titles() const override { return {"攻略", "评论"}; }
  cg::Rect barFrame(double, double top) const override { return {0, top, 240, 36}; }
};
