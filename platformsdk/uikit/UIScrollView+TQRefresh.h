// The refresh controls' slots on a scroll view (header and footer, held by the view tree, not by
// the slot), the list's total row count, and a reload-data block that nothing triggers.
#pragma once

#include <functional>
#include <memory>

#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TableView.h"

class TQRefreshHeader;
class TQRefreshFooter;

namespace TQRefresh {

std::shared_ptr<TQRefreshHeader> TQ_header(const ui::ScrollView& s);
// Replaces the header: the old one leaves the view, the new one becomes subview 0. Setting the
// same control again does nothing; nullptr removes the header.
void setTQ_header(ui::ScrollView& s, const std::shared_ptr<TQRefreshHeader>& header);
std::shared_ptr<TQRefreshFooter> TQ_footer(const ui::ScrollView& s);
void setTQ_footer(ui::ScrollView& s, const std::shared_ptr<TQRefreshFooter>& footer);
inline std::shared_ptr<TQRefreshHeader> header(const ui::ScrollView& s) { return TQ_header(s); }
inline void setHeader(ui::ScrollView& s, const std::shared_ptr<TQRefreshHeader>& h) {
  setTQ_header(s, h);
}
inline std::shared_ptr<TQRefreshFooter> footer(const ui::ScrollView& s) { return TQ_footer(s); }
inline void setFooter(ui::ScrollView& s, const std::shared_ptr<TQRefreshFooter>& f) {
  setTQ_footer(s, f);
}

// Rows over all sections of a table view, items of a collection view, else 0.
long TQ_totalDataCount(const ui::ScrollView& s);

using ReloadDataBlock = std::function<void(long totalDataCount)>;
ReloadDataBlock TQ_reloadDataBlock(const ui::ScrollView& s);
void setTQ_reloadDataBlock(ui::ScrollView& s, ReloadDataBlock block);
void executeReloadDataBlock(ui::ScrollView& s);
// Reloads, then runs the block. The table's own reloadData is not routed here, so the block only
// runs for callers of this function.
void TQ_reloadData(ui::ScrollView& s);

}  // namespace TQRefresh
