// A collection view with a flow layout: items of each section placed in lines (left to right, then
// down; or top to bottom, then across for horizontal scrolling) with the layout's item size,
// spacing and section insets, or the sizes the delegate gives. Lines are left-aligned at the
// minimum spacing (the device spreads spare space across a line; this layout does not). Cells are
// made for the items inside the visible bounds and recycled by reuse identifier; a tap selects.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TableView.h"

namespace ui {

class CollectionView;

class CollectionViewCell : public View {
 public:
  explicit CollectionViewCell(cg::Rect frame = cg::RectMake(0, 0, 50, 50));
  std::string className() const override { return "UICollectionViewCell"; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(const std::string& id) { reuseIdentifier_ = id; }
  const std::shared_ptr<View>& contentView();
  std::shared_ptr<View> backgroundView;
  std::shared_ptr<View> selectedBackgroundView;
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool s) { selected_ = s; }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h) { highlighted_ = h; }
  virtual void prepareForReuse() {}
  void layoutSubviews() override;
  void touchesBegan(const Touches& touches, const Event* event) override;
  void touchesMoved(const Touches&, const Event*) override {}
  void touchesEnded(const Touches& touches, const Event* event) override;
  void touchesCancelled(const Touches&, const Event*) override { setHighlighted(false); }

 private:
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  bool selected_ = false;
  bool highlighted_ = false;
};

using CollectionViewCellPtr = std::shared_ptr<CollectionViewCell>;

enum class CollectionViewScrollDirection { Vertical, Horizontal };

class CollectionViewFlowLayout : public ns::Object {
 public:
  std::string className() const override { return "UICollectionViewFlowLayout"; }
  cg::Size itemSize{50, 50};
  double minimumLineSpacing = 10;
  double minimumInteritemSpacing = 10;
  cg::EdgeInsets sectionInset;
  CollectionViewScrollDirection scrollDirection = CollectionViewScrollDirection::Vertical;
  cg::Size headerReferenceSize;
  cg::Size footerReferenceSize;
};

class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  virtual std::optional<long> numberOfSectionsInCollectionView(CollectionView&) { return std::nullopt; }
  virtual long collectionViewNumberOfItemsInSection(CollectionView&, long section) = 0;
  virtual CollectionViewCellPtr collectionViewCellForItemAtIndexPath(CollectionView&, IndexPath indexPath) = 0;
};

// Optional methods answer nullopt when not implemented (the layout's values apply).
class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  virtual std::optional<bool> collectionViewShouldSelectItemAtIndexPath(CollectionView&, IndexPath) {
    return std::nullopt;
  }
  virtual void collectionViewDidSelectItemAtIndexPath(CollectionView&, IndexPath) {}
  virtual void collectionViewDidDeselectItemAtIndexPath(CollectionView&, IndexPath) {}
  virtual void collectionViewWillDisplayCell(CollectionView&, const CollectionViewCellPtr&, IndexPath) {}
  virtual std::optional<cg::Size> collectionViewLayoutSizeForItemAtIndexPath(CollectionView&, IndexPath) {
    return std::nullopt;
  }
  virtual std::optional<cg::EdgeInsets> collectionViewLayoutInsetForSectionAtIndex(CollectionView&, long) {
    return std::nullopt;
  }
  virtual std::optional<double> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(CollectionView&, long) {
    return std::nullopt;
  }
  virtual std::optional<double> collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(CollectionView&, long) {
    return std::nullopt;
  }
};

class CollectionView : public ScrollView {
 public:
  CollectionView(cg::Rect frame, std::shared_ptr<CollectionViewFlowLayout> layout);
  std::string className() const override { return "UICollectionView"; }

  const std::shared_ptr<CollectionViewFlowLayout>& collectionViewLayout() const { return layout_; }
  void setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout);
  std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(const std::shared_ptr<CollectionViewDataSource>& d) { dataSource_ = d; }
  std::shared_ptr<CollectionViewDelegate> collectionDelegate() const { return delegate_.lock(); }
  // Also the scroll view's delegate.
  void setDelegate(const std::shared_ptr<CollectionViewDelegate>& d);
  bool allowsSelection = true;
  bool allowsMultipleSelection = false;

  using CellFactory = std::function<CollectionViewCellPtr(const std::string& reuseIdentifier)>;
  void registerClass(CellFactory factory, const std::string& identifier);
  void registerNib(const std::string& nibName, const std::string& identifier);
  // nullptr (logged) for an identifier that was never registered.
  CollectionViewCellPtr dequeueReusableCellWithReuseIdentifier(const std::string& identifier, IndexPath indexPath);

  void reloadData();
  void reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths);
  long numberOfSections() const { return static_cast<long>(frames_.size()); }
  long numberOfItemsInSection(long section) const;
  CollectionViewCellPtr cellForItemAtIndexPath(IndexPath indexPath) const;
  std::vector<CollectionViewCellPtr> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleItems() const;
  std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
  // The item's frame in the content; the zero rectangle for an unknown item.
  cg::Rect frameForItemAtIndexPath(IndexPath indexPath) const;
  void scrollToItemAtIndexPath(IndexPath indexPath, bool animated);

  void selectItemAtIndexPath(std::optional<IndexPath> indexPath, bool animated);
  void deselectItemAtIndexPath(IndexPath indexPath, bool animated);
  std::vector<IndexPath> indexPathsForSelectedItems() const { return selected_; }
  // What a tap on an item does: should-select, selection, did-select.
  void userSelectItem(IndexPath indexPath);

  void layoutSubviews() override;

 private:
  void computeLayout();
  void tile();
  std::shared_ptr<CollectionViewFlowLayout> layout_;
  std::weak_ptr<CollectionViewDataSource> dataSource_;
  std::weak_ptr<CollectionViewDelegate> delegate_;
  std::map<std::string, CellFactory> factories_;
  std::map<std::string, std::vector<CollectionViewCellPtr>> reuse_;
  std::map<IndexPath, CollectionViewCellPtr> visible_;
  std::vector<std::vector<cg::Rect>> frames_;
  std::vector<IndexPath> selected_;
  bool loaded_ = false;
  bool tiling_ = false;
};

}  // namespace ui
