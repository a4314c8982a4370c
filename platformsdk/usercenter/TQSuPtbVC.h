// The platform-coin top-up ("平台币充值"): shows the coin balance and reads it again from the
// platform server ("Ttbpay/getTTB") when it opens, after a Paylane payment that succeeded and
// after every return from the WeChat page. Nothing in the user centre opens it yet; an owner sets
// dataDic (the home reply's "uinfo") and may set doRefreshBlock to learn each new balance.
// Scene "TQSuPtbVC" of the storyboard "TQSuTabBarVC". Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platformsdk/usercenter/TQSuRechargeVC.h"

class TQSuPtbVC : public TQSuRechargeVC {
 public:
  std::string className() const override { return "TQSuPtbVC"; }

  std::function<void(const std::string& balance)> doRefreshBlock;

  // Queues a balance check on the main queue.
  void paySuccess();
  // A refused or failed check changes nothing and shows nothing.
  void doCheckPtb();

 protected:
  std::string navigationTitle() const override { return "平台币充值"; }
  void _initUI() override;
  void payOrder() override;
};
