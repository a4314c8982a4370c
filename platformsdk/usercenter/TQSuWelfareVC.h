// The user centre's welfare tab: the segmented pager over the welfare page, the activities, the
// gift packs and the server openings ("福利", "活动", "礼包", "开服"), each loaded when its page
// first comes to rest. Main thread only.
#pragma once

#include "platformsdk/usercenter/TQSuPagerVC.h"

class TQSuWelfareVC : public TQSuPagerVC {
 public:
  std::string className() const override { return "TQSuWelfareVC"; }
  void addVcs() override;

 protected:
  std::string navTitle() const override { return "福利"; }
  std::vector<std::string> titles() const override { return {"福利", "活动", "礼包", "开服"}; }
  cg::Rect barFrame(double viewWidth, double top) const override {
    return {32, top, viewWidth - 64, 36};
  }
};
