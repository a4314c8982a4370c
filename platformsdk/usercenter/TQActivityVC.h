// The activity page, second page of the welfare tab: the game's activity posts, paged, with a
// pull-down reload and "此游戏暂无活动，敬请期待哦~" when there are none; a row opens its post.
// Created in code. Main thread only.
#pragma once

#include "platformsdk/usercenter/TQSuPostListVC.h"

class TQActivityVC : public TQSuPostListVC {
 public:
  std::string className() const override { return "TQActivityVC"; }

 protected:
  std::string listPath() const override { return "Sdkdetail/gameActivity"; }
  const char* cellName() const override { return "TQActivityCell"; }
  const char* emptyText() const override { return "此游戏暂无活动，敬请期待哦~"; }
  double rowHeight() const override { return ui::TableView::AutomaticDimension; }
  double designedRowHeight() const override { return 110; }
  bool pullDown() const override { return true; }
  ns::Dictionary listParameters() const override;
  void fillCell(ui::TableViewCell& cell, const ns::Value& dic) override;
};
