/*
 * Runs a drop-down list whose button and option table share one float view. While closed, that
 * view is a clipped child of the menu; showDropDown moves it to a clear cover on the window and
 * grows it, and hideDropDown shrinks it and brings it back once the animation ends. The data
 * source supplies count, heights, titles and icons, and the delegate hears of showing, hiding and
 * picks. isOpened_ tells layoutSubviews to leave the float view alone while it is away, and the
 * button's selected flag decides what a tap does.
 */
#include "platformsdk/uikit/ZEKDropdownMenu.h"

#include <cmath>

#include "platform/uikit/Application.h"

namespace {
const char* const kCellIdentifier = "MenuOptionListCell";

ui::TextAlignment textAlignmentOf(long value) {
  switch (value) {
    case 0:
      return ui::TextAlignment::Left;
    case 1:
      return ui::TextAlignment::Center;
    case 2:
      return ui::TextAlignment::Right;
    case 3:
      return ui::TextAlignment::Justified;
    default:
      // Values outside 0 to 3, negative ones included, end here.
      return ui::TextAlignment::Natural;
  }
}
}  // namespace

ZEKDropdownMenu::ZEKDropdownMenu(cg::Rect frame) : ui::View(frame) {
  // The order matters: initFrame does nothing before initViews has set built_, and its arrow
  // placement reads the icon size that initPropertys sets.
  initPropertys();
  initViews();
  initFrame(frame);
}

ZEKDropdownMenu::~ZEKDropdownMenu() {
  // The title button's action points back at the menu: cut it, and take the cover (which may
  // still hold the button) off the window, so nothing reaches a menu that is gone.
  if (mainBtn_) mainBtn_->removeTarget(nullptr, ui::ControlEventAllEvents);
  if (coverView_) {
    for (const auto& r : coverView_->gestureRecognizers()) r->removeAllTargets();
    coverView_->removeFromSuperview();
  }
}

void ZEKDropdownMenu::awakeFromNib() {
  ui::View::awakeFromNib();
  // A menu built by the constructor is complete already; a second initViews would replace its
  // button and table with new ones.
  if (built_) return;
  initPropertys();
  initViews();
  initFrame(frame());
}

// Sets fields only and touches no subview, so it can run before initViews has made them.
void ZEKDropdownMenu::initPropertys() {
  title_ = "Please Select";
  titleBgColor_ = ui::Color::colorWithRed(64 / 255.0, 151 / 255.0, 1, 1);
  titleFont_ = ui::Font::boldSystemFontOfSize(15);
  titleColor_ = ui::Color::whiteColor();
  titleAlignment_ = 0;
  titleEdgeInsets_ = cg::EdgeInsetsMake(0, 10, 0, 10);
  rotateIcon_ = nullptr;
  rotateIconSize_ = {15, 15};
  rotateIconRight = 0;
  optionBgColor = ui::Color::colorWithRed(64 / 255.0, 151 / 255.0, 1, 0.5);
  optionFont = ui::Font::systemFontOfSize(13);
  optionTextColor = ui::Color::blackColor();
  optionTextAlignment = 1;
  optionNumberOfLines = 0;
  optionLineColor = ui::Color::whiteColor();
  optionIconSize = {0, 0};
  animateTime = 0.25;
}

void ZEKDropdownMenu::initViews() {
  built_ = true;
  setClipsToBounds(true);
  floatView_ = std::make_shared<ui::View>(bounds());
  // The table lies directly below the button, outside the closed float view, so this clipping is
  // what hides it.
  floatView_->setClipsToBounds(true);
  attachFloatView();

  mainBtn_ = std::make_shared<ui::Button>(cg::RectZero, ui::ButtonType::Custom);
  // The destructor removes this action, so the raw pointer never outlives the menu.
  mainBtn_->addTarget(
      nullptr, [this](ui::Control& sender) { clickMainBtn(sender); },
      ui::ControlEventTouchUpInside);
  mainBtn_->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
  mainBtn_->setTitleEdgeInsets(cg::EdgeInsetsMake(0, 15, 0, 0));
  mainBtn_->setSelected(false);
  floatView_->addSubview(mainBtn_);

  arrowMark_ = std::make_shared<ui::ImageView>(cg::RectZero);
  mainBtn_->addSubview(arrowMark_);

  optionsList_ = std::make_shared<ui::TableView>(cg::RectZero, ui::TableViewStyle::Plain);
  optionsList_->separatorStyle = ui::TableViewCellSeparatorStyle::None;
  // The open list is made as tall as all its rows together, so there is nothing to scroll.
  optionsList_->setScrollEnabled(false);
  floatView_->addSubview(optionsList_);
}

void ZEKDropdownMenu::attachFloatView() {
  // Inside the constructor no shared_ptr owns the menu yet, so weak_from_this() is expired and
  // nothing is attached. willMoveToSuperview, setFrame and showDropDown try again later. While the
  // menu is open the float view belongs to the cover and must not be pulled back.
  if (weak_from_this().expired() || !floatView_ || floatView_->superview() || isOpened_) return;
  addSubview(floatView_);
}

void ZEKDropdownMenu::willMoveToSuperview(const ui::ViewPtr& newSuperview) {
  ui::View::willMoveToSuperview(newSuperview);
  attachFloatView();
}

// Called on showing or reloading and not from initViews, because the constructor has no shared_ptr
// to the menu to hand out. Repeated calls return at once.
void ZEKDropdownMenu::wireTable() {
  if (optionsList_->dataSource().get() == this) return;
  auto self = me();
  optionsList_->setDataSource(self);
  optionsList_->setDelegate(self);
}

void ZEKDropdownMenu::placeArrow(double w, double h) {
  // A margin of 0 stands for the default of 7.5. In a 200 x 40 menu with a 15 x 15 icon, x is 200
  // - 7.5 - 15 = 177.5 and y is (40 - 15) / 2 = 12.5.
  double r = rotateIconRight == 0 ? 7.5 : rotateIconRight;
  double iw = rotateIconSize_.width, ih = rotateIconSize_.height;
  // Frames are set on an untransformed view: a turned arrow keeps its size and place.
  auto t = arrowMark_->transform();
  arrowMark_->setTransform(cg::AffineTransformIdentity);
  arrowMark_->setFrame(cg::RectMake(w - r - iw, (h - ih) / 2, iw, ih));
  arrowMark_->setTransform(t);
}

void ZEKDropdownMenu::initFrame(cg::Rect frame) {
  if (!built_) return;
  double w = frame.size.width, h = frame.size.height;
  floatView_->setFrame(cg::RectMake(0, 0, w, h));
  mainBtn_->setFrame(cg::RectMake(0, 0, w, h));
  placeArrow(w, h);
  // The list keeps its height; only its width and its place under the button follow the new frame.
  cg::Rect list = optionsList_->frame();
  optionsList_->setFrame(cg::RectMake(0, h, w, list.size.height));
}

void ZEKDropdownMenu::setFrame(cg::Rect frame) {
  ui::View::setFrame(frame);
  attachFloatView();
  initFrame(frame);
}

void ZEKDropdownMenu::layoutSubviews() {
  ui::View::layoutSubviews();
  // An open float view sits on the cover in window coordinates and includes the list's height, so
  // sizing it to the menu here would fold it up.
  if (isOpened_ || !built_) return;
  double w = frame().size.width, h = frame().size.height;
  cg::Point origin = floatView_->frame().origin;
  floatView_->setFrame(cg::Rect{origin, {w, h}});
  mainBtn_->setFrame(cg::RectMake(0, 0, w, h));
  placeArrow(w, h);
  cg::Rect list = optionsList_->frame();
  optionsList_->setFrame(cg::RectMake(0, h, w, list.size.height));
}

void ZEKDropdownMenu::setTitle(const std::string& title) {
  title_ = title;
  mainBtn_->setTitle(title, ui::ControlStateNormal);
}

void ZEKDropdownMenu::setTitleBgColor(const ui::Color& c) {
  titleBgColor_ = c;
  mainBtn_->setBackgroundColor(c);
  // The arrow is a view of its own on top of the button, so it takes the same background to blend
  // in.
  arrowMark_->setBackgroundColor(c);
}

void ZEKDropdownMenu::setTitleFont(const ui::Font& f) {
  titleFont_ = f;
  mainBtn_->titleLabel()->setFont(f);
}

void ZEKDropdownMenu::setTitleColor(const ui::Color& c) {
  titleColor_ = c;
  mainBtn_->setTitleColor(c, ui::ControlStateNormal);
}

void ZEKDropdownMenu::setTitleAlignment(long alignment) {
  titleAlignment_ = alignment;
  switch (alignment) {
    case 0:
      mainBtn_->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
      break;
    case 1:
      mainBtn_->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Center);
      break;
    case 2:
      mainBtn_->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Right);
      break;
    // Other values are stored, but the button keeps the alignment it had.
    default:
      break;
  }
}

void ZEKDropdownMenu::setTitleEdgeInsets(cg::EdgeInsets insets) {
  titleEdgeInsets_ = insets;
  mainBtn_->setTitleEdgeInsets(insets);
}

void ZEKDropdownMenu::setRotateIcon(const ui::ImagePtr& icon) {
  rotateIcon_ = icon;
  arrowMark_->setImage(icon);
}

void ZEKDropdownMenu::setRotateIconSize(cg::Size size) {
  rotateIconSize_ = size;
  placeArrow(frame().size.width, frame().size.height);
}

// The selected flag, not isOpened_, tells the two cases apart: showDropDown sets it and
// hideDropDown clears it as soon as its animation has been started.
void ZEKDropdownMenu::clickMainBtn(ui::Control& sender) {
  if (sender.isSelected()) {
    hideDropDown();
  } else {
    showDropDown();
  }
}

std::shared_ptr<ui::Window> ZEKDropdownMenu::getCurrentKeyWindow() const {
  // The platform screens live in windows that are never made key; the key window may be the game's
  // window underneath, where the list would open unseen.
  if (auto own = window()) return own;
  // Reached when the menu is in no window. If there is no key window either, showDropDown makes a
  // cover of zero size and adds it to nothing.
  return ui::Application::sharedApplication()->keyWindow();
}

cg::Point ZEKDropdownMenu::getScreenPosition() const {
  auto target = getCurrentKeyWindow();
  auto parent = superview();
  if (!parent) return frame().origin;
  // The frame's origin is in the parent's coordinates, so the parent converts it. A menu at (10,
  // 20) in an unscrolled parent at (0, 100) of the window gives (10, 120).
  return parent->convertPointToView(frame().origin, target);
}

void ZEKDropdownMenu::showDropDown() {
  // Keeps the menu alive to the end of the call, even if a delegate lets go of the last other
  // reference.
  auto keep = me();
  attachFloatView();
  auto window = getCurrentKeyWindow();
  // Set before the float view is moved, so that attachFloatView and layoutSubviews leave it alone
  // from here on.
  isOpened_ = true;

  cg::Rect fl = floatView_->frame();
  // The cover starts at the window's origin, so the window position is also right inside the
  // cover, and the button seems to stay where it was.
  floatView_->setFrame(cg::Rect{getScreenPosition(), fl.size});
  floatView_->layer()->borderColor = layer()->borderColor;
  floatView_->layer()->borderWidth = layer()->borderWidth;
  floatView_->layer()->cornerRadius = layer()->cornerRadius;

  if (coverView_) coverView_->removeFromSuperview();
  cg::Rect area = window ? window->bounds() : cg::RectZero;
  coverView_ = std::make_shared<ui::View>(cg::RectMake(0, 0, area.size.width, area.size.height));
  coverView_->setBackgroundColor(ui::Color::clearColor());
  // The menu holds the cover, the cover its recognizer and the recognizer this handler, so a
  // strong pointer here would close a cycle and the menu would never be freed.
  std::weak_ptr<ZEKDropdownMenu> weak = keep;
  auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto m = weak.lock()) m->hideDropDown();
  });
  // Lets gestureRecognizerShouldReceiveTouch keep touches on the options away from this tap.
  tap->setDelegate(keep);
  coverView_->addGestureRecognizer(tap);
  if (window) window->addSubview(coverView_);
  coverView_->addSubview(floatView_);

  // Comes before the options are read, so the delegate can still change the data for this opening.
  if (auto d = delegate()) d->dropdownMenuWillShow(*this);

  wireTable();
  optionsList_->reloadData();
  cellHeights_.clear();
  listHeight_ = 0;
  // Row heights are kept for laying out the cells and summed for the open size: 40, 40 and 50 give
  // 130, and with a button 44 high the float view grows to 174.
  if (auto ds = dataSource()) {
    long n = ds->numberOfOptionsInDropdownMenu(*this);
    for (long i = 0; i < n; ++i) {
      double h = ds->dropdownMenuHeightForOptionAtIndex(*this, i);
      cellHeights_.push_back(h);
      listHeight_ += h;
    }
  }

  double buttonHeight = mainBtn_->frame().size.height;
  ui::View::animateWithDuration(
      animateTime,
      [&] {
        cg::Rect f = floatView_->frame();
        floatView_->setFrame(cg::Rect{f.origin, {f.size.width, buttonHeight + listHeight_}});
        arrowMark_->setTransform(cg::AffineTransformMakeRotation(M_PI));
        cg::Rect l = optionsList_->frame();
        optionsList_->setFrame(cg::Rect{l.origin, {l.size.width, listHeight_}});
      },
      [weak](bool) {
        // The menu may be gone by the time the animation ends; then there is no one to report.
        if (auto m = weak.lock()) {
          if (auto d = m->delegate()) d->dropdownMenuDidShow(*m);
        }
      });
  mainBtn_->setSelected(true);
}

// Shared end of a second tap on the button, a tap on the cover and a picked option.
void ZEKDropdownMenu::hideDropDown() {
  auto keep = me();
  if (auto d = delegate()) d->dropdownMenuWillHidden(*this);
  double buttonHeight = mainBtn_->frame().size.height;
  std::weak_ptr<ZEKDropdownMenu> weak = keep;
  ui::View::animateWithDuration(
      animateTime,
      [&] {
        arrowMark_->setTransform(cg::AffineTransformIdentity);
        cg::Rect f = floatView_->frame();
        // Only the float view shrinks here. The table keeps its height until the animation is
        // over, so the clipping edge rolls up over rows that are still there.
        floatView_->setFrame(cg::Rect{f.origin, {f.size.width, buttonHeight}});
      },
      [weak](bool) {
        auto m = weak.lock();
        if (!m) return;
        cg::Rect l = m->optionsList_->frame();
        m->optionsList_->setFrame(cg::Rect{l.origin, {m->frame().size.width, 0}});
        cg::Rect f = m->floatView_->frame();
        // The origin goes back to the menu's own coordinates, since the window position from
        // showDropDown would put the view out of place there. Adding it to the menu takes it off
        // the cover, which can then be dropped.
        m->floatView_->setFrame(cg::Rect{{0, 0}, f.size});
        m->addSubview(m->floatView_);
        if (m->coverView_) {
          m->coverView_->removeFromSuperview();
          m->coverView_.reset();
        }
        // Cleared only after the float view is home again and before the delegate is told, so the
        // delegate finds a closed menu.
        m->isOpened_ = false;
        if (auto d = m->delegate()) d->dropdownMenuDidHidden(*m);
      });
  mainBtn_->setSelected(false);
}

void ZEKDropdownMenu::reloadOptionsData() {
  // The table may not be wired yet if this is called before the first opening. The stored row
  // heights and the open size are read in showDropDown, not here.
  wireTable();
  optionsList_->reloadData();
}

long ZEKDropdownMenu::tableViewNumberOfRowsInSection(ui::TableView&, long) {
  auto ds = dataSource();
  return ds ? ds->numberOfOptionsInDropdownMenu(*this) : 0;
}

std::optional<double> ZEKDropdownMenu::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                        ui::IndexPath indexPath) {
  auto ds = dataSource();
  return ds ? ds->dropdownMenuHeightForOptionAtIndex(*this, indexPath.row) : 0;
}

ui::TableViewCellPtr ZEKDropdownMenu::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                     ui::IndexPath indexPath) {
  // A reused cell already has its label, icon and line, so they are built once per cell and the
  // first two are found again by tag.
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    // Styles are taken once, when the cell is made.
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    cell->setBackgroundColor(optionBgColor);
    auto label = std::make_shared<ui::Label>();
    label->setTag(kTitleLabelTag);
    label->setFont(optionFont);
    label->setTextColor(optionTextColor);
    label->setNumberOfLines(optionNumberOfLines);
    label->setTextAlignment(textAlignmentOf(optionTextAlignment));
    cell->contentView()->addSubview(label);
    auto icon = std::make_shared<ui::ImageView>();
    icon->setTag(kIconViewTag);
    cell->contentView()->addSubview(icon);
    auto line = std::make_shared<ui::View>(cg::RectMake(0, 0, cell->frame().size.width, 0.5));
    line->setBackgroundColor(optionLineColor);
    cell->contentView()->addSubview(line);
  }
  auto label = std::dynamic_pointer_cast<ui::Label>(cell->viewWithTag(kTitleLabelTag));
  auto icon = std::dynamic_pointer_cast<ui::ImageView>(cell->viewWithTag(kIconViewTag));
  std::size_t row = static_cast<std::size_t>(indexPath.row);
  // A row with no stored height yet, as before the first opening, is laid out with height 0.
  double a = row < cellHeights_.size() ? cellHeights_[row] : 0;
  double w = frame().size.width;
  auto ds = dataSource();
  if (label) {
    if (ds) label->setText(ds->dropdownMenuTitleForOptionAtIndex(*this, indexPath.row));
    // Leaves 15 on the left and 15 plus the icon's width on the right: a menu 200 wide with an
    // icon 20 wide gives a label of 150.
    label->setFrame(cg::RectMake(15, 0, w - 15 - optionIconSize.width - 15, a));
  }
  if (icon) {
    if (ds) {
      if (auto image = ds->dropdownMenuIconForOptionAtIndex(*this, indexPath.row))
        icon->setImage(*image);
    }
    // Sets the icon 7.5 from the right edge and centres it in the row: in a menu 200 wide, a 20 x
    // 20 icon in a row of 40 lands at (172.5, 10).
    icon->setFrame(cg::RectMake(w - 7.5 - optionIconSize.width, (a - optionIconSize.height) / 2,
                                optionIconSize.width, optionIconSize.height));
  }
  return cell;
}

void ZEKDropdownMenu::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                       ui::IndexPath indexPath) {
  auto keep = me();
  std::string text;
  // The text is read back from the cell on display and not from the data source. With no cell or
  // no label it stays empty, and so does the new title.
  if (auto cell = tableView.cellForRowAtIndexPath(indexPath)) {
    if (auto label = std::dynamic_pointer_cast<ui::Label>(cell->viewWithTag(kTitleLabelTag)))
      text = label->text();
  }
  setTitle(text);
  // The delegate hears of the pick before hideDropDown announces the closing, and by then the
  // title has changed.
  if (auto d = delegate()) d->dropdownMenuDidSelectOptionAtIndex(*this, indexPath.row, text);
  hideDropDown();
}

std::optional<bool> ZEKDropdownMenu::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&,
                                                                         const ui::Touch& touch) {
  auto view = touch.touchedView();
  // A touch on a cell's content is refused here so that it reaches the table and selects the row.
  // Other touches, also those without a view, go to the tap that closes the list.
  return !(view && view->className() == "UITableViewCellContentView");
}
