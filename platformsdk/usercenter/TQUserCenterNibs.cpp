/*
 * Registers the four form nibs, then the list screens, the welfare screens and last the tab
 * container's scenes. It keeps no once-guard of its own: repeats are left to the functions it
 * calls.
 */
#include "platformsdk/usercenter/TQUserCenterNibs.h"

#include "platformsdk/usercenter/TQSuBangView.h"
#include "platformsdk/usercenter/TQSuForgetView.h"
#include "platformsdk/usercenter/TQSuJieView.h"
#include "platformsdk/usercenter/TQSuRzView.h"
#include "platformsdk/usercenter/TQSuTabBarVC.h"
#include "platformsdk/usercenter/TQUserCenterListNibs.h"
#include "platformsdk/usercenter/TQWelfareScenes.h"

namespace TQUserCenterNibs {

void registerAll() {
  TQSuForgetView::registerNib();
  TQSuBangView::registerNib();
  TQSuJieView::registerNib();
  TQSuRzView::registerNib();
  TQUserCenterListNibs::registerAll();
  TQWelfareScenes::registerAll();
  TQSuTabBarVC::registerScenes();
}

}  // namespace TQUserCenterNibs
