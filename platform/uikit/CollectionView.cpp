/*
 * Shows a data source's items in wrapped lines, with cells on screen only for items that meet the
 * visible bounds. A reload rebuilds a table of item frames from the data source and delegate, and
 * tiling then compares that table with the bounds, moving cells between the visible map and the
 * reuse pools. Counts, lookups and scrolling read the frame table rather than the data source, so
 * their answers date from the last layout computation. A touch ending inside a cell climbs to the
 * enclosing collection view, which runs the selection steps.
 */
#include "platform/uikit/CollectionView.h"

#include <algorithm>

#include "platform/uikit/Log.h"
#include "platform/uikit/Nib.h"

namespace ui {

CollectionViewCell::CollectionViewCell(cg::Rect frame) : View(frame), contentView_(std::make_shared<View>(bounds())) {}

// The content view is attached on demand because weak_from_this is still expired in the
// constructor, before a shared_ptr owns the cell. Until then the view is returned unattached, and
// a later call attaches it.
const std::shared_ptr<View>& CollectionViewCell::contentView() {
  if (!contentView_->superview() && !weak_from_this().expired()) insertSubview(contentView_, 0);
  return contentView_;
}

void CollectionViewCell::layoutSubviews() {
  // Called for its side effect: it attaches the content view if nothing has asked for it yet.
  contentView();
  contentView_->setFrame(bounds());
}

namespace {
// Returns the nearest enclosing collection view, or null for a cell used outside one.
std::shared_ptr<CollectionView> collectionOf(const View& v) {
  for (auto s = v.superview(); s; s = s->superview()) {
    if (auto c = std::dynamic_pointer_cast<CollectionView>(s)) return c;
  }
  return nullptr;
}
}  // namespace

void CollectionViewCell::touchesBegan(const Touches&, const Event*) { setHighlighted(true); }

void CollectionViewCell::touchesEnded(const Touches& touches, const Event* event) {
  // Selection callbacks may reload the collection and drop its reference to this cell, so one is
  // held until the method returns.
  auto keep = self();
  setHighlighted(false);
  if (touches.empty() || !pointInside(touches.front()->locationInView(keep), event)) return;
  auto cv = collectionOf(*this);
  if (!cv) return;
  // Only cells in the visible map have an index path; a tap on a recycled or standalone cell
  // selects nothing.
  if (auto ip = cv->indexPathForCell(*this)) cv->userSelectItem(*ip);
}

// A null layout is replaced by a default one, and the setter ignores null, so layout_ can be
// dereferenced without a check.
CollectionView::CollectionView(cg::Rect frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    : ScrollView(frame), layout_(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>()) {}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout) {
  if (!layout) return;
  layout_ = std::move(layout);
  // Before the first load there is nothing to redo; layoutSubviews does that load with whichever
  // layout is then set.
  if (loaded_) reloadData();
}

// Held here for the item callbacks and passed to the base class for the scrolling ones.
void CollectionView::setDelegate(const std::shared_ptr<CollectionViewDelegate>& d) {
  delegate_ = d;
  ScrollView::setDelegate(d);
}

void CollectionView::registerClass(CellFactory factory, const std::string& identifier) {
  factories_[identifier] = std::move(factory);
}

void CollectionView::registerNib(const std::string& nibName, const std::string& identifier) {
  // Shares the factory map with registerClass, so the latest registration for an identifier wins.
  // A nib whose view is not a cell yields null through the cast.
  factories_[identifier] = [nibName](const std::string&) {
    return std::dynamic_pointer_cast<CollectionViewCell>(Nib::loadViewNamed(nibName));
  };
}

CollectionViewCellPtr CollectionView::dequeueReusableCellWithReuseIdentifier(const std::string& identifier, IndexPath) {
  auto& pool = reuse_[identifier];
  if (!pool.empty()) {
    // The cell leaves the pool as it is handed out, so it cannot serve two items. Only recycled
    // cells get prepareForReuse; new ones come straight from the factory.
    auto cell = pool.back();
    pool.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  auto it = factories_.find(identifier);
  if (it == factories_.end()) {
    log("could not dequeue a view of kind: UICollectionElementKindCell with identifier " + identifier +
        " - must register a nib or a class for the identifier");
    return nullptr;
  }
  auto cell = it->second(identifier);
  // The identifier decides which pool the cell joins when it leaves the screen.
  if (cell) cell->setReuseIdentifier(identifier);
  return cell;
}

long CollectionView::numberOfItemsInSection(long section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return static_cast<long>(frames_[static_cast<std::size_t>(section)].size());
}

// Rebuilds every item frame and the content size in one pass over the sections. The same
// arithmetic serves both scroll directions by working in `along` and `down`, which swap x and y
// when scrolling horizontally.
void CollectionView::computeLayout() {
  frames_.clear();
  auto ds = dataSource_.lock();
  auto del = delegate_.lock();
  bool vertical = layout_->scrollDirection == CollectionViewScrollDirection::Vertical;
  cg::Size box = bounds().size;
  // `along` runs across a line, `down` from line to line.
  double down = 0, extent = 0;
  if (ds) {
    // A data source that gives no section count has one section, and negative counts become zero.
    long sections = std::max(0L, ds->numberOfSectionsInCollectionView(*this).value_or(1));
    for (long s = 0; s < sections; ++s) {
      cg::EdgeInsets in = layout_->sectionInset;
      if (del) in = del->collectionViewLayoutInsetForSectionAtIndex(*this, s).value_or(in);
      double lineSpacing = layout_->minimumLineSpacing, itemSpacing = layout_->minimumInteritemSpacing;
      if (del) {
        lineSpacing = del->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(*this, s).value_or(lineSpacing);
        itemSpacing = del->collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(*this, s).value_or(itemSpacing);
      }
      double startAlong = vertical ? in.left : in.top;
      double endAlong = vertical ? box.width - in.right : box.height - in.bottom;
      down += (vertical ? layout_->headerReferenceSize.height : layout_->headerReferenceSize.width) +
              (vertical ? in.top : in.left);
      std::vector<cg::Rect> frames;
      long items = std::max(0L, ds->collectionViewNumberOfItemsInSection(*this, s));
      double along = startAlong, lineDepth = 0;
      bool lineEmpty = true;
      for (long i = 0; i < items; ++i) {
        cg::Size size = layout_->itemSize;
        if (del) size = del->collectionViewLayoutSizeForItemAtIndexPath(*this, {s, i}).value_or(size);
        double a = vertical ? size.width : size.height, d = vertical ? size.height : size.width;
        // With a 320 wide box, no insets, 100 by 50 items and spacings of 10, the items start at
        // 0, 110 and 220; the third ends at exactly 320 and fits, while the fourth would reach 430
        // and wraps, moving `down` by 60. The small tolerance keeps rounding from wrapping an
        // exact fit. An item too long for any line still gets placed, since an empty line never
        // wraps.
        if (!lineEmpty && along + itemSpacing + a > endAlong + 1e-9) {
          down += lineDepth + lineSpacing;
          along = startAlong;
          lineDepth = 0;
          lineEmpty = true;
        }
        if (!lineEmpty) along += itemSpacing;
        frames.push_back(vertical ? cg::RectMake(along, down, a, d) : cg::RectMake(down, along, d, a));
        along += a;
        lineDepth = std::max(lineDepth, d);
        lineEmpty = false;
      }
      // Closes the last line without line spacing after it. A section with no items still takes up
      // its insets, header and footer.
      down += lineDepth + (vertical ? in.bottom : in.right) +
              (vertical ? layout_->footerReferenceSize.height : layout_->footerReferenceSize.width);
      extent = down;
      frames_.push_back(std::move(frames));
    }
  }
  setContentSize(vertical ? cg::Size{box.width, extent} : cg::Size{extent, box.height});
}

void CollectionView::tile() {
  // The data source, the delegate and cell layout run inside this method and may ask for layout
  // again; a nested pass would change visible_ during the work, so it returns at once.
  if (tiling_) return;
  tiling_ = true;
  auto keep = self();
  cg::Rect visibleRect = bounds();
  // Cells that left the bounds are pooled first so that the data source can dequeue them for the
  // items appearing below. Items no longer in the layout have a zero frame and are dropped here
  // too.
  for (auto it = visible_.begin(); it != visible_.end();) {
    cg::Rect f = frameForItemAtIndexPath(it->first);
    if (cg::RectIsEmpty(f) || !cg::RectIntersectsRect(f, visibleRect)) {
      auto cell = it->second;
      it = visible_.erase(it);
      cell->removeFromSuperview();
      reuse_[cell->reuseIdentifier()].push_back(cell);
    } else {
      ++it;
    }
  }
  auto ds = dataSource_.lock();
  if (ds) {
    for (long s = 0; s < numberOfSections(); ++s) {
      const auto& frames = frames_[static_cast<std::size_t>(s)];
      for (std::size_t i = 0; i < frames.size(); ++i) {
        IndexPath ip{s, static_cast<long>(i)};
        if (!cg::RectIntersectsRect(frames[i], visibleRect)) continue;
        if (auto found = visible_.find(ip); found != visible_.end()) {
          // The cell is kept, but its frame may have moved since the last computation.
          found->second->setFrame(frames[i]);
          continue;
        }
        auto cell = ds->collectionViewCellForItemAtIndexPath(*this, ip);
        if (!cell) {
          log("the collection view's data source did not return a valid cell for item " + std::to_string(ip.row));
          continue;
        }
        cell->setFrame(frames[i]);
        insertSubview(cell, 0);
        cell->contentView();
        // Selection belongs to index paths, not cells, so a recycled cell must have its previous
        // item's state overwritten.
        cell->setSelected(std::find(selected_.begin(), selected_.end(), ip) != selected_.end());
        // Recorded before the delegate call, so cellForItemAtIndexPath already finds the cell from
        // within it.
        visible_[ip] = cell;
        if (auto del = delegate_.lock()) del->collectionViewWillDisplayCell(*this, cell, ip);
        cell->layoutIfNeeded();
      }
    }
  }
  tiling_ = false;
}

void CollectionView::reloadData() {
  loaded_ = true;
  auto keep = self();
  // All cells go back to their pools before tile asks the data source for new ones, which lets
  // them be reused at once.
  for (auto& [ip, cell] : visible_) {
    cell->removeFromSuperview();
    reuse_[cell->reuseIdentifier()].push_back(cell);
  }
  visible_.clear();
  computeLayout();
  // Must follow computeLayout, as it tests against the new counts: if a section shrinks from 5
  // items to 3, selected rows 3 and 4 are forgotten. It must also precede tile, which reads the
  // selection.
  selected_.erase(std::remove_if(selected_.begin(), selected_.end(),
                                 [this](const IndexPath& ip) {
                                   return ip.section >= numberOfSections() || ip.row >= numberOfItemsInSection(ip.section);
                                 }),
                  selected_.end());
  tile();
}

// Only visible items need their cells recycled; others get one from the data source when they
// scroll in. Everything is laid out again because one changed size can shift all later items.
void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
  for (const auto& ip : paths) {
    auto it = visible_.find(ip);
    if (it == visible_.end()) continue;
    auto cell = it->second;
    visible_.erase(it);
    cell->removeFromSuperview();
    reuse_[cell->reuseIdentifier()].push_back(cell);
  }
  computeLayout();
  tile();
}

CollectionViewCellPtr CollectionView::cellForItemAtIndexPath(IndexPath ip) const {
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<CollectionViewCellPtr> CollectionView::visibleCells() const {
  std::vector<CollectionViewCellPtr> out;
  for (const auto& [ip, c] : visible_) out.push_back(c);
  return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
  std::vector<IndexPath> out;
  for (const auto& [ip, c] : visible_) out.push_back(ip);
  return out;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
  for (const auto& [ip, c] : visible_) {
    if (c.get() == &cell) return ip;
  }
  return std::nullopt;
}

cg::Rect CollectionView::frameForItemAtIndexPath(IndexPath ip) const {
  // Negative values are rejected before the casts to an unsigned index.
  if (ip.section < 0 || ip.section >= numberOfSections() || ip.row < 0 || ip.row >= numberOfItemsInSection(ip.section)) {
    return cg::RectZero;
  }
  return frames_[static_cast<std::size_t>(ip.section)][static_cast<std::size_t>(ip.row)];
}

void CollectionView::scrollToItemAtIndexPath(IndexPath ip, bool animated) {
  cg::Rect f = frameForItemAtIndexPath(ip);
  if (cg::RectIsEmpty(f)) return;
  cg::Point lo = minimumContentOffset(), hi = maximumContentOffset();
  bool vertical = layout_->scrollDirection == CollectionViewScrollDirection::Vertical;
  // Puts the item at the leading edge as far as the scroll range allows: with a maximum offset of
  // 500, an item at 800 scrolls to 500. The other axis stays put.
  cg::Point target = vertical ? cg::Point{contentOffset().x, std::clamp(f.origin.y, lo.y, hi.y)}
                              : cg::Point{std::clamp(f.origin.x, lo.x, hi.x), contentOffset().y};
  setContentOffset(target, animated);
}

// Selection from code, without delegate calls. A missing index path clears the whole selection,
// even when multiple selection is allowed.
void CollectionView::selectItemAtIndexPath(std::optional<IndexPath> ip, bool) {
  if (!allowsMultipleSelection || !ip) {
    for (const auto& old : selected_) {
      if (auto c = cellForItemAtIndexPath(old)) c->setSelected(false);
    }
    selected_.clear();
  }
  if (!ip) return;
  if (std::find(selected_.begin(), selected_.end(), *ip) == selected_.end()) selected_.push_back(*ip);
  if (auto c = cellForItemAtIndexPath(*ip)) c->setSelected(true);
}

void CollectionView::deselectItemAtIndexPath(IndexPath ip, bool) {
  selected_.erase(std::remove(selected_.begin(), selected_.end(), ip), selected_.end());
  if (auto c = cellForItemAtIndexPath(ip)) c->setSelected(false);
}

void CollectionView::userSelectItem(IndexPath ip) {
  if (!allowsSelection) return;
  auto keep = self();
  auto del = delegate_.lock();
  if (del && !del->collectionViewShouldSelectItemAtIndexPath(*this, ip).value_or(true)) return;
  if (!allowsMultipleSelection) {
    // Iterates over a copy because deselectItemAtIndexPath erases from selected_. The tapped item
    // is skipped, so tapping it again reports no deselection.
    for (const auto& old : std::vector<IndexPath>(selected_)) {
      if (old == ip) continue;
      deselectItemAtIndexPath(old, false);
      if (del) del->collectionViewDidDeselectItemAtIndexPath(*this, old);
    }
  }
  selectItemAtIndexPath(ip, false);
  if (del) del->collectionViewDidSelectItemAtIndexPath(*this, ip);
}

void CollectionView::layoutSubviews() {
  ScrollView::layoutSubviews();
  // The first layout pass performs the initial load, which already tiles.
  if (!loaded_) {
    reloadData();
    return;
  }
  tile();
}

}  // namespace ui
