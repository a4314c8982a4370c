/*
 * Forwards each call to SRQProgressHUD with its text unchanged. The show calls do not apply the
 * style and mask themselves, so defaultSettings has to run before the first message for it to get
 * them.
 */
#include "gamesdk/SHUD.h"

#include "gamesdk/SRQProgressHUD.h"

void SHUD::defaultSettings() {
  SRQProgressHUD::setDefaultStyle(SRQProgressHUDStyleDark);
  SRQProgressHUD::setDefaultMaskType(SRQProgressHUDMaskTypeClear);
}
void SHUD::showWithStatus(const std::string& status) { SRQProgressHUD::showWithStatus(status); }
void SHUD::showErrorWithStatus(const std::string& status) {
  SRQProgressHUD::showErrorWithStatus(status);
}
void SHUD::showSuccessWithStatus(const std::string& status) {
  SRQProgressHUD::showSuccessWithStatus(status);
}
void SHUD::showInfoWithStatus(const std::string& status) {
  SRQProgressHUD::showInfoWithStatus(status);
}
void SHUD::dismiss() { SRQProgressHUD::dismiss(); }
