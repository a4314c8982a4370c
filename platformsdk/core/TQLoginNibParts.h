// The building blocks the login window's interface files are made of in code: labelled text
// fields, filled and plain buttons, the agreement tick and its two links, so that the panels,
// forms and popups of the login road share one look. Layout helpers only; no behaviour.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/View.h"
#include "platformsdk/uikit/TQCountDownButton.h"

namespace TQLoginNibParts {

// The accent colour of the login window.
ui::Color accent();

std::shared_ptr<ui::TextField> field(ui::View& parent, cg::Rect frame,
                                     const std::string& placeholder, bool secure = false);
// A filled, rounded button.
std::shared_ptr<ui::Button> mainButton(ui::View& parent, cg::Rect frame, const std::string& title);
// A button showing its title in the accent colour on white.
std::shared_ptr<ui::Button> textButton(ui::View& parent, cg::Rect frame, const std::string& title);
std::shared_ptr<ui::Label> label(ui::View& parent, cg::Rect frame, const std::string& text,
                                 double size = 14);
// The countdown button that asks for an SMS code: "获取验证码" in the accent colour.
std::shared_ptr<TQCountDownButton> codeButton(ui::View& parent, cg::Rect frame);
// The text button that shows a secret field's text: "显示", and "隐藏" while selected.
std::shared_ptr<ui::Button> eyeButton(ui::View& parent, cg::Rect frame);
// The frame of a small card 300 wide (white, corner radius 8) with its centred title; answers the
// close button ("关闭") in its top right corner.
std::shared_ptr<ui::Button> closableCard(ui::View& card, const std::string& title);
// Calls `action` on a tap inside; holds the owner weakly.
template <typename Owner>
void onTap(const std::shared_ptr<ui::Control>& control, const std::shared_ptr<Owner>& owner,
           std::function<void(Owner&, ui::Control&)> action) {
  std::weak_ptr<Owner> weak = owner;
  control->addTarget(
      nullptr,
      [weak, action](ui::Control& sender) {
        if (auto o = weak.lock()) action(*o, sender);
      },
      ui::ControlEventTouchUpInside);
}

// The agreement row, 44 high from `y`: the tick (selected when `ticked`) and the two links tagged 10
// ("《用户协议》") and 11 ("《隐私协议》").
struct AgreementRow {
  std::shared_ptr<ui::Button> tick;
  std::shared_ptr<ui::Button> userLink;
  std::shared_ptr<ui::Button> privacyLink;
};
AgreementRow agreementRow(ui::View& parent, double y, bool ticked);

// Title and path of the agreement page a link's tag asks for: 10 the user agreement, any other
// tag the privacy policy.
struct AgreementPage {
  std::string title;
  std::string url;
};
AgreementPage agreementPage(long tag);

}  // namespace TQLoginNibParts
