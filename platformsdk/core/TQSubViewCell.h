// A row of the sub-account picker: the sub-account's nickname and the last-used mark.
#pragma once

#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

class TQSubViewCell : public ui::TableViewCell {
 public:
  TQSubViewCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "TQSubViewCell") {}
  std::string className() const override { return "TQSubViewCell"; }
  // Registers the nib "TQSubViewCell" (once).
  static void registerNib();

  std::shared_ptr<ui::Label> nameL;
  std::shared_ptr<ui::Label> lastL;
};
