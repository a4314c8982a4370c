#include "gamesdk/ZUAnnouncementAlertView.h"

#include <algorithm>

#include "gamesdk/SWindowManager.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/LayoutConstraint.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ViewController.h"

namespace {
ui::Color rgb(double r, double g, double b) {
  return ui::Color::colorWithRed(r / 255, g / 255, b / 255, 1);
}
}  // namespace

std::shared_ptr<ZUAnnouncementAlertView> ZUAnnouncementAlertView::create() {
  auto view = std::make_shared<ZUAnnouncementAlertView>();
  view->layOut();
  return view;
}

void ZUAnnouncementAlertView::layOut() {
  const cg::Rect screen = ui::Screen::mainScreen()->bounds();
  const double w = screen.size.width, h = screen.size.height;
  const auto orientation = ui::Application::sharedApplication()->statusBarOrientation();
  if (orientation == ui::InterfaceOrientation::Portrait ||
      orientation == ui::InterfaceOrientation::PortraitUpsideDown)
    setFrame(cg::Rect{{20, 0.2 * h}, {w - 40, 0.6 * h}});
  else
    setFrame(cg::Rect{{84, 40}, {w - 168, h - 80}});
  setBackgroundColor(rgb(217, 149, 88));
  layer()->cornerRadius = 10;
  layer()->masksToBounds = true;

  addSubview(titleLabel());
  addSubview(contentLabel());
  addSubview(confirmButton());
  const std::map<std::string, std::shared_ptr<ui::View>> views = {
      {"_titleLabel", titleLabel_},
      {"_contentLabel", contentLabel_},
      {"_confirmButton", confirmButton_}};
  for (const char* format : {"H:|-20-[_titleLabel]-20-|", "H:|-20-[_contentLabel]-20-|",
                             "V:|-10-[_titleLabel(20)]-[_contentLabel]-[_confirmButton(25)]-10-|"})
    addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
  addConstraint(ui::LayoutConstraint::constraintWithItem(
      confirmButton_, ui::LayoutAttribute::CenterX, ui::LayoutRelation::Equal, titleLabel_,
      ui::LayoutAttribute::CenterX, 1, 0));
}

void ZUAnnouncementAlertView::layoutSubviews() {
  ui::View::layoutSubviews();
  // "|-20-[title]-20-|", "V:|-10-[title(20)]-[content]-[button(25)]-10-|" with the standard
  // spacing of 8, the button as wide as its title and centred under the title.
  constexpr double kSpacing = 8;
  const cg::Size size = bounds().size;
  const double width = std::max(0.0, size.width - 40);
  titleLabel()->setFrame(cg::Rect{{20, 10}, {width, 20}});
  const double buttonWidth = confirmButton()->intrinsicContentSize().width;
  const double buttonY = size.height - 10 - 25;
  confirmButton()->setFrame(
      cg::Rect{{20 + width / 2 - buttonWidth / 2, buttonY}, {buttonWidth, 25}});
  const double contentY = 10 + 20 + kSpacing;
  contentLabel()->setFrame(
      cg::Rect{{20, contentY}, {width, std::max(0.0, buttonY - kSpacing - contentY)}});
}

const std::shared_ptr<ui::Label>& ZUAnnouncementAlertView::titleLabel() {
  if (titleLabel_) return titleLabel_;
  titleLabel_ = std::make_shared<ui::Label>();
  titleLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  titleLabel_->setTextColor(rgb(103, 57, 44));
  titleLabel_->setFont(ui::Font::fontWithName("PingFangSC-Medium", 17));
  titleLabel_->setTextAlignment(ui::TextAlignment::Center);
  titleLabel_->setText("临时公告");
  return titleLabel_;
}

const std::shared_ptr<ZUBaseLabel>& ZUAnnouncementAlertView::contentLabel() {
  if (contentLabel_) return contentLabel_;
  contentLabel_ = std::make_shared<ZUBaseLabel>();
  contentLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  contentLabel_->setTextColor(rgb(125, 99, 74));
  contentLabel_->setBackgroundColor(rgb(255, 243, 217));
  contentLabel_->layer()->cornerRadius = 5;
  contentLabel_->layer()->masksToBounds = true;
  contentLabel_->setFont(ui::Font::systemFontOfSize(16));
  contentLabel_->setTextAlignment(ui::TextAlignment::Left);
  contentLabel_->setNumberOfLines(0);
  contentLabel_->setText("公告内容");
  return contentLabel_;
}

const std::shared_ptr<ui::Button>& ZUAnnouncementAlertView::confirmButton() {
  if (confirmButton_) return confirmButton_;
  confirmButton_ = std::make_shared<ui::Button>();
  confirmButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
  confirmButton_->setBackgroundColor(rgb(255, 231, 37));
  confirmButton_->layer()->cornerRadius = 5;
  confirmButton_->layer()->masksToBounds = true;
  // The blanks widen the button, whose width comes from its title.
  confirmButton_->setTitle(std::string("  我已知晓   "), ui::ControlStateNormal);
  confirmButton_->setTitleColor(ui::Color::colorWithRed(0, 122.0 / 255, 1, 1),
                                ui::ControlStateNormal);
  std::weak_ptr<ZUAnnouncementAlertView> weak =
      std::static_pointer_cast<ZUAnnouncementAlertView>(shared_from_this());
  confirmButton_->addTarget(
      nullptr,
      [weak](ui::Control&) {
        if (auto self = weak.lock()) self->tapConfirmBtn();
      },
      ui::ControlEventTouchUpInside);
  return confirmButton_;
}

void ZUAnnouncementAlertView::showAnnouncementAlertViewTitle(const std::string& title,
                                                             const std::string& content) {
  titleLabel()->setText(title);
  contentLabel()->setText(content);
  auto controller = SWindowManager::getInstance()->getCurrentVC();
  if (controller)
    controller->view()->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
}

void ZUAnnouncementAlertView::tapConfirmBtn() {
  auto self = std::static_pointer_cast<ZUAnnouncementAlertView>(shared_from_this());
  ui::View::animateWithDuration(
      1.0, [self] { self->setAlpha(0); }, [self](bool) { self->removeFromSuperview(); });
}
