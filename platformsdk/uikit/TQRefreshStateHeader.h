// A header that shows a title per state and the time of the last finished refresh.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/uikit/Label.h"
#include "platformsdk/uikit/TQRefreshHeader.h"

// Holds the per-state titles, the two labels and the date function. setLastUpdatedTimeKey,
// setState, prepare and placeSubviews are overrides, so calls made through a TQRefreshHeader reach
// this class's versions.
class TQRefreshStateHeader : public TQRefreshHeader {
 public:
  using LastUpdatedTimeText =
      std::function<std::optional<std::string>(std::optional<ns::Date> date)>;

  std::string className() const override { return "TQRefreshStateHeader"; }

  // Hands out the stored map itself, so a write through it skips setTitle and its check for a
  // missing title.
  std::map<TQRefreshState, std::string>& stateTitles() { return stateTitles_; }
  const std::shared_ptr<ui::Label>& stateLabel();
  const std::shared_ptr<ui::Label>& lastUpdatedTimeLabel();
  const LastUpdatedTimeText& lastUpdatedTimeText() const { return lastUpdatedTimeText_; }
  // Only stores the function; no label text is rebuilt here.
  void setLastUpdatedTimeText(LastUpdatedTimeText block) {
    lastUpdatedTimeText_ = std::move(block);
  }
  double labelLeftInset() const { return labelLeftInset_; }
  // Only stores the inset and requests no layout.
  void setLabelLeftInset(double v) { labelLeftInset_ = v; }

  // A missing title is ignored.
  void setTitle(const std::optional<std::string>& title, TQRefreshState state);
  void setLastUpdatedTimeKey(const std::string& key) override;
  void setState(TQRefreshState state) override;

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  std::map<TQRefreshState, std::string> stateTitles_;
  std::shared_ptr<ui::Label> stateLabel_;
  std::shared_ptr<ui::Label> lastUpdatedTimeLabel_;
  // Empty until set, so test it before use: calling an empty std::function throws
  // std::bad_function_call.
  LastUpdatedTimeText lastUpdatedTimeText_;
  double labelLeftInset_ = 25;
};
