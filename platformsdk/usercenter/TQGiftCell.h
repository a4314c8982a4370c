// A row of the gift-pack page: a pack not yet claimed offers "领取" (claim for the current
// sub-account through the main front end; the server's message is toasted on the top window and
// any non-zero answer asks the page to reload); a claimed pack shows its code and usage text and
// offers "复制" (the code goes to the pasteboard, "复制成功" follows 0.1 s later, no request).
// From the tap until a refusal or failure, or after an acceptance until the list shows the pack
// claimed, the button of whichever cell shows that pack is disabled and a second tap claims
// nothing; other packs stay free (the hold is the pack's for the current sub-account, not the
// cell's: a list reload may put the pack on another cell and another pack on this one).
#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Value.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

class TQGiftCell : public ui::TableViewCell {
 public:
  TQGiftCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "TQGiftCell") {}
  std::string className() const override { return "TQGiftCell"; }
  static void registerNib();

  // Outlets.
  std::weak_ptr<ui::Label> nameL;
  std::weak_ptr<ui::Label> showL;
  std::weak_ptr<ui::Label> timeL;
  std::weak_ptr<ui::Button> btn;

  const ns::Value& dic() const { return dic_; }
  void setDic(const ns::Value& dic);
  void setDoRefrsh(std::function<void()> block) { doRefrsh_ = std::move(block); }
  void doBtnClick();
  // Every gift a list answer read, shown or not: a pack it shows claimed is no longer held.
  static void listShows(const ns::Value& dic);

 private:
  ns::Value dic_;
  std::function<void()> doRefrsh_;
};
