#include "platformsdk/core/TQGameOverView.h"

#include "platform/uikit/Font.h"
#include "platform/uikit/Layer.h"

std::shared_ptr<TQGameOverView> TQGameOverView::initWithFrame(cg::Rect frame) {
  auto view = std::make_shared<TQGameOverView>(frame);
  view->_initUI();
  return view;
}

void TQGameOverView::_initUI() {
  setBackgroundColor(ui::Color::colorWithWhite(0, 0.2));
  cg::Size size = bounds().size;

  card = std::make_shared<ui::View>(
      cg::Rect{{(size.width - 300) / 2, (size.height - 300) / 2}, {300, 300}});
  card->setBackgroundColor(ui::Color::whiteColor());
  card->layer()->cornerRadius = 8;
  card->setClipsToBounds(true);
  addSubview(card);

  titleLabel = std::make_shared<ui::Label>(cg::RectZero);
  titleLabel->setText(std::string(kTitle));
  titleLabel->setFont(ui::Font::systemFontOfSize(18));
  titleLabel->setTextColor(ui::Color::blackColor());
  titleLabel->sizeToFit();
  cg::Rect title = titleLabel->frame();
  titleLabel->setFrame({{150 - title.size.width / 2, 15}, title.size});
  card->addSubview(titleLabel);

  messageLabel = std::make_shared<ui::Label>(cg::Rect{{25, 100}, {250, 100}});
  messageLabel->setNumberOfLines(0);
  messageLabel->setTextAlignment(ui::TextAlignment::Center);
  messageLabel->setText(std::string(kMessage));
  messageLabel->setFont(ui::Font::systemFontOfSize(16));
  messageLabel->setTextColor(ui::Color::redColor());
  card->addSubview(messageLabel);
}

ui::View::Ptr TQGameOverView::hitTest(cg::Point p, const ui::Event* event) {
  if (isHidden() || alpha() < 0.01 || !pointInside(p, event)) return nullptr;
  return self();
}
