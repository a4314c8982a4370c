// The temporary-announcement popup: a rounded panel over the top-most screen with a title, a
// multi-line content and one acknowledgement button that fades the panel out. Sized from the
// screen and the status bar orientation when made. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "gamesdk/ZUBaseLabel.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

class ZUAnnouncementAlertView : public ui::View {
 public:
  // init: a laid-out panel (the button's action needs the panel's own shared pointer).
  static std::shared_ptr<ZUAnnouncementAlertView> create();
  std::string className() const override { return "ZUAnnouncementAlertView"; }

  // Sets the texts and puts the panel on the top-most controller's view.
  void showAnnouncementAlertViewTitle(const std::string& title, const std::string& content);
  // Fades out over 1 s, then leaves its superview.
  void tapConfirmBtn();

  const std::shared_ptr<ui::Label>& titleLabel();
  void setTitleLabel(std::shared_ptr<ui::Label> label) { titleLabel_ = std::move(label); }
  const std::shared_ptr<ZUBaseLabel>& contentLabel();
  void setContentLabel(std::shared_ptr<ZUBaseLabel> label) { contentLabel_ = std::move(label); }
  const std::shared_ptr<ui::Button>& confirmButton();
  void setConfirmButton(std::shared_ptr<ui::Button> button) { confirmButton_ = std::move(button); }

  // Places the parts as the panel's constraints ask (the view layer records constraints but
  // does not solve them).
  void layoutSubviews() override;

  ZUAnnouncementAlertView() = default;

 private:
  void layOut();

  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ZUBaseLabel> contentLabel_;
  std::shared_ptr<ui::Button> confirmButton_;
};
