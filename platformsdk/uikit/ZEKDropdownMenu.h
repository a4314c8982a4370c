// A small drop-down selector: a title button with a turning arrow that unfolds a list of options
// below itself. While open, the menu's content is lifted into a clear cover over its whole window,
// so the list may overhang other views and any tap outside the list closes it. The owner gives the
// options through the data source and hears of opening, closing and the choice through the
// delegate. The list never scrolls: every option shows at its full height. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/Button.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

class ZEKDropdownMenu;

class ZEKDropdownMenuDataSource {
 public:
  virtual ~ZEKDropdownMenuDataSource() = default;
  virtual long numberOfOptionsInDropdownMenu(ZEKDropdownMenu& menu) = 0;
  virtual double dropdownMenuHeightForOptionAtIndex(ZEKDropdownMenu& menu, long index) = 0;
  virtual std::string dropdownMenuTitleForOptionAtIndex(ZEKDropdownMenu& menu, long index) = 0;
  // nullopt: not implemented (no icon is set at all).
  virtual std::optional<ui::ImagePtr> dropdownMenuIconForOptionAtIndex(ZEKDropdownMenu&, long) {
    return std::nullopt;
  }
};

// Every operation optional; the defaults do nothing.
class ZEKDropdownMenuDelegate {
 public:
  virtual ~ZEKDropdownMenuDelegate() = default;
  virtual void dropdownMenuWillShow(ZEKDropdownMenu&) {}
  virtual void dropdownMenuDidShow(ZEKDropdownMenu&) {}
  virtual void dropdownMenuWillHidden(ZEKDropdownMenu&) {}
  virtual void dropdownMenuDidHidden(ZEKDropdownMenu&) {}
  virtual void dropdownMenuDidSelectOptionAtIndex(ZEKDropdownMenu&, long index,
                                                  const std::string& optionTitle) {
    (void)index;
    (void)optionTitle;
  }
};

class ZEKDropdownMenu : public ui::View,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public ui::GestureRecognizerDelegate {
 public:
  static constexpr long kTitleLabelTag = 999;
  static constexpr long kIconViewTag = 888;

  ZEKDropdownMenu() : ZEKDropdownMenu(cg::RectZero) {}
  explicit ZEKDropdownMenu(cg::Rect frame);
  ~ZEKDropdownMenu() override;
  std::string className() const override { return "ZEKDropdownMenu"; }

  void awakeFromNib() override;
  void setFrame(cg::Rect frame) override;
  void layoutSubviews() override;

  void showDropDown();
  void hideDropDown();
  void reloadOptionsData();
  void clickMainBtn(ui::Control& sender);
  const std::shared_ptr<ui::View>& coverView() const { return coverView_; }
  cg::Point getScreenPosition() const;
  // The window the cover goes on: the menu's own, else the application's key window.
  std::shared_ptr<ui::Window> getCurrentKeyWindow() const;
  bool isOpened() const { return isOpened_; }

  const std::shared_ptr<ui::Button>& mainBtn() const { return mainBtn_; }
  const std::shared_ptr<ui::ImageView>& arrowMark() const { return arrowMark_; }
  const std::shared_ptr<ui::TableView>& optionsList() const { return optionsList_; }
  const std::shared_ptr<ui::View>& floatView() const { return floatView_; }

  std::shared_ptr<ZEKDropdownMenuDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(const std::shared_ptr<ZEKDropdownMenuDataSource>& d) { dataSource_ = d; }
  std::shared_ptr<ZEKDropdownMenuDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<ZEKDropdownMenuDelegate>& d) { delegate_ = d; }

  // Appearance: stored values; the setters also apply them to the title button and arrow.
  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  const ui::Color& titleBgColor() const { return titleBgColor_; }
  void setTitleBgColor(const ui::Color& c);
  const ui::Font& titleFont() const { return titleFont_; }
  void setTitleFont(const ui::Font& f);
  const ui::Color& titleColor() const { return titleColor_; }
  void setTitleColor(const ui::Color& c);
  long titleAlignment() const { return titleAlignment_; }
  void setTitleAlignment(long alignment);
  cg::EdgeInsets titleEdgeInsets() const { return titleEdgeInsets_; }
  void setTitleEdgeInsets(cg::EdgeInsets insets);
  const ui::ImagePtr& rotateIcon() const { return rotateIcon_; }
  void setRotateIcon(const ui::ImagePtr& icon);
  cg::Size rotateIconSize() const { return rotateIconSize_; }
  void setRotateIconSize(cg::Size size);
  double rotateIconRight = 0;  // 0 reads as 7.5
  ui::Color optionBgColor;
  ui::Font optionFont;
  ui::Color optionTextColor;
  long optionTextAlignment = 1;
  int optionNumberOfLines = 0;
  ui::Color optionLineColor;
  cg::Size optionIconSize{0, 0};
  double animateTime = 0.25;

  const std::vector<double>& cellHeights() const { return cellHeights_; }
  double listHeight() const { return listHeight_; }

  // Table and gesture delegate operations.
  long tableViewNumberOfRowsInSection(ui::TableView&, long section) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                         ui::IndexPath indexPath) override;
  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                      ui::IndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
  std::optional<bool> gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&,
                                                          const ui::Touch& touch) override;

 private:
  void initPropertys();
  void initViews();
  void initFrame(cg::Rect frame);
  void placeArrow(double w, double h);
  void wireTable();
  // Views cannot take subviews before they are owned; the float view is attached on first need.
  void attachFloatView();
  void willMoveToSuperview(const ui::ViewPtr& newSuperview) override;
  std::shared_ptr<ZEKDropdownMenu> me() {
    return std::static_pointer_cast<ZEKDropdownMenu>(shared_from_this());
  }

  std::string title_;
  ui::Color titleBgColor_;
  ui::Font titleFont_;
  ui::Color titleColor_;
  long titleAlignment_ = 0;
  cg::EdgeInsets titleEdgeInsets_;
  ui::ImagePtr rotateIcon_;
  cg::Size rotateIconSize_{15, 15};

  std::shared_ptr<ui::Button> mainBtn_;
  std::shared_ptr<ui::ImageView> arrowMark_;
  std::shared_ptr<ui::TableView> optionsList_;
  std::shared_ptr<ui::View> floatView_;
  std::shared_ptr<ui::View> coverView_;
  std::weak_ptr<ZEKDropdownMenuDataSource> dataSource_;
  std::weak_ptr<ZEKDropdownMenuDelegate> delegate_;
  bool isOpened_ = false;
  bool built_ = false;
  double listHeight_ = 0;
  std::vector<double> cellHeights_;
};
