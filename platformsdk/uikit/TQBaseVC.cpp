/*
 * Gives a screen its title and back item and handles leaving it. The title text is kept apart from
 * its label, because viewWillAppear replaces the label and has to fill the new one again. A tap on
 * the back item reaches popAction, which works on the enclosing navigation controller and stops
 * early if there is none.
 */
#include "platformsdk/uikit/TQBaseVC.h"

#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/NavigationController.h"
#include "platformsdk/uikit/UIImage+TQColor.h"

namespace {
std::shared_ptr<ui::Label> boldTitleLabel(cg::Rect frame) {
  auto label = std::make_shared<ui::Label>(frame);
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setFont(ui::Font::boldSystemFontOfSize(20));
  label->setTextColor(ui::Color::blackColor());
  return label;
}
}  // namespace

void TQBaseVC::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  createLeftItem();
}

void TQBaseVC::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  titlelable_ = boldTitleLabel({{0, 0}, {95, 30}});
  // A title given before this appearance (a screen titled before it is pushed) would otherwise
  // never show.
  if (titleText_) setTitle(*titleText_);
  view()->setNeedsUpdateConstraints();
  automaticallyAdjustsScrollViewInsets = false;
}

void TQBaseVC::setTitle(const std::string& title) {
  titleText_ = title;
  if (!titlelable_) return;
  titlelable_->setText(title);
  navigationItem()->setTitleView(titlelable_);
}

void TQBaseVC::createLeftItem() {
  auto container = std::make_shared<ui::View>(cg::Rect{{15, 0}, {70, 30}});
  container->setBackgroundColor(ui::Color::clearColor());
  auto button = std::make_shared<ui::Button>(cg::Rect{{0, 2}, {30, 25}});
  button->setImage(TQColor::sdkImageNamed("TQ_nav_back"), ui::ControlStateNormal);
  // The controller holds the button through its navigation item, so a strong capture here would
  // form a cycle and neither would be freed.
  std::weak_ptr<TQBaseVC> weak = std::static_pointer_cast<TQBaseVC>(self());
  button->addTarget(
      self(),
      [weak](ui::Control&) {
        if (auto me = weak.lock()) me->popAction();
      },
      ui::ControlEventTouchUpInside);
  container->addSubview(button);
  navigationItem()->setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(container));
}

void TQBaseVC::hiddenLeftBtn() {
  // An empty custom item, not a missing one, keeps the bar from showing its own back button.
  navigationItem()->setLeftBarButtonItem(
      std::make_shared<ui::BarButtonItem>(std::make_shared<ui::View>()));
}

void TQBaseVC::hiddenNavBar(bool hidden) {
  if (auto nav = navigationController()) nav->setNavigationBarHidden(hidden);
}

void TQBaseVC::SetBarTitleViewWithTitle(const std::string& title, const ui::ImagePtr& image) {
  // With the text kept, the next viewWillAppear would call setTitle and replace this custom view
  // with the plain label.
  titleText_.reset();
  auto titleView = std::make_shared<ui::View>(cg::Rect{{0, 0}, {120, 30}});
  titleView->setTag(kBarTitleViewTag);
  titleView->setBackgroundColor(ui::Color::clearColor());
  if (auto nav = navigationController()) titleView->setCenter(nav->navigationBar()->center());
  // The label starts at 25, five points after the 20-point icon ends, and its width of 95 fills
  // the 120-point view.
  auto label = boldTitleLabel({{25, 0}, {95, 30}});
  label->setText(title);
  titleView->addSubview(label);
  auto icon = std::make_shared<ui::ImageView>(cg::Rect{{0, 0}, {20, 20}});
  icon->setImage(image);
  // Moves the icon down to the label's middle: the centre goes from y 10 to 15, so it spans 5 to
  // 25.
  icon->setCenter({icon->center().x, label->center().y});
  titleView->addSubview(icon);
  navigationItem()->setTitleView(titleView);
}

void TQBaseVC::popAction() {
  // Popping or dismissing can drop the last outside reference to this screen while the method is
  // still running.
  auto keep = self();
  // Taking the button away before the transition starts keeps a second tap from popping another
  // screen.
  hiddenLeftBtn();
  auto nav = navigationController();
  if (!nav) return;
  if (auto titleView = nav->navigationBar()->viewWithTag(kBarTitleViewTag))
    titleView->removeFromSuperview();
  if (nav->viewControllers().size() == 1)
    nav->dismissViewControllerAnimated(true, nullptr);
  else
    nav->popViewControllerAnimated(true);
}

std::optional<bool> TQBaseVC::textFieldShouldChangeCharactersInRange(
    ui::TextField& textField, ui::Range, const std::string& replacement) {
  if (replacement == "\n") {
    // Return ends editing, and answering false keeps the newline out of the text.
    textField.endEditing(true);
    return false;
  }
  return true;
}

void TQBaseVC::touchesBegan(const ui::Touches&, const ui::Event*) {
  if (auto v = viewIfLoaded()) v->endEditing(true);
}
