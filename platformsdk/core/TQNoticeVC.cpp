/*
 * Builds a notice popup in code and leaves its closing to the owner's block. The registered scene
 * makes the controller, loadView lays out the card and wires the button, and viewDidLoad then
 * locks the text view that loadView created. A tap runs doCloseBtnClick, which leaves the popup on
 * screen.
 */
#include "platformsdk/core/TQNoticeVC.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platform/uikit/Screen.h"
#include "platformsdk/core/TQLoginNibParts.h"

void TQNoticeVC::registerScene() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Storyboard::registerScene("TQUserShow", "TQNoticeVC",
                                  [] { return std::make_shared<TQNoticeVC>(); });
  });
}

void TQNoticeVC::loadView() {
  using namespace TQLoginNibParts;
  auto root = std::make_shared<ui::View>(ui::Screen::mainScreen()->bounds());
  root->setBackgroundColor(ui::Color::clearColor());
  const cg::Rect screen = root->bounds();
  // Centred on the screen: at 390 points wide the card starts at (390 - 300) / 2 = 45.
  auto card = std::make_shared<ui::View>(
      cg::Rect{(screen.size.width - 300) / 2, (screen.size.height - 340) / 2, 300, 340});
  card->setBackgroundColor(ui::Color::whiteColor());
  card->layer()->cornerRadius = 8;
  root->addSubview(card);
  auto title = label(*card, {0, 10, 300, 30}, "公告", 17);
  title->setFont(ui::Font::boldSystemFontOfSize(17));
  title->setTextAlignment(ui::TextAlignment::Center);
  textView = std::make_shared<ui::TextView>(cg::Rect{15, 45, 270, 230});
  card->addSubview(textView);
  closeBtn = mainButton(*card, {15, 281, 270, 44}, "我知道了");
  // The popup owns the button, so a shared pointer in its handler would form a cycle and keep the
  // popup alive.
  std::weak_ptr<TQNoticeVC> weak = std::static_pointer_cast<TQNoticeVC>(self());
  closeBtn->addTarget(
      nullptr,
      [weak](ui::Control&) {
        if (auto me = weak.lock()) me->doCloseBtnClick();
      },
      ui::ControlEventTouchUpInside);
  setView(root);
}

void TQNoticeVC::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  textView->setEditable(false);
}

void TQNoticeVC::doCloseBtnClick() {
  if (noticeHiddenBlock) noticeHiddenBlock(std::static_pointer_cast<TQNoticeVC>(self()));
}
