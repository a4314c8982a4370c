/*
 * Lays out sections and rows as plain offsets first, then makes cells just for the rows that meet
 * the visible bounds. reloadData calls computeGeometry, which fills sections_, and then tile,
 * which matches visible_ to those offsets; later layouts, such as those during scrolling, go back
 * to tile. Cells that leave are pooled in reuse_ by identifier, and dequeueing takes from there
 * before it calls a factory. Touches travel the other way: a cell finds its table among its
 * ancestors and hands its index path to userSelectRow.
 */
#include "platform/uikit/TableView.h"

#include <algorithm>

#include "platform/uikit/Log.h"
#include "platform/uikit/Nib.h"

namespace ui {

// ---- Cell ----

TableViewCell::TableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : View(cg::RectMake(0, 0, 320, TableView::kDefaultRowHeight)),
      style_(style),
      reuseIdentifier_(reuseIdentifier),
      contentView_(std::make_shared<TableViewCellContentView>(cg::RectMake(0, 0, 320, TableView::kDefaultRowHeight))) {}

// The content view can be attached only once a shared_ptr owns the cell, which is not so in the
// constructor. Until then it is returned detached; tile and layoutSubviews call this to get it
// attached. Index 0 keeps it behind the cell's other subviews.
const std::shared_ptr<View>& TableViewCell::contentView() {
  if (!contentView_->superview() && !weak_from_this().expired()) insertSubview(contentView_, 0);
  return contentView_;
}

const std::shared_ptr<Label>& TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    // Added to the member directly, so a label can be made before the content view itself is
    // attached.
    contentView_->addSubview(textLabel_);
  }
  return textLabel_;
}

const std::shared_ptr<Label>& TableViewCell::detailTextLabel() {
  if (!detailTextLabel_) {
    detailTextLabel_ = std::make_shared<Label>();
    contentView_->addSubview(detailTextLabel_);
  }
  return detailTextLabel_;
}

const std::shared_ptr<ImageView>& TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    contentView_->addSubview(imageView_);
  }
  return imageView_;
}

void TableViewCell::setSelected(bool selected, bool) { selected_ = selected; }
void TableViewCell::setHighlighted(bool highlighted, bool) { highlighted_ = highlighted; }

void TableViewCell::layoutSubviews() {
  contentView();
  cg::Rect b = bounds();
  // A custom accessory takes its width plus 15, a standard one 33. A 320-point cell with a
  // disclosure indicator thus leaves 287 for the content, and without an image its labels get 287
  // - 15 - 15 = 257.
  double accessory = accessoryView ? accessoryView->frame().size.width + 15
                                   : (accessoryType != TableViewCellAccessoryType::None ? 33 : 0);
  contentView_->setFrame(cg::RectMake(0, 0, std::max(0.0, b.size.width - accessory), b.size.height));
  double x = 15;
  if (imageView_ && imageView_->image()) {
    cg::Size s = imageView_->image()->size();
    imageView_->setFrame(cg::RectMake(x, (b.size.height - s.height) / 2, s.width, s.height));
    // Text starts 15 points after the image: one 30 wide moves x from 15 to 60.
    x += s.width + 15;
  }
  double w = contentView_->bounds().size.width - x - 15;
  if (textLabel_) {
    double h = textLabel_->sizeThatFits({w, 0}).height;
    double y = (b.size.height - h) / 2;
    // With both labels in the Subtitle style, the text ends at the middle and the detail starts
    // there. In a cell 60 high, a 20-point text spans 10 to 30 and the detail begins at 30.
    if (style_ == TableViewCellStyle::Subtitle && detailTextLabel_) y = b.size.height / 2 - h;
    textLabel_->setFrame(cg::RectMake(x, y, std::max(0.0, w), h));
  }
  if (detailTextLabel_) {
    double h = detailTextLabel_->sizeThatFits({w, 0}).height;
    double y = style_ == TableViewCellStyle::Subtitle ? b.size.height / 2 : (b.size.height - h) / 2;
    detailTextLabel_->setFrame(cg::RectMake(x, y, std::max(0.0, w), h));
  }
}

// Reads the frames as they stand, so the cell must have been laid out at this width first;
// fittedHeight does so before it calls this.
cg::Size TableViewCell::sizeThatFits(cg::Size size) const {
  const double width = size.width > 0 ? size.width : bounds().size.width;
  double top = 0, bottom = 0;
  bool any = false;
  for (const auto& sub : contentView_->subviews()) {
    // The built-in views are centred in the cell's present height, so their positions say nothing
    // about the height needed.
    if (sub->isHidden() || sub == textLabel_ || sub == detailTextLabel_ || sub == imageView_)
      continue;
    const cg::Rect f = sub->frame();
    top = any ? std::min(top, cg::RectGetMinY(f)) : cg::RectGetMinY(f);
    bottom = any ? std::max(bottom, cg::RectGetMaxY(f)) : cg::RectGetMaxY(f);
    any = true;
  }
  // The top margin is repeated below: subviews spanning 8 to 52 give 52 + 8 = 60. A negative top
  // adds nothing.
  if (any) return {width, bottom + std::max(0.0, top)};
  double labels = 0;
  for (const auto& label : {textLabel_, detailTextLabel_}) {
    if (!label || label->isHidden()) continue;
    const double h = label->frame().size.height;
    // Stacked labels add up, while labels on one line need just the taller. Subtitle labels of 20
    // and 16 give 36 + 22 = 58; a lone label of 20 gives 42, raised to 44.
    labels = style_ == TableViewCellStyle::Subtitle ? labels + h : std::max(labels, h);
  }
  if (imageView_ && imageView_->image())
    labels = std::max(labels, imageView_->image()->size().height);
  return {width, std::max(TableView::kDefaultRowHeight, labels + 22)};
}

namespace {
std::shared_ptr<TableView> tableOf(const View& v) {
  for (auto s = v.superview(); s; s = s->superview()) {
    if (auto t = std::dynamic_pointer_cast<TableView>(s)) return t;
  }
  return nullptr;
}
}  // namespace

void TableViewCell::touchesBegan(const Touches&, const Event*) {
  if (selectionStyle != TableViewCellSelectionStyle::None) setHighlighted(true, false);
}

void TableViewCell::touchesEnded(const Touches& touches, const Event* event) {
  // Selecting calls out to the delegate, which may reload the table and drop this cell, so it
  // holds itself until the method returns.
  auto keep = self();
  setHighlighted(false, false);
  // A finger lifted outside the cell clears the highlight and selects nothing.
  if (touches.empty() || !pointInside(touches.front()->locationInView(keep), event)) return;
  auto table = tableOf(*this);
  if (!table) return;
  // The lookup covers the visible cells, so a cell that was recycled during the touch selects no
  // row.
  if (auto ip = table->indexPathForCell(*this)) table->userSelectRow(*ip);
}

void TableViewCell::touchesCancelled(const Touches&, const Event*) { setHighlighted(false, false); }

// ---- Table ----

void TableView::setDelegate(const std::shared_ptr<TableViewDelegate>& d) {
  // Kept twice: here with its full type for the row calls, and in the base class for the scrolling
  // calls. Both must be set together.
  tableDelegate_ = d;
  ScrollView::setDelegate(d);
}

void TableView::setTableHeaderView(const std::shared_ptr<View>& v) {
  if (headerView_) headerView_->removeFromSuperview();
  headerView_ = v;
  if (v) addSubview(v);
  // Before the first load there is nothing to move, since that load computes everything.
  // Afterwards a new header shifts all the offsets below it.
  if (loaded_) {
    computeGeometry();
    tile();
  }
}

void TableView::setTableFooterView(const std::shared_ptr<View>& v) {
  if (footerView_) footerView_->removeFromSuperview();
  footerView_ = v;
  if (v) addSubview(v);
  if (loaded_) {
    computeGeometry();
    tile();
  }
}

void TableView::registerClass(CellFactory factory, const std::string& identifier) {
  factories_[identifier] = std::move(factory);
}

void TableView::registerNib(const std::string& nibName, const std::string& identifier) {
  factories_[identifier] = [nibName](const std::string& id) -> TableViewCellPtr {
    auto cell = std::dynamic_pointer_cast<TableViewCell>(Nib::loadViewNamed(nibName));
    // An identifier set in the nib is kept, and then decides which pool the cell returns to.
    if (cell && cell->reuseIdentifier().empty()) cell->setReuseIdentifier(id);
    return cell;
  };
}

// Takes the most recently pooled cell and calls prepareForReuse on it; a cell fresh from a factory
// does not get that call. Without a pooled cell or a registration the result is nullptr.
TableViewCellPtr TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
  auto& pool = reuse_[identifier];
  if (!pool.empty()) {
    auto cell = pool.back();
    pool.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  auto it = factories_.find(identifier);
  if (it == factories_.end()) return nullptr;
  auto cell = it->second(identifier);
  // Without an identifier recycle would drop the cell rather than pool it.
  if (cell && cell->reuseIdentifier().empty()) cell->setReuseIdentifier(identifier);
  return cell;
}

TableViewCellPtr TableView::dequeueReusableCellWithIdentifier(const std::string& identifier, IndexPath) {
  auto cell = dequeueReusableCellWithIdentifier(identifier);
  if (!cell) log("unable to dequeue a cell with identifier " + identifier + " - must register a nib or a class");
  return cell;
}

long TableView::numberOfRowsInSection(long section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return static_cast<long>(sections_[static_cast<std::size_t>(section)].rowY.size());
}

// Rebuilds all the offsets from top to bottom by running y through header, rows and footer of each
// section. A section at 0 with a 28-point header and two 44-point rows has rows at 28 and 72 and
// its footer at 116. It makes no row cells to display; tile must follow.
void TableView::computeGeometry() {
  // The old section views leave first, because the delegate is asked for them again and may answer
  // with others.
  for (auto& s : sections_) {
    if (s.headerView) s.headerView->removeFromSuperview();
    if (s.footerView) s.footerView->removeFromSuperview();
  }
  sections_.clear();
  auto ds = dataSource_.lock();
  auto del = tableDelegate_.lock();
  // Fitted heights hold for one width only. The width is then recorded so that layoutSubviews can
  // notice the next change.
  if (bounds().size.width != geometryWidth_) fitted_.clear();
  geometryWidth_ = bounds().size.width;
  double y = 0;
  if (headerView_) {
    headerView_->setFrame(cg::RectMake(0, 0, bounds().size.width, headerView_->frame().size.height));
    y += headerView_->frame().size.height;
  }
  if (ds) {
    // No answer means one section, and a negative count is taken as zero.
    long count = std::max(0L, ds->numberOfSectionsInTableView(*this).value_or(1));
    for (long s = 0; s < count; ++s) {
      Section sec;
      std::shared_ptr<View> hv = del ? del->tableViewViewForHeaderInSection(*this, s) : nullptr;
      auto title = ds->tableViewTitleForHeaderInSection(*this, s);
      double hh = 0;
      // The delegate's height wins, then the height of its view, then the default. The Grouped
      // style reserves header space even without a view or title; footers have no such case.
      if (auto h = del ? del->tableViewHeightForHeaderInSection(*this, s) : std::nullopt) {
        hh = *h;
      } else if (hv || title || style_ == TableViewStyle::Grouped) {
        hh = hv ? hv->frame().size.height : sectionHeaderHeight;
      }
      sec.headerY = y;
      sec.headerHeight = std::max(0.0, hh);
      sec.headerView = hv;
      y += sec.headerHeight;
      long rows = std::max(0L, ds->tableViewNumberOfRowsInSection(*this, s));
      for (long r = 0; r < rows; ++r) {
        double h = rowHeight;
        if (del) {
          if (auto dh = del->tableViewHeightForRowAtIndexPath(*this, {s, r})) h = *dh;
        }
        // A negative height, from rowHeight or the delegate, asks for self-sizing, as
        // AutomaticDimension does with -1.
        if (h < 0) h = fittedHeight(*ds, {s, r});
        sec.rowY.push_back(y);
        sec.rowHeight.push_back(h);
        y += h;
      }
      std::shared_ptr<View> fv = del ? del->tableViewViewForFooterInSection(*this, s) : nullptr;
      auto ftitle = ds->tableViewTitleForFooterInSection(*this, s);
      double fh = 0;
      if (auto h = del ? del->tableViewHeightForFooterInSection(*this, s) : std::nullopt) {
        fh = *h;
      } else if (fv || ftitle) {
        fh = fv ? fv->frame().size.height : sectionFooterHeight;
      }
      sec.footerY = y;
      sec.footerHeight = std::max(0.0, fh);
      sec.footerView = fv;
      y += sec.footerHeight;
      sections_.push_back(std::move(sec));
    }
  }
  for (auto& sec : sections_) {
    if (sec.headerView) {
      sec.headerView->setFrame(cg::RectMake(0, sec.headerY, bounds().size.width, sec.headerHeight));
      addSubview(sec.headerView);
    }
    if (sec.footerView) {
      sec.footerView->setFrame(cg::RectMake(0, sec.footerY, bounds().size.width, sec.footerHeight));
      addSubview(sec.footerView);
    }
  }
  if (footerView_) {
    footerView_->setFrame(cg::RectMake(0, y, bounds().size.width, footerView_->frame().size.height));
    y += footerView_->frame().size.height;
  }
  setContentSize({bounds().size.width, y});
}

double TableView::fittedHeight(TableViewDataSource& ds, IndexPath ip) {
  if (auto it = fitted_.find(ip); it != fitted_.end()) return it->second;
  const double fallback = estimatedRowHeight > 0 ? estimatedRowHeight : kDefaultRowHeight;
  // A visible row is measured in its own cell; any other in a cell the data source fills for it,
  // which goes back to the reuse pool afterwards.
  auto shown = visible_.find(ip);
  auto cell =
      shown != visible_.end() ? shown->second : ds.tableViewCellForRowAtIndexPath(*this, ip);
  // The fallback is not stored, so the row is tried again at the next computation.
  if (!cell) return fallback;
  const cg::Rect before = cell->frame();
  const double width = bounds().size.width;
  // The width is set before layout so that the content is arranged, and then measured, at the
  // table's width.
  cell->setFrame(cg::RectMake(before.origin.x, before.origin.y, width, before.size.height));
  cell->layoutIfNeeded();
  const double h = std::max(0.0, cell->sizeThatFits({width, 0}).height);
  // Just a cell borrowed for measuring is pooled. Pooling a visible one would let another row take
  // it while it is still on screen.
  if (shown == visible_.end() && !cell->reuseIdentifier().empty())
    reuse_[cell->reuseIdentifier()].push_back(cell);
  fitted_[ip] = h;
  return h;
}

// Does not touch visible_; callers take the entry out themselves. A cell without an identifier is
// not pooled and goes away once nobody else holds it.
void TableView::recycle(const IndexPath& ip, const TableViewCellPtr& cell) {
  cell->removeFromSuperview();
  if (auto del = tableDelegate_.lock()) del->tableViewDidEndDisplayingCell(*this, cell, ip);
  if (!cell->reuseIdentifier().empty()) reuse_[cell->reuseIdentifier()].push_back(cell);
}

// Brings the cells on screen in line with sections_, recycling before it creates. With 44-point
// rows starting at 0 and bounds from 100 to 300, rows 2 (88 to 132) to 6 (264 to 308) get cells.
void TableView::tile() {
  // The data source, delegate and layout calls below can lead back here; a nested call returns at
  // once and leaves visible_ to the outer loop.
  if (tiling_) return;
  tiling_ = true;
  auto keep = self();
  auto ds = dataSource_.lock();
  cg::Rect visibleRect = bounds();
  // Cells that left the visible rectangle go to the reuse pools first, so new rows can take them.
  for (auto it = visible_.begin(); it != visible_.end();) {
    cg::Rect r = rectForRowAtIndexPath(it->first);
    // After a reload with fewer rows an entry may name a row that no longer exists, so it goes
    // whatever its rectangle.
    bool valid = it->first.section < numberOfSections() && it->first.row < numberOfRowsInSection(it->first.section);
    if (!valid || !cg::RectIntersectsRect(r, visibleRect)) {
      auto cell = it->second;
      auto ip = it->first;
      // Erased before recycle calls the delegate, which then no longer finds the cell under this
      // row. The iterator returned by erase carries the loop on.
      it = visible_.erase(it);
      recycle(ip, cell);
    } else {
      ++it;
    }
  }
  if (ds) {
    for (long s = 0; s < numberOfSections(); ++s) {
      const Section& sec = sections_[static_cast<std::size_t>(s)];
      for (std::size_t r = 0; r < sec.rowY.size(); ++r) {
        IndexPath ip{s, static_cast<long>(r)};
        cg::Rect rect = cg::RectMake(0, sec.rowY[r], bounds().size.width, sec.rowHeight[r]);
        if (!cg::RectIntersectsRect(rect, visibleRect)) continue;
        auto found = visible_.find(ip);
        // A row that already has a cell is just moved to its new frame; the data source is not
        // asked again.
        if (found != visible_.end()) {
          found->second->setFrame(rect);
          continue;
        }
        auto cell = ds->tableViewCellForRowAtIndexPath(*this, ip);
        // A row without a cell stays out of visible_, so the next pass asks for it again.
        if (!cell) {
          log("UITableView dataSource returned a nil cell for row " + std::to_string(ip.row) + " in section " +
              std::to_string(ip.section));
          continue;
        }
        cell->setFrame(rect);
        // Index 0 keeps rows behind the header and footer views.
        insertSubview(cell, 0);
        cell->contentView();
        // A recycled cell still has its previous row's flag, so the state is set from selected_
        // both ways.
        cell->setSelected(selected_ == ip, false);
        // Recorded before the delegate call, so the delegate can already look the cell up by its
        // row.
        visible_[ip] = cell;
        if (auto del = tableDelegate_.lock()) del->tableViewWillDisplayCell(*this, cell, ip);
        cell->layoutIfNeeded();
      }
    }
  }
  tiling_ = false;
}

void TableView::reloadData() {
  loaded_ = true;
  auto keep = self();
  // Loops over a copy because recycle calls the delegate, which could change visible_.
  for (auto& [ip, cell] : std::map<IndexPath, TableViewCellPtr>(visible_)) recycle(ip, cell);
  // Emptied before the geometry is computed, so self-sizing rows are measured in cells the data
  // source fills anew, not in the old ones.
  visible_.clear();
  fitted_.clear();
  computeGeometry();
  // The selection survives a reload by position, and is dropped when its row no longer exists.
  if (selected_ && (selected_->section >= numberOfSections() || selected_->row >= numberOfRowsInSection(selected_->section))) {
    selected_.reset();
  }
  tile();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
  if (!loaded_) {
    reloadData();
    return;
  }
  for (const auto& ip : paths) {
    // Forgetting the height makes a self-sizing row be measured again; the other rows keep theirs
    // while the width is unchanged. Rows off screen need no more than this.
    fitted_.erase(ip);
    auto it = visible_.find(ip);
    if (it == visible_.end()) continue;
    auto cell = it->second;
    visible_.erase(it);
    recycle(ip, cell);
  }
  computeGeometry();
  tile();
}

void TableView::reloadSections(const std::vector<long>&, TableViewRowAnimation) { reloadData(); }
// Inserting and deleting are full reloads that ignore the paths, so the data source must already
// report the new rows.
void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>&, TableViewRowAnimation) { reloadData(); }
void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>&, TableViewRowAnimation) { reloadData(); }

TableViewCellPtr TableView::cellForRowAtIndexPath(IndexPath indexPath) const {
  auto it = visible_.find(indexPath);
  return it == visible_.end() ? nullptr : it->second;
}

// The map is ordered by section and then row, so the cells come out from top to bottom.
std::vector<TableViewCellPtr> TableView::visibleCells() const {
  std::vector<TableViewCellPtr> out;
  for (const auto& [ip, c] : visible_) out.push_back(c);
  return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> out;
  for (const auto& [ip, c] : visible_) out.push_back(ip);
  return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
  for (const auto& [ip, c] : visible_) {
    if (c.get() == &cell) return ip;
  }
  return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(cg::Point p) const {
  for (long s = 0; s < numberOfSections(); ++s) {
    const Section& sec = sections_[static_cast<std::size_t>(s)];
    for (std::size_t r = 0; r < sec.rowY.size(); ++r) {
      // The lower edge is excluded, so a point on a boundary belongs to the next row: with
      // 44-point rows from 0, y = 44 is row 1. Points on headers and footers match no row, and x
      // is ignored.
      if (p.y >= sec.rowY[r] && p.y < sec.rowY[r] + sec.rowHeight[r]) return IndexPath{s, static_cast<long>(r)};
    }
  }
  return std::nullopt;
}

cg::Rect TableView::rectForRowAtIndexPath(IndexPath ip) const {
  if (ip.section < 0 || ip.section >= numberOfSections() || ip.row < 0 || ip.row >= numberOfRowsInSection(ip.section)) {
    return cg::RectZero;
  }
  const Section& sec = sections_[static_cast<std::size_t>(ip.section)];
  return cg::RectMake(0, sec.rowY[static_cast<std::size_t>(ip.row)], bounds().size.width,
                      sec.rowHeight[static_cast<std::size_t>(ip.row)]);
}

cg::Rect TableView::rectForHeaderInSection(long section) const {
  if (section < 0 || section >= numberOfSections()) return cg::RectZero;
  const Section& sec = sections_[static_cast<std::size_t>(section)];
  return cg::RectMake(0, sec.headerY, bounds().size.width, sec.headerHeight);
}

// For a row at 440, 44 high, in a table 400 high, Top asks for 440, Middle for 462 - 200 = 262 and
// Bottom for 484 - 400 = 84. The result is clamped to the scrollable range; None leaves the choice
// to scrollRectToVisible.
void TableView::scrollToRowAtIndexPath(IndexPath ip, TableViewScrollPosition position, bool animated) {
  cg::Rect r = rectForRowAtIndexPath(ip);
  double h = bounds().size.height;
  double y = r.origin.y;
  if (position == TableViewScrollPosition::Middle) y = cg::RectGetMidY(r) - h / 2;
  if (position == TableViewScrollPosition::Bottom) y = cg::RectGetMaxY(r) - h;
  if (position == TableViewScrollPosition::None) {
    scrollRectToVisible(r, animated);
    return;
  }
  cg::Point lo = minimumContentOffset(), hi = maximumContentOffset();
  setContentOffset({contentOffset().x, std::clamp(y, lo.y, hi.y)}, animated);
}

void TableView::selectRowAtIndexPath(std::optional<IndexPath> ip, bool, TableViewScrollPosition position) {
  if (selected_) {
    if (auto c = cellForRowAtIndexPath(*selected_)) c->setSelected(false, false);
  }
  // An off-screen row has no cell to mark; tile marks it from this value when the row appears.
  selected_ = ip;
  if (!ip) return;
  if (auto c = cellForRowAtIndexPath(*ip)) c->setSelected(true, false);
  if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*ip, position, false);
}

void TableView::deselectRowAtIndexPath(IndexPath ip, bool) {
  if (auto c = cellForRowAtIndexPath(ip)) c->setSelected(false, false);
  // Deselecting some other row leaves the recorded selection alone.
  if (selected_ == ip) selected_.reset();
}

void TableView::userSelectRow(IndexPath ip) {
  if (!allowsSelection) return;
  auto keep = self();
  auto del = tableDelegate_.lock();
  std::optional<IndexPath> target = ip;
  if (del) {
    // The answer has two levels: an empty outer value keeps the tapped row, an empty inner one
    // cancels, and a row inside redirects the selection there.
    if (auto answer = del->tableViewWillSelectRowAtIndexPath(*this, ip)) target = *answer;
  }
  if (!target) return;
  // Tapping the selected row again skips the deselection, but did-select is still sent. Otherwise
  // the old row is cleared and reported before the new one is set.
  if (selected_ && selected_ != target) {
    auto old = *selected_;
    deselectRowAtIndexPath(old, false);
    if (del) del->tableViewDidDeselectRowAtIndexPath(*this, old);
  }
  selectRowAtIndexPath(target, false, TableViewScrollPosition::None);
  if (del) del->tableViewDidSelectRowAtIndexPath(*this, *target);
}

void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  if (!loaded_) {
    // The first layout performs the initial load, which tiles by itself, hence the return.
    reloadData();
    return;
  }
  // A new width moves the sections' views and re-measures the self-sizing rows.
  if (bounds().size.width != geometryWidth_) computeGeometry();
  tile();
}

}  // namespace ui
