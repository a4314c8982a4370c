// What the three input panels of the login window share: two text fields, the agreement tick
// with its two links, the blocks to the controller, and (from the form view) the return-key walk
// from the first field to the second and ending editing on a touch outside the fields. Each panel
// adds its own checks and actions.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/Button.h"
#include "platform/uikit/TextField.h"
#include "platformsdk/core/TQFormView.h"

class TQLoginInputPanel : public TQFormView {
 public:
  // (first field's text, second field's text)
  using LoginBlock = std::function<void(const std::string&, const std::string&)>;
  // (page URL, page title)
  using ProtocolBlock = std::function<void(const std::string& url, const std::string& title)>;

  using TQFormView::TQFormView;

  LoginBlock loginBlock;
  ProtocolBlock protocolBlock;
  std::shared_ptr<ui::Button> protocolBtn;

  // Calls protocolBlock (when set) with the page of the sender's tag.
  void goToWebVc(long tag);
  // Flips the agreement tick.
  void doProtocalBtnClick();

 protected:
  // Builds the agreement row at `y` (tick and links wired to the two actions above) and makes the
  // panel the delegate of its two fields; called by each nib builder.
  void addAgreementRow(double y, bool ticked, const std::shared_ptr<ui::TextField>& first,
                       const std::shared_ptr<ui::TextField>& second);
};
