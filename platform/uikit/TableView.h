// A table view: sections of rows from a data source, row heights from the delegate (or rowHeight),
// self-sizing rows (AutomaticDimension: the configured cell measured at the table's width, kept per
// row until the next reload or a change of width), header and footer views, cells made for the rows
// inside the visible bounds and recycled by reuse identifier (a reused cell keeps its old state
// until the data source sets it), and selection by tapping a cell. The content size is the sum of
// the parts, recomputed by reloadData and layout.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ScrollView.h"

namespace ui {

struct IndexPath {
  long section = 0;
  long row = 0;
  long item() const { return row; }
  static IndexPath indexPathForRow(long row, long section) { return {section, row}; }
  static IndexPath indexPathForItem(long item, long section) { return {section, item}; }
  friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

class TableView;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };

// The cell's content view reports the platform's class name ("UITableViewCellContentView").
class TableViewCellContentView : public View {
 public:
  using View::View;
  std::string className() const override { return "UITableViewCellContentView"; }
};

class TableViewCell : public View {
 public:
  TableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier);
  TableViewCell() : TableViewCell(TableViewCellStyle::Default, "") {}
  std::string className() const override { return "UITableViewCell"; }

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(const std::string& id) { reuseIdentifier_ = id; }
  const std::shared_ptr<View>& contentView();
  // Made on first use, as on the platform.
  const std::shared_ptr<Label>& textLabel();
  const std::shared_ptr<Label>& detailTextLabel();
  const std::shared_ptr<ImageView>& imageView();
  TableViewCellStyle style() const { return style_; }
  TableViewCellSelectionStyle selectionStyle = TableViewCellSelectionStyle::Default;
  TableViewCellAccessoryType accessoryType = TableViewCellAccessoryType::None;
  std::shared_ptr<View> accessoryView;
  std::shared_ptr<View> backgroundView;
  std::shared_ptr<View> selectedBackgroundView;

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated);
  void setSelected(bool selected) { setSelected(selected, false); }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated);
  virtual void prepareForReuse() {}

  void layoutSubviews() override;
  // The height its content asks for at the width given (0: its own width), once laid out at that
  // width: the content view's visible subviews from the top-most to the lowest, with the top-most
  // one's distance from the top kept below the lowest too (a nib's margins are even); a cell that
  // shows only the built-in labels gets their heights with 11-point margins, at least 44.
  cg::Size sizeThatFits(cg::Size size) const override;
  // Taps select the row through the table.
  void touchesBegan(const Touches& touches, const Event* event) override;
  void touchesMoved(const Touches&, const Event*) override {}
  void touchesEnded(const Touches& touches, const Event* event) override;
  void touchesCancelled(const Touches& touches, const Event* event) override;

 private:
  TableViewCellStyle style_;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_, detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  bool selected_ = false;
  bool highlighted_ = false;
};

using TableViewCellPtr = std::shared_ptr<TableViewCell>;

// Optional methods answer nullopt (or nullptr) when not implemented.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual std::optional<long> numberOfSectionsInTableView(TableView&) { return std::nullopt; }
  virtual long tableViewNumberOfRowsInSection(TableView&, long section) = 0;
  virtual TableViewCellPtr tableViewCellForRowAtIndexPath(TableView&, IndexPath indexPath) = 0;
  virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, long) { return std::nullopt; }
  virtual std::optional<std::string> tableViewTitleForFooterInSection(TableView&, long) { return std::nullopt; }
};

class TableViewDelegate : public ScrollViewDelegate {
 public:
  virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, IndexPath) { return std::nullopt; }
  virtual std::optional<double> tableViewHeightForHeaderInSection(TableView&, long) { return std::nullopt; }
  virtual std::optional<double> tableViewHeightForFooterInSection(TableView&, long) { return std::nullopt; }
  virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, long) { return nullptr; }
  virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView&, long) { return nullptr; }
  // nullopt: not implemented (the row is selected); a value: the row to select instead, or none.
  virtual std::optional<std::optional<IndexPath>> tableViewWillSelectRowAtIndexPath(TableView&, IndexPath) {
    return std::nullopt;
  }
  virtual void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath) {}
  virtual void tableViewDidDeselectRowAtIndexPath(TableView&, IndexPath) {}
  virtual void tableViewWillDisplayCell(TableView&, const TableViewCellPtr&, IndexPath) {}
  virtual void tableViewDidEndDisplayingCell(TableView&, const TableViewCellPtr&, IndexPath) {}
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellSeparatorStyle { None, SingleLine };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };

class TableView : public ScrollView {
 public:
  static constexpr double kDefaultRowHeight = 44;
  static constexpr double kDefaultSectionHeaderHeight = 28;
  static constexpr double AutomaticDimension = -1;

  TableView() : TableView(cg::RectZero, TableViewStyle::Plain) {}
  TableView(cg::Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {}
  std::string className() const override { return "UITableView"; }
  TableViewStyle style() const { return style_; }

  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(const std::shared_ptr<TableViewDataSource>& d) { dataSource_ = d; }
  std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }
  // Also the scroll view's delegate.
  void setDelegate(const std::shared_ptr<TableViewDelegate>& d);

  double rowHeight = kDefaultRowHeight;
  double estimatedRowHeight = 0;
  double sectionHeaderHeight = kDefaultSectionHeaderHeight;
  double sectionFooterHeight = kDefaultSectionHeaderHeight;
  TableViewCellSeparatorStyle separatorStyle = TableViewCellSeparatorStyle::SingleLine;
  bool allowsSelection = true;
  const std::shared_ptr<View>& tableHeaderView() const { return headerView_; }
  void setTableHeaderView(const std::shared_ptr<View>& v);
  const std::shared_ptr<View>& tableFooterView() const { return footerView_; }
  void setTableFooterView(const std::shared_ptr<View>& v);

  using CellFactory = std::function<TableViewCellPtr(const std::string& reuseIdentifier)>;
  void registerClass(CellFactory factory, const std::string& identifier);
  // Cells from a registered nib (its last top-level view must be a cell).
  void registerNib(const std::string& nibName, const std::string& identifier);
  // A recycled cell, or a new one from the registration; nullptr when neither.
  TableViewCellPtr dequeueReusableCellWithIdentifier(const std::string& identifier);
  // Always a cell for a registered identifier; nullptr (logged) for an unregistered one.
  TableViewCellPtr dequeueReusableCellWithIdentifier(const std::string& identifier, IndexPath indexPath);

  void reloadData();
  void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void reloadSections(const std::vector<long>& sections, TableViewRowAnimation animation);
  void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void beginUpdates() {}
  void endUpdates() { reloadData(); }

  long numberOfSections() const { return static_cast<long>(sections_.size()); }
  long numberOfRowsInSection(long section) const;
  // The visible cell of a row, or nullptr.
  TableViewCellPtr cellForRowAtIndexPath(IndexPath indexPath) const;
  std::vector<TableViewCellPtr> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
  std::optional<IndexPath> indexPathForRowAtPoint(cg::Point point) const;
  cg::Rect rectForRowAtIndexPath(IndexPath indexPath) const;
  cg::Rect rectForHeaderInSection(long section) const;
  void scrollToRowAtIndexPath(IndexPath indexPath, TableViewScrollPosition position, bool animated);

  // Selection in code sends no delegate calls, as on the platform.
  void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position);
  void deselectRowAtIndexPath(IndexPath indexPath, bool animated);
  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  // What a tap on a row does: will-select, selection, did-select.
  void userSelectRow(IndexPath indexPath);

  void layoutSubviews() override;

 private:
  struct Section {
    double headerY = 0, headerHeight = 0;
    std::vector<double> rowY, rowHeight;
    double footerY = 0, footerHeight = 0;
    std::shared_ptr<View> headerView, footerView;
  };
  void computeGeometry();
  // A self-sizing row's height: measured once per row and width.
  double fittedHeight(TableViewDataSource& ds, IndexPath ip);
  void tile();
  void recycle(const IndexPath& ip, const TableViewCellPtr& cell);
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> tableDelegate_;
  TableViewStyle style_;
  std::shared_ptr<View> headerView_, footerView_;
  std::map<std::string, CellFactory> factories_;
  std::map<std::string, std::vector<TableViewCellPtr>> reuse_;
  std::map<IndexPath, TableViewCellPtr> visible_;
  std::vector<Section> sections_;
  std::map<IndexPath, double> fitted_;
  double geometryWidth_ = -1;
  std::optional<IndexPath> selected_;
  bool loaded_ = false;
  bool tiling_ = false;
};

}  // namespace ui
