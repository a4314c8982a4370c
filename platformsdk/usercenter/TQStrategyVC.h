// The guide list, first page of the guide tab: the game's guide articles, paged, with
// "此游戏暂无攻略，敬请期待哦~" when there are none; a row opens its article. No pull-down reload.
// Created in code. Main thread only.
#pragma once

#include "platformsdk/usercenter/TQSuPostListVC.h"

class TQStrategyVC : public TQSuPostListVC {
 public:
  std::string className() const override { return "TQStrategyVC"; }

 protected:
  std::string listPath() const override { return "Sdkdetail/gonglue"; }
  const char* cellName() const override { return "TQStrategyCell"; }
  const char* emptyText() const override { return "此游戏暂无攻略，敬请期待哦~"; }
  double rowHeight() const override { return 243; }
  double designedRowHeight() const override { return 243; }
  bool pullDown() const override { return false; }
  ns::Dictionary listParameters() const override;
  void fillCell(ui::TableViewCell& cell, const ns::Value& dic) override;
};
