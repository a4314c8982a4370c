#include "platformsdk/core/TQLoginInputPanel.h"

#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/uikit/KPTMessage.h"

void TQLoginInputPanel::goToWebVc(long tag) {
  if (!protocolBlock) return;
  auto page = TQLoginNibParts::agreementPage(tag);
  protocolBlock(page.url, page.title);
}

void TQLoginInputPanel::doProtocalBtnClick() {
  if (protocolBtn) protocolBtn->setSelected(!protocolBtn->isSelected());
}

std::optional<bool> TQLoginInputPanel::textFieldShouldReturn(ui::TextField& textField) {
  textField.resignFirstResponder();
  auto first = first_.lock();
  auto second = second_.lock();
  if (first.get() == &textField && second) second->becomeFirstResponder();
  return true;
}

void TQLoginInputPanel::touchesBegan(const ui::Touches&, const ui::Event*) { endEditing(true); }

void TQLoginInputPanel::toast(const std::string& message) {
  KPTMessage::showMessage(message, self());
}

void TQLoginInputPanel::wireCommon(const std::shared_ptr<ui::TextField>& first,
                                   const std::shared_ptr<ui::TextField>& second) {
  first_ = first;
  second_ = second;
  auto me = std::static_pointer_cast<TQLoginInputPanel>(self());
  first->setDelegate(me);
  second->setDelegate(me);
}
