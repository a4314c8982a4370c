// An automatic footer with a title per state; a tap on the title while idle loads the next page.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/uikit/Label.h"
#include "platformsdk/uikit/TQRefreshAutoFooter.h"

class TQRefreshAutoStateFooter : public TQRefreshAutoFooter {
 public:
  std::string className() const override { return "TQRefreshAutoStateFooter"; }

  std::map<TQRefreshState, std::string>& stateTitles() { return stateTitles_; }
  const std::shared_ptr<ui::Label>& stateLabel();
  double labelLeftInset() const { return labelLeftInset_; }
  void setLabelLeftInset(double v) { labelLeftInset_ = v; }
  bool refreshingTitleHidden() const { return refreshingTitleHidden_; }
  void setRefreshingTitleHidden(bool h) { refreshingTitleHidden_ = h; }

  // A missing title is ignored.
  void setTitle(const std::optional<std::string>& title, TQRefreshState state);
  void setState(TQRefreshState state) override;
  void stateLabelClick();

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  std::string titleFor(TQRefreshState state) const;
  std::map<TQRefreshState, std::string> stateTitles_;
  std::shared_ptr<ui::Label> stateLabel_;
  double labelLeftInset_ = 25;
  bool refreshingTitleHidden_ = false;
};
