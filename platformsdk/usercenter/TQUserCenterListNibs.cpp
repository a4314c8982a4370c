/*
 * Leaves registration to the four list screens themselves, so what a screen needs, such as its
 * cell nib, is named beside that screen.
 */
#include "platformsdk/usercenter/TQUserCenterListNibs.h"

#include "platformsdk/usercenter/TQSuBillVC.h"
#include "platformsdk/usercenter/TQSuCouponVC.h"
#include "platformsdk/usercenter/TQSuOrderVC.h"
#include "platformsdk/usercenter/TQUserMsgVC.h"

namespace TQUserCenterListNibs {

void registerAll() {
  TQSuBillVC::registerScene();
  TQSuOrderVC::registerScene();
  TQSuCouponVC::registerScene();
  TQUserMsgVC::registerScene();
}

}  // namespace TQUserCenterListNibs
