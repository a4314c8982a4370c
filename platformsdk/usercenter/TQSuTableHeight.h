// A table whose height constraint asks for the whole list (rows times the row height) gets that
// height only as far as its page has room below it, and scrolls beyond: the table then makes only
// the rows in view and reuses their cells as the list scrolls by, however long the server's list.
#pragma once

#include <algorithm>

#include "platform/uikit/TableView.h"

namespace TQSuTableHeight {

// Gives `table` the height `constant`, bounded by what is left of `page` below the table's top.
inline void apply(ui::TableView& table, double constant, const ui::ViewPtr& page) {
  double room = constant;
  if (page) {
    const double top = table.convertPointToView({0, 0}, page).y;
    room = std::max(0.0, page->bounds().size.height - top);
  }
  cg::Rect frame = table.frame();
  frame.size.height = std::min(constant, room);
  table.setFrame(frame);
  table.setScrollEnabled(constant > frame.size.height);
}

}  // namespace TQSuTableHeight
