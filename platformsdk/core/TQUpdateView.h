// The forced-update popup, made from its nib "TQUpdateView": a message and one button that opens
// the update address. It stays up: nothing removes it.
#pragma once

#include <memory>

#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

class TQUpdateView : public ui::View {
 public:
  using ui::View::View;
  std::string className() const override { return "TQUpdateView"; }

  // Registers the nib (once); the launch step calls it before loading the popup.
  static void registerNib();

  // Opens updateUrl of the shared TQSdkInitUtil with the application.
  void goToUrl();

  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::Label> messageLabel;
  std::shared_ptr<ui::Button> updateButton;
};
