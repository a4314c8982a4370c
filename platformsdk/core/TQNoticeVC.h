// The post-login notice popup: a read-only text and a close button. It only tells its owner that
// it was closed (noticeHiddenBlock); the owner removes it and decides what comes next.
#pragma once

#include <functional>
#include <memory>

#include "platform/uikit/Button.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/ViewController.h"

class TQNoticeVC : public ui::ViewController {
 public:
  std::string className() const override { return "TQNoticeVC"; }
  // Registers the scene "TQNoticeVC" of the storyboard "TQUserShow" (once).
  static void registerScene();

  std::shared_ptr<ui::TextView> textView;
  std::shared_ptr<ui::Button> closeBtn;
  std::function<void(const std::shared_ptr<TQNoticeVC>&)> noticeHiddenBlock;

  void loadView() override;
  void viewDidLoad() override;
  // Calls noticeHiddenBlock with the popup; nothing else.
  void doCloseBtnClick();
};
