// The result card of a provider payment: a label and two buttons, back to the game and to the
// box app's rebate page. It carries the outcome (an error, or none for success, and the text
// reported to the game) until the user taps a button; what it shows may differ from what it
// reports. It decides nothing itself: its owner sets the fields and the two blocks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

class TQPayNoticeView : public ui::View {
 public:
  using Block = std::function<void(const ns::ErrorPtr& error, const std::string& status)>;

  std::string className() const override { return "TQPayNoticeView"; }
  // Registers the nib "TQPayNoticeView" (a 280 × 160 card).
  static void registerNib();

  void awakeFromNib() override;
  // Back-to-game button: removes the card, then tells the owner.
  void doCancel();
  // Apply button: tells the owner, who removes the card's container.
  void doGo();

  ns::ErrorPtr payError;
  std::string payStatus;
  std::weak_ptr<ui::Label> statusL;
  std::weak_ptr<ui::Button> cancelBtn;
  std::weak_ptr<ui::Button> goBtn;
  Block goToGameBlock;
  Block goToApplyBlock;
};
