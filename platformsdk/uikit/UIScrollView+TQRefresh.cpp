/*
 * Attaches a refresh header, a refresh footer and a reload block to a scroll view through its
 * associated objects. Both controls go through replace, which keeps the view tree and the slot in
 * step, while the block is boxed and owned by its slot. TQ_reloadData reloads the list first and
 * then hands the block the fresh row total.
 */
#include "platform/uikit/CollectionView.h"
#include "platformsdk/uikit/TQRefreshFooter.h"
#include "platformsdk/uikit/TQRefreshHeader.h"
#include "platformsdk/uikit/UIScrollView+TQRefresh.h"

namespace TQRefresh {

namespace {

const char* const kHeaderKey = "TQ_header";
const char* const kFooterKey = "TQ_footer";
const char* const kReloadKey = "TQ_reloadDataBlock";

// Associated objects are ns::Object instances, so the std::function needs this wrapper to be
// stored.
struct ReloadBlockBox : ns::Object {
  ReloadDataBlock block;
};

void replace(ui::ScrollView& s, const char* key,
             const std::shared_ptr<TQRefreshComponent>& control) {
  auto old = std::dynamic_pointer_cast<TQRefreshComponent>(s.associatedObject(key));
  // Also ends the call when both are null. Without it, setting the same control again would take
  // it out of the view and insert it anew.
  if (old == control) return;
  if (old) old->removeFromSuperview();
  if (control) s.insertSubview(control, 0);
  // The view tree holds the control; the slot only points at it.
  s.setAssociatedObject(key, control, false);
}

}  // namespace

std::shared_ptr<TQRefreshHeader> TQ_header(const ui::ScrollView& s) {
  return std::dynamic_pointer_cast<TQRefreshHeader>(s.associatedObject(kHeaderKey));
}

void setTQ_header(ui::ScrollView& s, const std::shared_ptr<TQRefreshHeader>& header) {
  replace(s, kHeaderKey, header);
}

std::shared_ptr<TQRefreshFooter> TQ_footer(const ui::ScrollView& s) {
  return std::dynamic_pointer_cast<TQRefreshFooter>(s.associatedObject(kFooterKey));
}

void setTQ_footer(ui::ScrollView& s, const std::shared_ptr<TQRefreshFooter>& footer) {
  replace(s, kFooterKey, footer);
}

long TQ_totalDataCount(const ui::ScrollView& s) {
  // Sections of 3 and 4 rows give 7; a plain scroll view matches neither cast and stays at 0.
  long total = 0;
  if (auto table = dynamic_cast<const ui::TableView*>(&s)) {
    for (long section = 0; section < table->numberOfSections(); ++section)
      total += table->numberOfRowsInSection(section);
  } else if (auto collection = dynamic_cast<const ui::CollectionView*>(&s)) {
    for (long section = 0; section < collection->numberOfSections(); ++section)
      total += collection->numberOfItemsInSection(section);
  }
  return total;
}

ReloadDataBlock TQ_reloadDataBlock(const ui::ScrollView& s) {
  auto box = std::dynamic_pointer_cast<ReloadBlockBox>(s.associatedObject(kReloadKey));
  return box ? box->block : nullptr;
}

void setTQ_reloadDataBlock(ui::ScrollView& s, ReloadDataBlock block) {
  if (!block) {
    s.setAssociatedObject(kReloadKey, nullptr);
    return;
  }
  auto box = std::make_shared<ReloadBlockBox>();
  box->block = std::move(block);
  s.setAssociatedObject(kReloadKey, box);
}

void executeReloadDataBlock(ui::ScrollView& s) {
  // The getter returns a copy, so the block can replace or clear itself while it runs.
  if (auto block = TQ_reloadDataBlock(s)) block(TQ_totalDataCount(s));
}

void TQ_reloadData(ui::ScrollView& s) {
  if (auto table = dynamic_cast<ui::TableView*>(&s)) {
    table->reloadData();
  } else if (auto collection = dynamic_cast<ui::CollectionView*>(&s)) {
    collection->reloadData();
  } else {
    // A plain scroll view has nothing to reload, so its block is not run either.
    return;
  }
  executeReloadDataBlock(s);
}

}  // namespace TQRefresh
