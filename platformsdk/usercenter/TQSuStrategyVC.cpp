/*
 * Registers the welfare scenes, then adds the guide and comment screens in the order titles()
 * names them.
 */
#include "platformsdk/usercenter/TQSuStrategyVC.h"

#include "platformsdk/usercenter/TQPingVC.h"
#include "platformsdk/usercenter/TQStrategyVC.h"
#include "platformsdk/usercenter/TQWelfareScenes.h"

void TQSuStrategyVC::addVcs() {
  TQWelfareScenes::registerAll();
  addChildViewController(std::make_shared<TQStrategyVC>());
  addChildViewController(std::make_shared<TQPingVC>());
}
