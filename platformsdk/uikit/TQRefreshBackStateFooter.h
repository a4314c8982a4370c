// A back footer with a title per state.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/uikit/Label.h"
#include "platformsdk/uikit/TQRefreshBackFooter.h"

class TQRefreshBackStateFooter : public TQRefreshBackFooter {
 public:
  std::string className() const override { return "TQRefreshBackStateFooter"; }

  const std::shared_ptr<ui::Label>& stateLabel();
  double labelLeftInset() const { return labelLeftInset_; }
  void setLabelLeftInset(double v) { labelLeftInset_ = v; }

  // A missing title is ignored.
  void setTitle(const std::optional<std::string>& title, TQRefreshState state);
  // The stored title, if any.
  std::optional<std::string> titleForState(TQRefreshState state) const;
  void setState(TQRefreshState state) override;

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  std::map<TQRefreshState, std::string> stateTitles_;
  std::shared_ptr<ui::Label> stateLabel_;
  double labelLeftInset_ = 25;
};
