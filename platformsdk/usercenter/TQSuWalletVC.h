// The wallet top-up ("钱包充值"), opened from the account home: one order request ("Wallet/pay")
// for either channel; a Paylane result shows as a toast, and the WeChat page simply closes when
// the player comes back. The wallet never reloads a balance.
// Scene "TQSuWalletVC" of the storyboard "TQSuTabBarVC". Main thread only.
#pragma once

#include "platformsdk/usercenter/TQSuRechargeVC.h"

class TQSuWalletVC : public TQSuRechargeVC {
 public:
  std::string className() const override { return "TQSuWalletVC"; }

 protected:
  std::string navigationTitle() const override { return "钱包充值"; }
  void payOrder() override;
};
