/*
 * Puts a dimming overlay in its own window and keeps that window in a single process-wide slot.
 * The first request builds window, overlay and card; later requests find the same overlay among
 * the window's subviews. Hit testing then claims the touches for the overlay, so its card and
 * labels are display only.
 */
#include "platformsdk/core/TQGameOverView.h"

#include "platform/uikit/Font.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"

namespace {

// Held for the process: nothing else keeps the window.
std::shared_ptr<ui::Window>& coverSlot() {
  // Returned by reference, so covering and removing work on the same pointer.
  static std::shared_ptr<ui::Window> window;
  return window;
}

}  // namespace

// The constructor alone gives a view without its card; _initUI adds it and is meant to run once
// per view.
std::shared_ptr<TQGameOverView> TQGameOverView::initWithFrame(cg::Rect frame) {
  auto view = std::make_shared<TQGameOverView>(frame);
  view->_initUI();
  return view;
}

std::shared_ptr<TQGameOverView> TQGameOverView::coverTheGame() {
  auto& window = coverSlot();
  if (!window) {
    const cg::Rect screen = ui::Screen::mainScreen()->bounds();
    window = std::make_shared<ui::Window>(screen);
    window->setWindowLevel(kWindowLevel);
    // See-through apart from the overlay's own dimming; not a window others put their views on.
    window->setBackgroundColor(ui::Color::clearColor());
    window->setOpaque(false);
    window->addSubview(initWithFrame(screen));
    window->setHidden(false);  // shown, never made key
  }
  for (const auto& v : window->subviews())
    if (auto cover = std::dynamic_pointer_cast<TQGameOverView>(v)) return cover;
  return nullptr;
}

std::shared_ptr<ui::Window> TQGameOverView::coverWindow() { return coverSlot(); }

void TQGameOverView::removeCover() {
  // Moving out empties the slot, so a later coverTheGame builds a new window; the local pointer
  // keeps this one alive until it is hidden.
  auto window = std::move(coverSlot());
  if (window) window->setHidden(true);
}

void TQGameOverView::_initUI() {
  setBackgroundColor(ui::Color::colorWithWhite(0, 0.2));
  cg::Size size = bounds().size;

  // Centred from the bounds at build time: in 390 x 840 the card's origin is (45, 270).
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
  // Measures the text, so text and font must be set first. The width then centres it about 150,
  // half the card: a 90-point title starts at 105.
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
  // A hidden or nearly transparent overlay, or a point outside it, yields null and lets the touch
  // pass on.
  if (isHidden() || alpha() < 0.01 || !pointInside(p, event)) return nullptr;
  return self();
}
