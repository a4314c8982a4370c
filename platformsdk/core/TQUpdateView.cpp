/*
 * Builds the update popup in code as a registered nib and sends its button's tap to goToUrl, which
 * hands the stored update address to the application.
 */
#include "platformsdk/core/TQUpdateView.h"

#include <mutex>

#include "platform/uikit/Application.h"
#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQSdkInitUtil.h"

void TQUpdateView::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQUpdateView", [](const std::shared_ptr<ns::Object>&) {
      auto view = std::make_shared<TQUpdateView>(cg::Rect{{0, 0}, {280, 180}});
      view->setBackgroundColor(ui::Color::whiteColor());

      view->titleLabel = std::make_shared<ui::Label>(cg::Rect{{20, 20}, {240, 24}});
      view->titleLabel->setText("发现新版本");
      view->addSubview(view->titleLabel);

      view->messageLabel = std::make_shared<ui::Label>(cg::Rect{{20, 54}, {240, 60}});
      // Zero means no line limit in UIKit, so the message wraps within its 240-point width.
      view->messageLabel->setNumberOfLines(0);
      view->messageLabel->setText("当前版本已停止使用，请更新后再登录");
      view->addSubview(view->messageLabel);

      view->updateButton = std::make_shared<ui::Button>(cg::Rect{{20, 124}, {240, 40}});
      view->updateButton->setTitle(std::string("立即更新"), ui::ControlStateNormal);
      // The view owns the button and the button keeps the handler; a strong pointer here would
      // close a cycle and the view would never be freed.
      std::weak_ptr<TQUpdateView> weak = view;
      view->updateButton->addTarget(
          nullptr,
          [weak](ui::Control&) {
            if (auto v = weak.lock()) v->goToUrl();
          },
          ui::ControlEventTouchUpInside);
      view->addSubview(view->updateButton);
      return std::vector<std::shared_ptr<ns::Object>>{view};
    });
  });
}

void TQUpdateView::goToUrl() {
  // Read at the tap, not when the view is built, so the button opens the address held at that
  // moment.
  const ns::Value& url = TQSdkInitUtil::sharedInstance()->updateUrl();
  // An address that is not text cannot be opened (the platform would answer nil for it too).
  if (const std::string* text = url.asString())
    ui::Application::sharedApplication()->openURL(*text);
}
