// What the three input panels of the login window share: two text fields, the agreement tick
// with its two links, the blocks to the controller, the return-key walk from the first field to
// the second, and ending editing on a touch outside the fields. Each panel adds its own checks
// and actions.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/Button.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/View.h"

class TQLoginInputPanel : public ui::View, public ui::TextFieldDelegate {
 public:
  // (first field's text, second field's text)
  using LoginBlock = std::function<void(const std::string&, const std::string&)>;
  // (page URL, page title)
  using ProtocolBlock = std::function<void(const std::string& url, const std::string& title)>;

  using ui::View::View;

  LoginBlock loginBlock;
  ProtocolBlock protocolBlock;
  std::shared_ptr<ui::Button> protocolBtn;

  // Calls protocolBlock (when set) with the page of the sender's tag.
  void goToWebVc(long tag);
  // Flips the agreement tick.
  void doProtocalBtnClick();

  std::optional<bool> textFieldShouldReturn(ui::TextField& textField) override;
  void touchesBegan(const ui::Touches& touches, const ui::Event* event) override;

 protected:
  // The toast of a refused input, on the panel.
  void toast(const std::string& message);
  // Wires the agreement row and the two fields' delegate; called by each nib builder.
  void wireCommon(const std::shared_ptr<ui::TextField>& first,
                  const std::shared_ptr<ui::TextField>& second);

 private:
  std::weak_ptr<ui::TextField> first_;
  std::weak_ptr<ui::TextField> second_;
};
