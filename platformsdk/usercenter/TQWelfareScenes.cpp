/*
 * Registers the welfare and guide screens as factories under their identifiers, together with the
 * nibs of their rows. No screen is built here: a controller is made when its identifier is asked
 * for. The body runs once per process, so both the start-up registration and TQSuWelfareVC::addVcs
 * can call it.
 */
#include "platformsdk/usercenter/TQWelfareScenes.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQSuWebVC.h"
#include "platformsdk/usercenter/TQActivityCell.h"
#include "platformsdk/usercenter/TQActivityVC.h"
#include "platformsdk/usercenter/TQGiftCell.h"
#include "platformsdk/usercenter/TQGiftVC.h"
#include "platformsdk/usercenter/TQPingCell.h"
#include "platformsdk/usercenter/TQPingTwoCell.h"
#include "platformsdk/usercenter/TQPingTwoHead.h"
#include "platformsdk/usercenter/TQPingTwoVC.h"
#include "platformsdk/usercenter/TQPingVC.h"
#include "platformsdk/usercenter/TQServerCell.h"
#include "platformsdk/usercenter/TQServerVC.h"
#include "platformsdk/usercenter/TQStrategyCell.h"
#include "platformsdk/usercenter/TQStrategyVC.h"
#include "platformsdk/usercenter/TQSuStrategyVC.h"
#include "platformsdk/usercenter/TQSuWelfareVC.h"
#include "platformsdk/usercenter/TQWelfareVC.h"
#include "platformsdk/usercenter/TQWelfareVipCell.h"

namespace TQWelfareScenes {

namespace {
// The factory calls T's constructor without arguments, so a screen that needs values must receive
// them after it is made.
template <typename T>
void scene(const char* identifier) {
  ui::Storyboard::registerScene(kStoryboard, identifier, [] { return std::make_shared<T>(); });
}
}  // namespace

void registerAll() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The message centre registers this web page too, so the call can be reached from two places.
    TQSuWebVC::registerScene();
    TQWelfareVipCell::registerNib();
    TQGiftCell::registerNib();
    TQServerCell::registerNib();
    TQActivityCell::registerNib();
    TQStrategyCell::registerNib();
    TQPingCell::registerNib();
    TQPingTwoCell::registerNib();
    TQPingTwoHead::registerNib();
    // The identifiers must match what callers ask for. TQSuWelfareVC::addVcs looks up
    // "TQWelfareVC", "TQGiftVC" and "TQServerVC", and a name it cannot find becomes an empty page.
    scene<TQSuWelfareVC>("TQSuWelfareVC");
    scene<TQSuStrategyVC>("TQSuStrategyVC");
    scene<TQWelfareVC>("TQWelfareVC");
    scene<TQGiftVC>("TQGiftVC");
    scene<TQServerVC>("TQServerVC");
    scene<TQActivityVC>("TQActivityVC");
    scene<TQStrategyVC>("TQStrategyVC");
    scene<TQPingVC>("TQPingVC");
    scene<TQPingTwoVC>("TQPingTwoVC");
  });
}

}  // namespace TQWelfareScenes
