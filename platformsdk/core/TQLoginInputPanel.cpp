/*
 * Adds the agreement row to a login panel and turns its taps into a flipped tick or a page handed
 * to the controller.
 */
#include "platformsdk/core/TQLoginInputPanel.h"

#include "platformsdk/core/TQLoginNibParts.h"

void TQLoginInputPanel::goToWebVc(long tag) {
  if (!protocolBlock) return;
  auto page = TQLoginNibParts::agreementPage(tag);
  // The page lists its title first, but the block takes the URL first.
  protocolBlock(page.url, page.title);
}

void TQLoginInputPanel::doProtocalBtnClick() {
  if (protocolBtn) protocolBtn->setSelected(!protocolBtn->isSelected());
}

void TQLoginInputPanel::addAgreementRow(double y, bool ticked,
                                        const std::shared_ptr<ui::TextField>& first,
                                        const std::shared_ptr<ui::TextField>& second) {
  using namespace TQLoginNibParts;
  auto me = std::static_pointer_cast<TQLoginInputPanel>(self());
  auto row = agreementRow(*this, y, ticked);
  protocolBtn = row.tick;
  onTap<TQLoginInputPanel>(row.tick, me,
                           [](TQLoginInputPanel& p, ui::Control&) { p.doProtocalBtnClick(); });
  for (auto& link : {row.userLink, row.privacyLink})
    onTap<TQLoginInputPanel>(link, me,
                             [](TQLoginInputPanel& p, ui::Control& s) { p.goToWebVc(s.tag()); });
  setFieldOrder({first, second});
}
